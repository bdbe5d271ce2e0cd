// Start to first present in a real window under Xvfb: `memory-game` from its fork to the end of
// its first SDL_RenderPresent, against bare_first_present.cpp doing the same. Both run under
// first_present_shim, which reports the moment of that present and ends the process, so
// neither program needs timing code of its own. The two alternate, several rounds after a
// warm-up run each; each figure is the median with its range.
// Usage: first_present_bench [ROUNDS]

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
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

/// Milliseconds from the start of `argv` to its first present, or nothing when it ended
/// without presenting within ten seconds.
std::optional<double> time_to_first_present(const std::vector<std::string>& argv) {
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
    process.wait();
    return static_cast<double>(std::atoll(line.c_str()) - begin) / 1e6;
}

struct summary {
    double median = 0.0;
    double low = 0.0;
    double high = 0.0;
};

summary summarise(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.front(), v.back()};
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

    std::vector<double> game_ms, bare_ms, ratios;
    int status = 0;
    for (int round = -1; round < rounds && status == 0; ++round) {  // round -1 warms the caches
        const auto g = time_to_first_present(game);
        const auto b = time_to_first_present(bare);
        if (!g || !b) {
            std::fprintf(stderr, "first_present_bench: %s did not present a frame within 10 s\n",
                         !g ? "memory-game" : "bare_first_present");
            status = 1;
        } else if (round >= 0) {
            game_ms.push_back(*g);
            bare_ms.push_back(*b);
            ratios.push_back(*g / *b);
        }
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::remove_all(display_dir, ec);
    if (status != 0) {
        return status;
    }
    const summary g = summarise(game_ms), b = summarise(bare_ms), r = summarise(ratios);
    std::printf(
        "start to first present in a window: game %.1f ms (%.1f-%.1f), bare SDL window program "
        "%.1f ms (%.1f-%.1f) (medians of %d alternating rounds)\n",
        g.median, g.low, g.high, b.median, b.low, b.high, rounds);
    std::printf(
        "ratio: start to first present / bare SDL window program = %.3f (%.3f-%.3f; target <= "
        "1.3)\n",
        r.median, r.low, r.high);
    return 0;
}
