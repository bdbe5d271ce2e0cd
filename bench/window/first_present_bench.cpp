// Start to first present in a real window under Xvfb: `memory-game` from its fork to the end of
// its first SDL_RenderPresent, against bare_first_present.cpp doing the same. Both run under
// first_present_shim, which reports the moment of that present and ends the process, so
// neither program needs timing code of its own. Each run gives its wall time and the CPU time
// the program itself used (user and system, from its rusage when it is reaped): loading and
// relocating shared objects shows in the CPU figure even when the wall clock hides it behind
// the X server. The two alternate, the order swapped each round, several rounds after a
// warm-up run each; each figure is the median with its range.
// Usage: first_present_bench [ROUNDS]

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bench/engine/rounds.hpp"
#include "engine/io/child_process.hpp"
#include "engine/testing/virtual_display.hpp"

namespace {

namespace fs = std::filesystem;

long long monotonic_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

/// Reads one line from `fd`, waiting at most `timeout_ms`; empty on timeout or end of file.
std::string read_line(int fd, int timeout_ms) {
    std::string line;
    const long long deadline = monotonic_ns() + static_cast<long long>(timeout_ms) * 1000000LL;
    for (;;) {
        const long long left_ms = (deadline - monotonic_ns()) / 1000000LL;
        pollfd p{fd, POLLIN, 0};
        if (left_ms <= 0 || ::poll(&p, 1, static_cast<int>(left_ms)) <= 0) {
            return {};
        }
        char c = 0;
        if (::read(fd, &c, 1) != 1) {
            return {};
        }
        if (c == '\n') {
            return line;
        }
        line.push_back(c);
    }
}

double ms_of(const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
}

/// What one run to the first present cost, in milliseconds.
struct run_cost {
    double wall = 0.0;
    double cpu = 0.0;  // user + system of the program, from its start to its exit at the present
};

/// The cost of `argv` from its start to its first present, or nothing when it ended without
/// presenting within ten seconds.
std::optional<run_cost> time_to_first_present(const std::vector<std::string>& argv) {
    int fds[2];
    if (::pipe(fds) != 0) {
        return std::nullopt;
    }
    engine::program_launch launch;
    launch.program = argv[0];
    launch.argv = argv;
    launch.set_env = {"FIRST_PRESENT_FD=" + std::to_string(fds[1]),
                      std::string("LD_PRELOAD=") + FIRST_PRESENT_SHIM};
    // Sanitizer builds check that their runtime comes first; the shim comes before it.
    if (std::getenv("ASAN_OPTIONS") == nullptr) {
        launch.set_env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
    }
    const long long begin = monotonic_ns();
    std::string error;
    engine::running_program process = engine::running_program::start(launch, error);
    ::close(fds[1]);
    const std::string line = process.started() ? read_line(fds[0], 10000) : std::string();
    ::close(fds[0]);
    if (line.empty()) {
        return std::nullopt;  // the handle kills and reaps a program that never presented
    }
    rusage usage{};
    process.wait(&usage);
    return run_cost{static_cast<double>(std::atoll(line.c_str()) - begin) / 1e6,
                    ms_of(usage.ru_utime) + ms_of(usage.ru_stime)};
}

using bench::summarise;
using bench::summary;

/// The figures of one side, a value a round.
struct series {
    std::vector<double> wall, cpu;
    void add(const run_cost& c) {
        wall.push_back(c.wall);
        cpu.push_back(c.cpu);
    }
};

std::vector<double> ratios_of(const std::vector<double>& top, const std::vector<double>& bottom) {
    std::vector<double> r;
    for (std::size_t i = 0; i < top.size(); ++i) {
        r.push_back(top[i] / bottom[i]);
    }
    return r;
}

void print_figure(const char* what, const std::vector<double>& game,
                  const std::vector<double>& bare) {
    const summary g = summarise(game), b = summarise(bare), r = summarise(ratios_of(game, bare));
    std::printf(
        "%s: game %.1f ms (%.1f-%.1f), bare SDL window program %.1f ms (%.1f-%.1f); ratio %.3f "
        "(%.3f-%.3f; target <= 1.1)\n",
        what, g.median, g.low, g.high, b.median, b.low, b.high, r.median, r.low, r.high);
}

}  // namespace

int main(int argc, char* argv[]) {
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 11;
    test_programs::virtual_display display;
    const auto xvfb = test_programs::on_path("Xvfb");
    const fs::path display_dir =
        fs::temp_directory_path() / ("first_present_display_" + std::to_string(::getpid()));
    fs::create_directories(display_dir);
    if (!xvfb || !display.start(*xvfb, display_dir)) {
        std::fprintf(stderr, "first_present_bench: could not start Xvfb (is it installed?)\n");
        return 1;
    }
    ::setenv("DISPLAY", display.name().c_str(), 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ::unsetenv("SDL_VIDEODRIVER");
    const fs::path dir =
        fs::temp_directory_path() / ("first_present_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::vector<std::string> game = {MEMORY_GAME_EXE,
                                           "--prefs",
                                           (dir / "prefs.sqlite3").string(),
                                           "--probe-url",
                                           "http://127.0.0.1:9/",
                                           "--lang",
                                           "en"};
    const std::vector<std::string> bare = {BARE_FIRST_PRESENT_EXE};

    series game_runs, bare_runs;
    int status = 0;
    for (int round = -1; round < rounds && status == 0; ++round) {  // round -1 warms the caches
        // Whichever runs second finds the X server and the page cache a little warmer.
        const bool game_first = round % 2 == 0;
        std::optional<run_cost> g, b;
        if (game_first) {
            g = time_to_first_present(game);
        }
        b = time_to_first_present(bare);
        if (!game_first) {
            g = time_to_first_present(game);
        }
        if (!g || !b) {
            std::fprintf(stderr, "first_present_bench: %s did not present a frame within 10 s\n",
                         !g ? "memory-game" : "bare_first_present");
            status = 1;
        } else if (round >= 0) {
            game_runs.add(*g);
            bare_runs.add(*b);
        }
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::remove_all(display_dir, ec);
    if (status != 0) {
        return status;
    }
    std::printf("start to first present in a window, medians of %d alternating rounds\n", rounds);
    print_figure("wall time", game_runs.wall, bare_runs.wall);
    print_figure("CPU time (user + system)", game_runs.cpu, bare_runs.cpu);
    return 0;
}
