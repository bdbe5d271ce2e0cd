#pragma once

// Heap allocations counted by where they come from. Linking allocation_sources.cpp into a
// benchmark interposes malloc, calloc and realloc for the whole process; while tracing is on,
// each allocation is traced to its innermost caller outside the allocator and the C and C++
// runtimes, and counted as the game's own code (the executable), SQLite's, or the driver's
// (SDL, GL, X and every other library, and every thread but the main one).

#include <cstddef>
#include <cstdio>
#include <vector>

namespace bench::allocations {

enum source { game_code, sqlite, driver, source_count };

struct counts {
    long long by[source_count] = {};
    long long operator[](source s) const { return by[s]; }
    counts operator-(const counts& o) const {
        counts d;
        for (int i = 0; i < source_count; ++i) {
            d.by[i] = by[i] - o.by[i];
        }
        return d;
    }
};

/// Call first in main, on the main thread.
void init();
void set_tracing(bool on);
/// The allocations traced so far.
counts traced();
/// A call site in the executable and the allocations made from it, by itself or through a
/// library (`from`).
struct site {
    std::size_t offset = 0;  // of the calling instruction, for addr2line
    source from = game_code;
    long long count = 0;
};
/// The sites traced since the last call.
std::vector<site> take_sites();
/// Prints sites as lines to paste: count, source and the addr2line command naming the line.
void print_sites(std::FILE* out, const std::vector<site>& sites);
/// Adds `more` into `into`, site by site.
void merge_sites(std::vector<site>& into, const std::vector<site>& more);

}  // namespace bench::allocations
