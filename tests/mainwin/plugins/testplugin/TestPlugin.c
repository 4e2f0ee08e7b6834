/* A plug-in for the tests of the plug-in host. What Init answers is chosen
 * by the environment, so one library plays several plug-ins:
 *   ZAVEL2_TESTPLUGIN_COUNT  the count Init returns (default 2)
 *   ZAVEL2_TESTPLUGIN_FILL   when set, Init fills both buffers to the last byte
 *   ZAVEL2_TESTPLUGIN_LOG    a file each call appends a line to
 *   ZAVEL2_TESTPLUGIN_LOADED a file made when the library is loaded
 * Execute answers 0x100 for command 0 (no mark: only the low byte counts)
 * and 1 for any other. Built without Execute (NO_EXECUTE) it is a library
 * that lacks an export; built without UnInit (NO_UNINIT) it has none.
 * HIDDEN_VERSION exports Init and Execute only as "Init@V1" and
 * "Execute@V1", which a lookup by plain name does not find; DEFAULT_VERSION
 * as the default version "Init@@V1", which it does. WITH_DEPENDENCY calls a
 * function of another library in Init and logs its answer. CRASH_WHEN_LOADED
 * crashes in its constructor; CALL_UNDEFINED_WHEN_LOADED calls there a
 * function that no library defines (bound lazily, the call ends the
 * process). ZAVEL2_TESTPLUGIN_END_IN_INIT names a file: a plug-in loaded
 * from a file of that name ends the process in Init.
 * ZAVEL2_TESTPLUGIN_WHEN_LOADED "exit" ends the process in the constructor,
 * "hang" never returns from it. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#if defined(HIDDEN_VERSION) || defined(DEFAULT_VERSION)
#define Init Init_v1
#define Execute Execute_v1
#endif
#if defined(HIDDEN_VERSION)
__asm__(".symver Init_v1,Init@V1");
__asm__(".symver Execute_v1,Execute@V1");
#elif defined(DEFAULT_VERSION)
__asm__(".symver Init_v1,Init@@V1");
__asm__(".symver Execute_v1,Execute@@V1");
#endif

#ifdef WITH_DEPENDENCY
int TestDependencyValue(void);
#endif

static void logLine(const char* text, int n)
{
    const char* path = getenv("ZAVEL2_TESTPLUGIN_LOG");
    if (!path || !*path)
        return;
    FILE* f = fopen(path, "a");
    if (!f)
        return;
    fprintf(f, "%s %d\n", text, n);
    fclose(f);
}

/* Runs as the library is loaded, before any export is called: a refused
 * library must never get this far. It marks the file named by
 * ZAVEL2_TESTPLUGIN_LOADED. */
#ifdef CALL_UNDEFINED_WHEN_LOADED
void ZavelTestNothingDefinesThis(void);
#endif

__attribute__((constructor)) static void loaded(void)
{
    const char* path = getenv("ZAVEL2_TESTPLUGIN_LOADED");
    if (path && *path) {
        FILE* f = fopen(path, "a");
        if (f)
            fclose(f);
    }
    const char* then = getenv("ZAVEL2_TESTPLUGIN_WHEN_LOADED");
    if (then && strcmp(then, "exit") == 0)
        exit(0);
    if (then && strcmp(then, "hang") == 0)
        for (;;)
            pause();
#ifdef CRASH_WHEN_LOADED
    raise(SIGSEGV);
#endif
#ifdef CALL_UNDEFINED_WHEN_LOADED
    ZavelTestNothingDefinesThis();
#endif
}

int Init(char* name, char* commands)
{
    const char* end = getenv("ZAVEL2_TESTPLUGIN_END_IN_INIT");
    Dl_info self;
    if (end && *end && dladdr((void*)&Init, &self) && self.dli_fname) {
        const char* slash = strrchr(self.dli_fname, '/');
        if (strcmp(slash ? slash + 1 : self.dli_fname, end) == 0)
            raise(SIGKILL);
    }
    const char* count = getenv("ZAVEL2_TESTPLUGIN_COUNT");
    const int n = count && *count ? atoi(count) : 2;
    if (getenv("ZAVEL2_TESTPLUGIN_FILL")) {
        memset(name, 'N', 256);
        memset(commands, 'C', 256);
    } else {
        strcpy(name, "TestPlugin");
        strcpy(commands, "First\tSecond");
    }
#ifdef WITH_DEPENDENCY
    logLine("Dependency", TestDependencyValue());
#endif
    logLine("Init", n);
    return n;
}

#ifndef NO_EXECUTE
int Execute(int index)
{
    logLine("Execute", index);
    return index == 0 ? 0x100 : 1;
}
#endif

#ifndef NO_UNINIT
void UnInit(void)
{
    logLine("UnInit", 0);
}
#endif
