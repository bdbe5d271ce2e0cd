// reskin-tool against its baselines, measured in the same run:
//   fetch-graphics of a 64 MB package of pictures  vs  unzip -o -q + cp -r of its Assets tree
//   fetch-files of a list of 200 pictures          vs  decoding the same files with SDL2_image
// Prints each ratio beside its target after the benchmark table.
#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/platform/file_io.hpp"
#include "engine/platform/json_record.hpp"
#include "engine/platform/picture.hpp"
#include "engine/platform/zip_archive.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t package_bytes = 64ULL << 20;  // bytes of pictures in the package
constexpr int package_picture_side = 512;             // pixels; noise, so about 1 MB a PNG
constexpr int listed_pictures = 200;                  // pictures in the fetch list
constexpr int listed_picture_side = 384;              // pixels

struct bench_files {
    fs::path root;
    fs::path data;       // the data path reskin-tool fetches into
    fs::path data_copy;  // the baseline's copy of the data path
    fs::path staging;    // where the baseline unzips
    fs::path reskin;
    fs::path package;
    fs::path fetch_list;
    std::vector<fs::path> listed;  // the fetch list's sources
};

bench_files& files() {
    static bench_files f;
    return f;
}

void fail(const std::string& message) {
    std::fprintf(stderr, "tooling_bench: %s\n", message.c_str());
    std::exit(1);
}

/// Runs a program without a shell, its output discarded; the exit status must be 0.
void run(const std::vector<std::string>& argv) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
        fail("can't start " + argv[0]);
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fail(argv[0] + " " + argv.back() + " failed");
    }
}

std::vector<unsigned char> png_of(int side, std::mt19937& random, int noise) {
    engine::picture pic{side, side, {}};
    pic.rgba.resize(static_cast<std::size_t>(side) * side * 4);
    std::uniform_int_distribution<int> jitter(0, noise);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            unsigned char* p = &pic.rgba[(static_cast<std::size_t>(y) * side + x) * 4];
            p[0] = static_cast<unsigned char>(x + jitter(random));
            p[1] = static_cast<unsigned char>(y + jitter(random));
            p[2] = static_cast<unsigned char>((x ^ y) + jitter(random));
            p[3] = 255;
        }
    }
    std::vector<unsigned char> bytes;
    std::string error;
    if (!engine::encode_png(pic, bytes, error)) {
        fail(error);
    }
    return bytes;
}

void write(const fs::path& path, const std::vector<unsigned char>& bytes) {
    fs::create_directories(path.parent_path());
    std::string error;
    if (!engine::write_file_bytes(path, bytes, error)) {
        fail(error);
    }
}

void make_files() {
    bench_files& f = files();
    std::string pattern = (fs::temp_directory_path() / "tooling_bench_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        fail("no temporary folder");
    }
    f.root = pattern;
    f.data = f.root / "project" / "assets";
    f.data_copy = f.root / "baseline" / "assets";
    f.staging = f.root / "baseline" / "unzipped";
    f.reskin = f.root / "reskins" / "bench";
    f.package = f.reskin / "graphix" / "bench.reskin";
    fs::create_directories(f.data / "Resources" / "cards_front");
    fs::create_directories(f.data_copy / "Resources" / "cards_front");
    fs::create_directories(f.package.parent_path());
    std::mt19937 random(7);

    // The package: noise pictures (they do not compress, as photographs barely do).
    engine::zip_writer writer;
    std::string error;
    if (!writer.open(f.package, error)) {
        fail(error);
    }
    std::uint64_t packed = 0;
    for (int i = 0; packed < package_bytes; ++i) {
        const std::vector<unsigned char> png = png_of(package_picture_side, random, 255);
        const std::string name = i % 4 == 0
                                     ? fmt::format("Assets/picture_{}.png", i)
                                     : fmt::format("Assets/Resources/cards_front/card_{}.png", i);
        if (!writer.add_bytes(name, png, error)) {
            fail(error);
        }
        packed += png.size();
    }
    const std::string props =
        R"({"string_props": [{"prop_name": "MemmoryGameColor", "value": "#EEE121FF"}]})";
    if (!writer.add_bytes(
            "props.json",
            std::span(reinterpret_cast<const unsigned char*>(props.data()), props.size()), error) ||
        !writer.close(error)) {
        fail(error);
    }

    // The fetch list: pictures of the size the list requires.
    engine::ordered_json list;
    list["fetch"] = engine::ordered_json::array();
    fs::create_directories(f.data / "fetched");
    for (int i = 0; i < listed_pictures; ++i) {
        const fs::path source = fs::path("store") / fmt::format("shot_{}.png", i);
        write(f.reskin / source, png_of(listed_picture_side, random, 24));
        f.listed.push_back(f.reskin / source);
        list["fetch"].push_back({{"type", "image"},
                                 {"width", listed_picture_side},
                                 {"height", listed_picture_side},
                                 {"source", source.string()},
                                 {"dest", fmt::format("fetched/shot_{}.png", i)}});
    }
    f.fetch_list = f.reskin / "fetch.json";
    const std::string text = engine::dump_json(list, 4);
    if (!engine::write_text_file(f.fetch_list, text, error)) {
        fail(error);
    }
    std::printf("package: %.1f MB in %s; fetch list: %d pictures of %dx%d\n",
                static_cast<double>(fs::file_size(f.package)) / 1e6, f.package.c_str(),
                listed_pictures, listed_picture_side, listed_picture_side);
}

void fetch_graphics_with_reskin_tool(benchmark::State& state) {
    const bench_files& f = files();
    for (auto _ : state) {
        run({RESKIN_TOOL_PATH, "--data-path", f.data.string(), "fetch-graphics",
             f.reskin.string()});
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * package_bytes));
}

void unzip_and_cp_baseline(benchmark::State& state) {
    const bench_files& f = files();
    for (auto _ : state) {
        run({"unzip", "-o", "-q", f.package.string(), "-d", f.staging.string()});
        run({"cp", "-r", (f.staging / "Assets").string() + "/.", f.data_copy.string()});
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * package_bytes));
}

void fetch_files_with_reskin_tool(benchmark::State& state) {
    const bench_files& f = files();
    for (auto _ : state) {
        run({RESKIN_TOOL_PATH, "--data-path", f.data.string(), "fetch-files", f.fetch_list.string(),
             f.reskin.string()});
    }
}

void sdl_image_decode_baseline(benchmark::State& state) {
    const bench_files& f = files();
    for (auto _ : state) {
        for (const fs::path& path : f.listed) {
            SDL_Surface* surface = IMG_LoadPNG_RW(SDL_RWFromFile(path.c_str(), "rb"));
            if (surface == nullptr) {
                fail("SDL_image can't decode " + path.string());
            }
            benchmark::DoNotOptimize(surface->w);
            SDL_FreeSurface(surface);
        }
    }
}

/// Shows the usual table and keeps each benchmark's real time for the ratios.
class ratio_reporter : public benchmark::ConsoleReporter {
  public:
    ratio_reporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            times[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
    }
    std::map<std::string, double> times;  // milliseconds an iteration
};

}  // namespace

BENCHMARK(fetch_graphics_with_reskin_tool)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3);
BENCHMARK(unzip_and_cp_baseline)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(fetch_files_with_reskin_tool)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(sdl_image_decode_baseline)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    make_files();
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto ratio = [&](const char* tool, const char* baseline, double target) {
        const auto t = reporter.times.find(tool);
        const auto b = reporter.times.find(baseline);
        if (t == reporter.times.end() || b == reporter.times.end() || b->second <= 0) {
            return;
        }
        const double value = t->second / b->second;
        std::printf("%-32s / %-28s = %.3f (target <= %.1f) %s\n", tool, baseline, value, target,
                    value <= target ? "ok" : "OVER TARGET");
    };
    ratio("fetch_graphics_with_reskin_tool", "unzip_and_cp_baseline", 1.2);
    ratio("fetch_files_with_reskin_tool", "sdl_image_decode_baseline", 1.1);
    if (std::getenv("TOOLING_BENCH_KEEP") == nullptr) {
        std::string ignored;
        engine::remove_tree(files().root, ignored);
    }
    benchmark::Shutdown();
    return 0;
}
