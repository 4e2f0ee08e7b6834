/* A library a test plug-in needs, found through the plug-in's search path.
 * Loading it marks the file named by ZAVEL2_TESTPLUGIN_LOADED, as the
 * plug-in's own constructor does: a refused plug-in must not get this far. */
#include <stdio.h>
#include <stdlib.h>

__attribute__((constructor)) static void loaded(void)
{
    const char* path = getenv("ZAVEL2_TESTPLUGIN_LOADED");
    if (!path || !*path)
        return;
    FILE* f = fopen(path, "a");
    if (f)
        fclose(f);
}

int TestDependencyValue(void)
{
    return 7;
}
