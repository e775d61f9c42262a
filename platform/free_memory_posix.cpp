/*
 * Gives freed heap memory back through glibc's malloc_trim; with any other C library it does
 * nothing.
 */
#include "platform/free_memory.h"

#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

void giveBackFreeMemory()
{
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

} // namespace platform
