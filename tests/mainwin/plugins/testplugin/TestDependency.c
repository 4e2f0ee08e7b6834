/* A library a test plug-in needs, found through the plug-in's search path.
 * Loading it marks the file named by ZAVEL2_TESTPLUGIN_LOADED, as the
 * plug-in's own constructor does: a refused plug-in must not get this far.
 * Built as PLANTED it marks ZAVEL2_TESTPLUGIN_PLANTED instead: a copy put
 * where someone else could have put it, which must never run anywhere, as
 * a library or as the audit library a plug-in names. */
#include <stdio.h>
#include <stdlib.h>

__attribute__((constructor)) static void loaded(void)
{
#ifdef PLANTED
    const char* path = getenv("ZAVEL2_TESTPLUGIN_PLANTED");
#else
    const char* path = getenv("ZAVEL2_TESTPLUGIN_LOADED");
#endif
    if (!path || !*path)
        return;
    FILE* f = fopen(path, "a");
    if (f)
        fclose(f);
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
