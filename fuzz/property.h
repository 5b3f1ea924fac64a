#ifndef ORBILOOP_FUZZ_PROPERTY_H
#define ORBILOOP_FUZZ_PROPERTY_H

#include <cstdio>
#include <cstdlib>

// A broken property is a crash to libFuzzer: it keeps the input that broke it.
inline void require(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "property broken: %s\n", what);
        std::abort();
    }
}

#endif
