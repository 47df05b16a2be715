// Marks bytes that belong to nobody (free space of a special heap, the unused part of the
// scratch stack) for AddressSanitizer, so a stray access to them is caught in the test
// build as one outside any heap would be. Does nothing in other builds.
#pragma once

// GAME_ASAN: set when AddressSanitizer instruments this build (g++ and clang say so apart).
#if defined(__SANITIZE_ADDRESS__)
#define GAME_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GAME_ASAN 1
#endif
#endif

#if defined(GAME_ASAN)
#include <sanitizer/asan_interface.h>
#define MEMORY_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define MEMORY_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define MEMORY_POISON(address, size) ((void)(address), (void)(size))
#define MEMORY_UNPOISON(address, size) ((void)(address), (void)(size))
#endif
