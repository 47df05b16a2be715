// The span loops are compiled twice, for AVX2 and for any x86-64 processor, and the program
// takes the better one when it loads. That choice is made by a resolver that runs before
// ThreadSanitizer's runtime is up and would crash it: under that sanitizer the loops are
// compiled once, plainly (the results are the same either way).
#pragma once

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define GX_UNDER_THREAD_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define GX_UNDER_THREAD_SANITIZER 1
#endif

#if defined(GX_UNDER_THREAD_SANITIZER) || !defined(__x86_64__)
#define GX_SPAN_CLONES
#else
#define GX_SPAN_CLONES __attribute__((target_clones("avx2", "default")))
#endif
