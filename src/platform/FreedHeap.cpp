#include "platform/FreedHeap.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

void giveBackFreedHeap()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}
