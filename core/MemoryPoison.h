// Marks bytes that belong to nobody (free space of a special heap, the unused part of the
// scratch stack) for AddressSanitizer, so a stray access to them is caught in the test
// build as one outside any heap would be. Does nothing in other builds.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define MEMORY_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define MEMORY_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define MEMORY_POISON(address, size) ((void)(address), (void)(size))
#define MEMORY_UNPOISON(address, size) ((void)(address), (void)(size))
#endif
