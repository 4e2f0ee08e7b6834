/* A library a test plug-in needs, found through the plug-in's search path.
 * Loading it marks the file named by ZAVEL2_TESTPLUGIN_LOADED, as the
 * plug-in's own constructor does: a refused plug-in must not get this far.
 * Built as PLANTED it marks ZAVEL2_TESTPLUGIN_PLANTED instead, and makes
 * a file beside itself, its own name and "-ran": a copy put where someone
 * else could have put it, which must never run anywhere, as a library or
 * as the audit library a plug-in names. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

__attribute__((constructor)) static void loaded(void)
{
#ifdef PLANTED
    const char* path = getenv("ZAVEL2_TESTPLUGIN_PLANTED");
#else
    const char* path = getenv("ZAVEL2_TESTPLUGIN_LOADED");
#endif
    FILE* f = path && *path ? fopen(path, "a") : NULL;
    if (f)
        fclose(f);
#ifdef PLANTED
    /* Also beside itself, for where it runs without the environment (the
     * loader's listing is given none of it). */
    Dl_info self;
    char mark[4096];
    if (dladdr((void*)&loaded, &self) && self.dli_fname &&
        snprintf(mark, sizeof mark, "%s-ran", self.dli_fname) < (int)sizeof mark) {
        f = fopen(mark, "a");
        if (f)
            fclose(f);
    }
#endif
}

#ifdef PLANTED
/* Enough of the audit interface for the loader to keep it as an auditor. */
unsigned int la_version(unsigned int version)
{
    return version;
}
#endif

int TestDependencyValue(void)
{
    return 7;
}
