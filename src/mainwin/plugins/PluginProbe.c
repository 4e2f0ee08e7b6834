/* zavel2-pluginprobe FILE...: loads plug-in files the way the program will,
 * every symbol bound at once, in a process of its own, so that a library
 * whose loading crashes, hangs or ends the process does so here and not in
 * the program. The libraries' constructors run (that is what is tried);
 * Init and Execute are looked up, never called. The files are tried one
 * after another, each unloaded before the next.
 *
 * Standard output is the report: "ok" and a line end for each file that
 * has been loaded and unloaded again, in order; for the first that fails,
 * the loader's own words. What the libraries themselves print goes to
 * standard error. Exit status: 0 all loaded, 2 not loadable, 3 no Init,
 * 4 no Execute (of the file after those reported "ok"), 64 wrong use. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static void report(int fd, const char* text)
{
    size_t left = strlen(text);
    while (left > 0) {
        const ssize_t n = write(fd, text, left);
        if (n <= 0)
            return;
        text += n;
        left -= (size_t)n;
    }
}

/* In a sanitizer build: a crash stays a crash (not the checker's own exit),
 * and no leak report changes the exit status, which is the verdict. Unused
 * otherwise. */
const char* __asan_default_options(void);
const char* __asan_default_options(void)
{
    return "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0:detect_leaks=0";
}
int __lsan_is_turned_off(void);
int __lsan_is_turned_off(void)
{
    return 1;
}

int main(int argc, char** argv)
{
    if (argc < 2)
        return 64;
    /* The report keeps its own descriptor; the libraries' prints go to the
     * error stream, so none of them reads as the report. */
    const int out = fcntl(1, F_DUPFD_CLOEXEC, 3);
    if (out < 0 || dup2(2, 1) < 0)
        return 64;
    for (int k = 1; k < argc; ++k) {
        void* library = dlopen(argv[k], RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            const char* why = dlerror();
            report(out, why ? why : "dlopen");
            return 2;
        }
        if (!dlsym(library, "Init"))
            return 3;
        if (!dlsym(library, "Execute"))
            return 4;
        /* Its destructors run as the program's would at shut-down. */
        if (dlclose(library) != 0) {
            const char* why = dlerror();
            report(out, why ? why : "dlclose");
            return 2;
        }
        report(out, "ok\n");
    }
    return 0;
}
