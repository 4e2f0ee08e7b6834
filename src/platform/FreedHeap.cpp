#include "platform/FreedHeap.h"

// Any C library header first: it is what tells whether the library is glibc.
#include <cstdlib>

#ifdef __GLIBC__
#include <malloc.h>
#endif

void giveBackFreedHeap()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}
