// Time from process start to the first drawn frame of the menu (headless, the frame written as
// PNG) and the menu's peak memory, against a bare SDL program doing the same drawing once.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/testing/program_runner.hpp"

namespace {

// Holds one run's figures, or a summary of several, in which the seconds are a median but the peak
// is the highest seen.
struct sample {
    double seconds = 0.0;
    long peak_kib = 0;
};

// The clock spans the whole run_quietly call, so starting the process is part of the time. The
// peak comes back through the pointer into the local variable.
sample run_once(const std::vector<std::string>& argv) {
    const auto begin = std::chrono::steady_clock::now();
    long peak = 0;
    test_programs::quiet_run how;
    how.peak_kib = &peak;
    test_programs::run_quietly(argv, how);
    const auto end = std::chrono::steady_clock::now();
    return {std::chrono::duration<double>(end - begin).count(), peak};
}

// Needs at least one run, which main ensures. With 15 runs the sorted index is 7, the eighth
// fastest; an even count takes the upper middle.
sample median_of(const std::vector<std::string>& argv, int runs) {
    std::vector<double> times;
    long peak = 0;
    run_once(argv);  // warm the file cache
    for (int i = 0; i < runs; ++i) {
        const sample s = run_once(argv);
        times.push_back(s.seconds);
        peak = std::max(peak, s.peak_kib);
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], peak};
}

}  // namespace

int main(int argc, char* argv[]) {
    // An argument below 3, or text that atoi reads as 0, still gives three runs.
    const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 15;
    const auto dir =
        std::filesystem::temp_directory_path() / ("menu_start_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto script = dir / "first_frame.txt";
    // The temporary stream is destroyed at the end of this statement, so the script is flushed and
    // closed before the game starts.
    std::ofstream(script) << "screenshot " << (dir / "menu.png").string() << "\n";
    const sample game = median_of(
        {MEMORY_GAME_EXE, "--headless", "--script", script.string(), "--prefs",
         (dir / "prefs.sqlite3").string(), "--probe-url", "http://127.0.0.1:9/", "--lang", "en"},
        runs);
    const sample bare = median_of({BARE_MENU_EXE, (dir / "bare.png").string()}, runs);
    // Both programs are given output paths in this folder, so it goes only after the last run.
    std::filesystem::remove_all(dir);
    std::printf(
        "menu start to first frame: game %.1f ms, bare SDL program %.1f ms (medians of %d)\n",
        game.seconds * 1000.0, bare.seconds * 1000.0, runs);
    std::printf("ratio: menu start / bare SDL program = %.3f (target <= 1.3)\n",
                game.seconds / bare.seconds);
    std::printf(
        "figure: peak memory of the menu = %.1f MB (target <= 48 MB); bare program %.1f MB\n",
        static_cast<double>(game.peak_kib) / 1024.0, static_cast<double>(bare.peak_kib) / 1024.0);
    return 0;
}
