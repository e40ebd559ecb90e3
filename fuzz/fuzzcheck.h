#pragma once

#include <cstdio>
#include <cstdlib>

// A broken property aborts: libFuzzer then keeps the input as a crash, and the
// replay test fails on it.
#define FUZZ_CHECK(cond)                                                                                               \
    do {                                                                                                               \
        if (!(cond)) {                                                                                                 \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);                              \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)
