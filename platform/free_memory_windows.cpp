/*
 * Gives freed heap memory back to the system through the C runtime's _heapmin.
 */
#include "platform/free_memory.h"

#include <malloc.h>

namespace platform {

void giveBackFreeMemory()
{
    ::_heapmin();
}

} // namespace platform
