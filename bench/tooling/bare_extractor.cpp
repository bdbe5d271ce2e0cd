// The fetch-graphics floor as a program of its own: what a build script could run instead of
// reskin-tool, so that the benchmark can weigh the tool's process start against the smallest
// one such a program has. Usage: tooling_bare_extractor PACKAGE DATA_FOLDER
#include <cstdio>
#include <string>

#include "libzip_extractor.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: tooling_bare_extractor PACKAGE DATA_FOLDER\n", stderr);
        return 2;
    }
    std::string error;
    if (!bench_floor::extract_with_libzip(argv[1], argv[2], error)) {
        std::fprintf(stderr, "tooling_bare_extractor: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
