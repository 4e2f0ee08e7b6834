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
 * "hang" never returns from it; in the trial-load program only, "fork"
 * starts five children that sleep (each writes "pid group" to the file
 * ZAVEL2_TESTPLUGIN_FORKED names), "fork-crash" does so and then crashes,
 * and "kill-parent" kills the process that started the trial.
 * ZAVEL2_TESTPLUGIN_WHEN_LOADED_FILE, when set, names the one file whose
 * library does so. ZAVEL2_TESTPLUGIN_WHEN_UNLOADED, in the trial-load
 * program only, is what the library leaves behind as it is unloaded: the
 * ZAVEL2_TESTPLUGIN_WHEN_LOADED of the next library loaded there. INTERP_PATH gives the library a program interpreter of
 * that name. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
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

#ifdef INTERP_PATH
__attribute__((section(".interp"), used)) static const char interpreter[] = INTERP_PATH;
#endif

/* Whether this is the trial-load program, not the host itself. */
static int inTrial(void)
{
    return strcmp(program_invocation_short_name, "zavel2-pluginprobe") == 0;
}

/* Whether this library was loaded from a file of that name. */
static int loadedFrom(const char* name)
{
    Dl_info self;
    if (!dladdr((void*)&loadedFrom, &self) || !self.dli_fname)
        return 0;
    const char* slash = strrchr(self.dli_fname, '/');
    return strcmp(slash ? slash + 1 : self.dli_fname, name) == 0;
}

static void forkSleepers(void)
{
    const char* path = getenv("ZAVEL2_TESTPLUGIN_FORKED");
    for (int k = 0; k < 5; ++k) {
        const pid_t pid = fork();
        if (pid == 0) {
            for (int slept = 0; slept < 120; ++slept)
                sleep(1);
            _exit(0);
        }
        FILE* f = pid > 0 && path ? fopen(path, "a") : NULL;
        if (f) {
            fprintf(f, "%d %d\n", (int)pid, (int)getpgrp());
            fclose(f);
        }
    }
}

__attribute__((constructor)) static void loaded(void)
{
    const char* path = getenv("ZAVEL2_TESTPLUGIN_LOADED");
    if (path && *path) {
        FILE* f = fopen(path, "a");
        if (f)
            fclose(f);
    }
    const char* then = getenv("ZAVEL2_TESTPLUGIN_WHEN_LOADED");
    const char* only = getenv("ZAVEL2_TESTPLUGIN_WHEN_LOADED_FILE");
    if (only && *only && !loadedFrom(only))
        then = NULL;
    if (then && strcmp(then, "exit") == 0)
        exit(0);
    if (then && strcmp(then, "hang") == 0)
        for (;;)
            pause();
    if (then && inTrial() && strncmp(then, "fork", 4) == 0) {
        forkSleepers();
        if (strcmp(then, "fork-crash") == 0)
            raise(SIGSEGV);
    }
    if (then && inTrial() && strcmp(then, "kill-parent") == 0)
        kill(getppid(), SIGKILL);
#ifdef CRASH_WHEN_LOADED
    raise(SIGSEGV);
#endif
#ifdef CALL_UNDEFINED_WHEN_LOADED
    ZavelTestNothingDefinesThis();
#endif
}

__attribute__((destructor)) static void unloaded(void)
{
    const char* next = getenv("ZAVEL2_TESTPLUGIN_WHEN_UNLOADED");
    if (next && *next && inTrial())
        setenv("ZAVEL2_TESTPLUGIN_WHEN_LOADED", next, 1);
}

int Init(char* name, char* commands)
{
    const char* end = getenv("ZAVEL2_TESTPLUGIN_END_IN_INIT");
    if (end && *end && loadedFrom(end))
        raise(SIGKILL);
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
