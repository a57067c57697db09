// A benchmark's opening lines: what it runs and what its figures mean, printed before Google
// Benchmark's own header. A static object of the benchmark's source, so it is made before main runs.
#pragma once

#include <cstdio>

namespace bench_support {

struct Note {
    explicit Note(char const* text)
    {
        std::printf("%s\n\n", text);
        std::fflush(stdout);
    }
};

} // namespace bench_support
