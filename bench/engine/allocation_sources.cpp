#include "allocation_sources.hpp"

#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" {
// glibc's own allocator entry points, which the counting wrappers below forward to.
void* __libc_malloc(std::size_t);               // NOLINT(bugprone-reserved-identifier)
void* __libc_calloc(std::size_t, std::size_t);  // NOLINT(bugprone-reserved-identifier)
void* __libc_realloc(void*, std::size_t);       // NOLINT(bugprone-reserved-identifier)
}

namespace bench::allocations {
namespace {

std::atomic<bool> g_tracing{false};
pthread_t g_main_thread;
thread_local bool t_in_trace = false;
std::atomic<long long> g_counts[source_count];
// The game's own call sites, by offset in the executable.
constexpr int max_sites = 64;
std::atomic<std::uintptr_t> g_site_offset[max_sites];
std::atomic<long long> g_site_count[max_sites];
std::uintptr_t g_exe_base = 0;
const char* g_exe_name = "";

bool is_runtime(const char* file) {
    const char* base = std::strrchr(file, '/');
    base = base != nullptr ? base + 1 : file;
    return std::strncmp(base, "libc.so", 7) == 0 || std::strncmp(base, "libstdc++.so", 12) == 0 ||
           std::strncmp(base, "libgcc_s.so", 11) == 0;
}

// A site is the executable's innermost frame and the source: a library's allocation is
// listed by the game's call that led to it.
void note_site(std::uintptr_t offset, source from) {
    const std::uintptr_t key = offset << 2 | static_cast<std::uintptr_t>(from);
    for (int i = 0; i < max_sites; ++i) {
        std::uintptr_t expected = 0;
        if (g_site_offset[i].compare_exchange_strong(expected, key) || expected == key) {
            g_site_count[i].fetch_add(1);
            return;
        }
    }
}

// Not inlined, so that the frames to skip are known: this one, count_allocation, the wrapper.
__attribute__((noinline)) source trace_caller() {
    void* frames[48];
    const int n = backtrace(frames, 48);
    source from = source_count;
    for (int i = 3; i < n; ++i) {
        Dl_info info{};
        if (dladdr(frames[i], &info) == 0 || info.dli_fname == nullptr ||
            is_runtime(info.dli_fname)) {
            continue;
        }
        const bool in_game = std::strcmp(info.dli_fname, g_exe_name) == 0;
        if (from == source_count) {
            from = in_game                                                ? game_code
                   : std::strstr(info.dli_fname, "libsqlite3") != nullptr ? sqlite
                                                                          : driver;
        }
        if (in_game) {
            note_site(reinterpret_cast<std::uintptr_t>(frames[i]) - g_exe_base, from);
            break;
        }
    }
    return from == source_count ? driver : from;
}

__attribute__((noinline)) void count_allocation() {
    if (!g_tracing.load(std::memory_order_relaxed) || t_in_trace) {
        return;
    }
    if (!pthread_equal(pthread_self(), g_main_thread)) {
        g_counts[driver].fetch_add(1);  // the GL driver's and SDL's own threads
        return;
    }
    t_in_trace = true;
    g_counts[trace_caller()].fetch_add(1);
    t_in_trace = false;
}

}  // namespace

void init() {
    g_main_thread = pthread_self();
    Dl_info self{};
    dladdr(reinterpret_cast<void*>(&init), &self);
    g_exe_name = self.dli_fname != nullptr ? self.dli_fname : "";
    g_exe_base = reinterpret_cast<std::uintptr_t>(self.dli_fbase);
    void* prime[4];
    backtrace(prime, 4);  // loads the unwinder now, not inside a traced allocation
}

void set_tracing(bool on) {
    g_tracing.store(on);
}

counts traced() {
    counts c;
    for (int i = 0; i < source_count; ++i) {
        c.by[i] = g_counts[i].load();
    }
    return c;
}

std::vector<site> take_sites() {
    std::vector<site> out;
    for (int i = 0; i < max_sites; ++i) {
        const std::uintptr_t key = g_site_offset[i].exchange(0);
        const long long n = g_site_count[i].exchange(0);
        if (key != 0) {
            // The return address is past the call: one byte back names the calling line.
            out.push_back({(key >> 2) - 1, static_cast<source>(key & 3), n});
        }
    }
    return out;
}

void print_sites(std::FILE* out, const std::vector<site>& sites) {
    static constexpr const char* names[source_count] = {"the game's code", "SQLite", "the driver"};
    for (const site& s : sites) {
        std::fprintf(out, "        %lld by %s, called at: addr2line -f -C -i -e %s 0x%zx\n",
                     s.count, names[s.from], g_exe_name, s.offset);
    }
}

void merge_sites(std::vector<site>& into, const std::vector<site>& more) {
    for (const site& m : more) {
        bool found = false;
        for (site& s : into) {
            if (s.offset == m.offset && s.from == m.from) {
                s.count += m.count;
                found = true;
            }
        }
        if (!found) {
            into.push_back(m);
        }
    }
}

}  // namespace bench::allocations

extern "C" void* malloc(std::size_t size) {
    bench::allocations::count_allocation();
    return __libc_malloc(size);
}
extern "C" void* calloc(std::size_t n, std::size_t size) {
    bench::allocations::count_allocation();
    return __libc_calloc(n, size);
}
extern "C" void* realloc(void* p, std::size_t size) {
    bench::allocations::count_allocation();
    return __libc_realloc(p, size);
}
