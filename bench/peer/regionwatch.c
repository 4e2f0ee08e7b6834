// regionwatch X Y W H QUIET_MS MAX_MS -- COMMAND...
// Runs COMMAND and reports when a region of the X screen changed: it hashes
// the region every few milliseconds, from just before COMMAND starts (t=0)
// until QUIET_MS pass without a change (after at least one) or MAX_MS.
// Prints one line: "first MS last MS changes N", where first is the first
// change to a picture that is not blank (one colour all over: an empty page
// or tab shows nothing yet). With REGIONWATCH_LOG set,
// each change's time and the box of pixels that changed (relative to the
// region) go to standard error, and with REGIONWATCH_DUMP=PATH
// the region as it ended is written to PATH as a PPM picture; with
// REGIONWATCH_FRAMES=PREFIX as well, the region after each change goes to
// PREFIX-PID-N.ppm (N counting the changes), to see what changed.
//
// The region is read through shared memory where the X server offers it: a
// plain XGetImage sends the picture over the socket (10-20 ms for 800x360
// on a busy machine), which would both read the screen only every 15-20 ms
// and keep the X server busy most of the time, delaying what the programs
// watched draw. With REGIONWATCH_NOSHM set the plain way is taken.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double nowMs(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The shared picture the region is read into, or NULL (read over the socket).
static XImage* shared;
static XShmSegmentInfo segment;

static void shareRegion(Display* d, int w, int h)
{
    if (getenv("REGIONWATCH_NOSHM") || !XShmQueryExtension(d))
        return;
    const int screen = DefaultScreen(d);
    XImage* im = XShmCreateImage(d, DefaultVisual(d, screen), (unsigned)DefaultDepth(d, screen), ZPixmap, NULL,
                                 &segment, (unsigned)w, (unsigned)h);
    if (!im)
        return;
    segment.shmid = shmget(IPC_PRIVATE, (size_t)im->bytes_per_line * (size_t)im->height, IPC_CREAT | 0600);
    if (segment.shmid < 0) {
        XDestroyImage(im);
        return;
    }
    segment.shmaddr = im->data = shmat(segment.shmid, NULL, 0);
    segment.readOnly = False;
    const int attached = im->data != (char*)-1 && XShmAttach(d, &segment);
    XSync(d, False);
    shmctl(segment.shmid, IPC_RMID, NULL);  // gone once both sides let go
    if (!attached) {
        if (im->data != (char*)-1)
            shmdt(im->data);
        im->data = NULL;
        XDestroyImage(im);
        return;
    }
    shared = im;
}

// The region as it stands now; the caller frees it with dropRegion.
static XImage* readRegion(Display* d, Window root, int x, int y, int w, int h)
{
    if (shared)
        return XShmGetImage(d, root, shared, x, y, AllPlanes) ? shared : NULL;
    return XGetImage(d, root, x, y, (unsigned)w, (unsigned)h, AllPlanes, ZPixmap);
}

static void dropRegion(XImage* im)
{
    if (im && im != shared)
        XDestroyImage(im);
}

// A copy of a picture to keep (the shared one is read over each time).
static XImage* keepRegion(XImage* im, int w, int h)
{
    if (!im || im != shared)
        return im;
    XImage* copy = XSubImage(im, 0, 0, (unsigned)w, (unsigned)h);
    return copy;
}

// The region's hash and whether it is blank; with keep, the picture too
// (the caller frees it).
static uint64_t regionHash(Display* d, Window root, int x, int y, int w, int h, XImage** keep, int* blank)
{
    *blank = 1;
    XImage* im = readRegion(d, root, x, y, w, h);
    if (!im)
        return 0;
    uint64_t hv = 1469598103934665603ULL;
    for (int row = 0; row < h; ++row) {
        const unsigned char* p = (const unsigned char*)im->data + (size_t)im->bytes_per_line * (size_t)row;
        for (int col = 0; col < w; ++col, p += 4) {
            const uint64_t px = (uint64_t)p[0] | (uint64_t)p[1] << 8 | (uint64_t)p[2] << 16;
            if (*blank && (p[0] != ((const unsigned char*)im->data)[0] || p[1] != ((const unsigned char*)im->data)[1] ||
                           p[2] != ((const unsigned char*)im->data)[2]))
                *blank = 0;
            hv ^= px;
            hv *= 1099511628211ULL;
        }
    }
    if (keep) {
        *keep = keepRegion(im, w, h);
    } else {
        dropRegion(im);
    }
    return hv;
}

// Prints the box of pixels that differ between two pictures of the region.
static void printChangedBox(XImage* a, XImage* b, int w, int h)
{
    int left = w, top = h, right = -1, bottom = -1;
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col)
            if (XGetPixel(a, col, row) != XGetPixel(b, col, row)) {
                if (col < left) left = col;
                if (col > right) right = col;
                if (row < top) top = row;
                if (row > bottom) bottom = row;
            }
    if (right >= 0)
        fprintf(stderr, "  changed box x %d-%d y %d-%d\n", left, right, top, bottom);
}

static void writePpm(const char* path, XImage* im, int w, int h)
{
    FILE* out = fopen(path, "wb");
    if (!out)
        return;
    fprintf(out, "P6\n%d %d\n255\n", w, h);
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col) {
            const unsigned long px = XGetPixel(im, col, row);
            const unsigned char rgb[3] = {(unsigned char)(px >> 16), (unsigned char)(px >> 8), (unsigned char)px};
            fwrite(rgb, 1, 3, out);
        }
    fclose(out);
}

int main(int argc, char** argv)
{
    if (argc < 9) {
        fprintf(stderr, "usage: %s X Y W H QUIET_MS MAX_MS -- COMMAND...\n", argv[0]);
        return 2;
    }
    const int x = atoi(argv[1]), y = atoi(argv[2]), w = atoi(argv[3]), h = atoi(argv[4]);
    const double quiet = atof(argv[5]), most = atof(argv[6]);
    Display* d = XOpenDisplay(NULL);
    if (!d) {
        fprintf(stderr, "no X display\n");
        return 1;
    }
    const Window root = DefaultRootWindow(d);
    shareRegion(d, w, h);
    const int logging = getenv("REGIONWATCH_LOG") != NULL;
    XImage* shown = NULL;
    int blank = 0;
    uint64_t last = regionHash(d, root, x, y, w, h, logging ? &shown : NULL, &blank);
    const double t0 = nowMs();
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[8], argv + 8);
        _exit(127);
    }
    double first = -1, lastChange = -1;
    int changes = 0;
    for (;;) {
        const double t = nowMs() - t0;
        XImage* now = NULL;
        const uint64_t hv = regionHash(d, root, x, y, w, h, logging ? &now : NULL, &blank);
        if (hv != last) {
            ++changes;
            lastChange = nowMs() - t0;
            if (first < 0 && !blank)
                first = lastChange;
            last = hv;
            if (logging) {
                fprintf(stderr, "change at %.1f ms%s\n", lastChange, blank ? " (blank)" : "");
                if (shown && now)
                    printChangedBox(shown, now, w, h);
                const char* frames = getenv("REGIONWATCH_FRAMES");
                if (frames && now) {
                    char path[4096];
                    snprintf(path, sizeof path, "%s-%d-%d.ppm", frames, (int)getpid(), changes);
                    writePpm(path, now, w, h);
                }
            }
        }
        if (now) {
            if (shown)
                XDestroyImage(shown);
            shown = now;
        }
        if ((lastChange >= 0 && t - lastChange > quiet) || t > most)
            break;
        usleep(3000);
        waitpid(pid, NULL, WNOHANG);
    }
    const char* dump = getenv("REGIONWATCH_DUMP");
    XImage* im = dump ? XGetImage(d, root, x, y, (unsigned)w, (unsigned)h, AllPlanes, ZPixmap) : NULL;
    if (im)
        writePpm(dump, im, w, h);
    if (im)
        XDestroyImage(im);
    printf("first %.1f last %.1f changes %d\n", first, lastChange, changes);
    return 0;
}
