// reskin-tool against its baselines, measured in the same run:
//   fetch-graphics of a 10 MB package of pictures  vs  a libzip extractor of its Assets tree
//                                                      (in this process, and as a program), and
//                                                      its work alone in this process vs it
//   fetch-files of lists of 200 and 800 pictures   vs  SDL2_image decodes on as many threads,
//                                                      and vs the same decodes plus durable copies
//                                                      written back first (see the floor)
// Each pair alternates within the run, several rounds (the order swapped each round), and
// prints the median ratio with its range, both medians and the CPUs each side kept busy (CPU
// seconds per wall second). Plain timing loops instead of Google Benchmark, which runs one
// benchmark's repetitions back to back and so cannot alternate two contenders.
// Usage: tooling_bench [ROUNDS [COMMAND]]; COMMAND (fetch-files or fetch-graphics) runs only
// that command's comparisons. The files go under TMPDIR (run it once on a disk and once on a
// tmpfs); TOOLING_BENCH_RESKIN_TOOL names another reskin-tool to measure (an older build).
#include <SDL.h>
#include <SDL_image.h>
#include <fcntl.h>

#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/formats/json_record.hpp"
#include "engine/formats/picture.hpp"
#include "engine/formats/zip_archive.hpp"
#include "engine/io/file_io.hpp"
#include "engine/testing/program_runner.hpp"
#include "libzip_extractor.hpp"
#include "reskin/build/tooling_settings.hpp"
#include "reskin/intake/graphix_fetcher.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t package_bytes = 10ULL << 20;  // bytes of pictures in the package
constexpr int package_picture_side = 512;             // pixels; noise, so about 1 MB a PNG
constexpr int list_sizes[] = {200, 800};              // pictures in the fetch lists
constexpr int listed_picture_side = 384;              // pixels

struct bench_files {
    fs::path root;
    fs::path data;             // the data path reskin-tool fetches into
    fs::path data_copy;        // the baseline's copy of the data path
    fs::path data_in_process;  // the data path of the fetch run in this process
    fs::path data_program;     // the data path of the floor run as a program
    fs::path reskin;
    fs::path package;
    std::vector<fs::path> fetch_lists;  // one a list size
    std::vector<fs::path> listed;       // the longest fetch list's sources, in order
};

bench_files& files() {
    static bench_files f;
    return f;
}

// Keeps the decodes from being optimised away.
volatile int decoded_width_sink = 0;

void fail(const std::string& message) {
    std::fprintf(stderr, "tooling_bench: %s\n", message.c_str());
    std::exit(1);
}

/// Runs `work` on `threads` threads, this one among them, and waits for all of them.
template <class Work>
void run_on_threads(unsigned threads, const Work& work) {
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) {
        pool.emplace_back(work);
    }
    work();
    for (std::thread& thread : pool) {
        thread.join();
    }
}

/// Runs a program without a shell, its output discarded; the exit status must be 0.
void run(const std::vector<std::string>& argv) {
    const int status = test_programs::run_quietly(argv);
    if (status < 0) {
        fail("can't start " + argv[0]);
    }
    if (status != 0) {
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
    f.data_in_process = f.root / "in_process" / "assets";
    f.data_program = f.root / "program" / "assets";
    f.reskin = f.root / "reskins" / "bench";
    f.package = f.reskin / "graphix" / "bench.reskin";
    fs::create_directories(f.data / "Resources" / "cards_front");
    fs::create_directories(f.data_copy / "Resources" / "cards_front");
    fs::create_directories(f.data_in_process / "Resources" / "cards_front");
    fs::create_directories(f.data_program / "Resources" / "cards_front");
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
    // Every colour of the game form, or the package is refused whole.
    std::string props = R"({"string_props": [)";
    for (const char* name :
         {"MemmoryGameColor", "EasyBtnColor", "MediumBtnColor", "HardBtnColor", "WonTextColor",
          "ScoringColor", "CardBackgroundColor", "Level6BackCardColor", "Level12BackCardColor",
          "Level20BackCardColor"}) {
        props += fmt::format(R"({}{{"prop_name": "{}", "value": "#EEE121FF"}})",
                             props.back() == '[' ? "" : ", ", name);
    }
    props += "]}";
    if (!writer.add_bytes(
            "props.json",
            std::span(reinterpret_cast<const unsigned char*>(props.data()), props.size()), error) ||
        !writer.close(error)) {
        fail(error);
    }

    // The fetch lists: pictures of the size the list requires, each list the first pictures of
    // the longest one.
    fs::create_directories(f.data / "fetched");
    fs::create_directories(f.data_copy / "fetched");
    for (const int pictures : list_sizes) {
        engine::ordered_json list;
        list["fetch"] = engine::ordered_json::array();
        for (int i = 0; i < pictures; ++i) {
            const fs::path source = fs::path("store") / fmt::format("shot_{}.png", i);
            if (static_cast<std::size_t>(i) == f.listed.size()) {
                write(f.reskin / source, png_of(listed_picture_side, random, 24));
                f.listed.push_back(f.reskin / source);
            }
            list["fetch"].push_back({{"type", "image"},
                                     {"width", listed_picture_side},
                                     {"height", listed_picture_side},
                                     {"source", source.string()},
                                     {"dest", fmt::format("fetched/shot_{}.png", i)}});
        }
        f.fetch_lists.push_back(f.reskin / fmt::format("fetch-{}.json", pictures));
        if (!engine::write_text_file(f.fetch_lists.back(), engine::dump_json(list, 4), error)) {
            fail(error);
        }
    }
    std::printf("package: %.1f MB in %s; fetch lists: %d and %d pictures of %dx%d\n",
                static_cast<double>(fs::file_size(f.package)) / 1e6, f.package.c_str(),
                list_sizes[0], list_sizes[1], listed_picture_side, listed_picture_side);
}

/// The fetch-graphics floor (see libzip_extractor.hpp) run in this process.
void extract(const fs::path& package, const fs::path& data) {
    if (std::string error; !bench_floor::extract_with_libzip(package, data, error)) {
        fail(error);
    }
}

/// fetch-graphics's own work without its process: the GraphixFetcher::Fetch the tool runs,
/// called here with the same package and a data path of its own. Beside the tool's figure it
/// shows what the tool's process costs apart from the work (its start and the loading of its
/// libraries), which the floor, run in this process too, never pays.
void fetch_graphics_in_process(const fs::path& reskin, const fs::path& data) {
    Core::set_data_path(data);
    const engine::log_capture log;
    Core::GraphixFetcher::Fetch(reskin);
    if (!log.errors().empty()) {
        fail(log.errors().front());
    }
}

/// The threads reskin-tool decodes on: as many as the machine has, at most eight.
unsigned decode_threads() {
    return std::min(8u, std::max(1u, std::thread::hardware_concurrency()));
}

/// The floor for fetch-files: the list's pictures decoded with SDL2_image on as many threads
/// as the tool uses, each thread taking the next file, with no checks and no copies. Any
/// fetch must at least decode each picture once to learn its true size, so no program doing
/// the same job on the same threads can be faster.
void decode_on_threads(const std::vector<fs::path>& paths, unsigned threads) {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    const auto work = [&] {
        for (std::size_t at = next++; at < paths.size(); at = next++) {
            SDL_Surface* surface = IMG_LoadPNG_RW(SDL_RWFromFile(paths[at].c_str(), "rb"));
            if (surface == nullptr) {
                failed = true;
                continue;
            }
            decoded_width_sink = surface->w;
            SDL_FreeSurface(surface);
        }
    };
    run_on_threads(threads, work);
    if (failed) {
        fail("SDL_image can't decode a listed picture");
    }
}

/// The floor for a fetch that leaves its copies durable, as a careful C programmer would write
/// it, the pattern of the fetch-graphics floor: on as many threads as the tool decodes on, each
/// thread takes the next listed file, reads it whole, decodes it from memory with SDL2_image,
/// checks its size, writes the same bytes to a new file beside its destination and starts its
/// write-back at once (sync_file_range); once all are written, each copy is fdatasync'd (its
/// data mostly on the disk by then), then each renamed into place, and the folder fsync'd once.
/// Every copy is on the disk before any name changes, and nothing but its own files is flushed
/// (a syncfs would write out every other process's data on the file system too). It does none
/// of the tool's checks of paths, links, headers or the memory budget and keeps no order, so no
/// fetch with the same durability can be faster.
void decode_and_copy_on_threads(const std::vector<fs::path>& paths, const fs::path& folder,
                                unsigned threads) {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::vector<int> copies(paths.size(), -1);
    const auto work = [&] {
        std::vector<unsigned char> bytes;
        for (std::size_t at = next++; at < paths.size(); at = next++) {
            const int in = ::open(paths[at].c_str(), O_RDONLY | O_CLOEXEC);
            struct stat info {};
            if (in < 0 || ::fstat(in, &info) != 0) {
                failed = true;
                continue;
            }
            bytes.resize(static_cast<std::size_t>(info.st_size));
            const bool read_all = ::read(in, bytes.data(), bytes.size()) == info.st_size;
            ::close(in);
            SDL_Surface* surface =
                read_all ? IMG_LoadPNG_RW(SDL_RWFromConstMem(bytes.data(), bytes.size())) : nullptr;
            if (surface == nullptr || surface->w != listed_picture_side ||
                surface->h != listed_picture_side) {
                failed = true;
                SDL_FreeSurface(surface);
                continue;
            }
            SDL_FreeSurface(surface);
            const fs::path temporary = folder / fmt::format(".shot_{}.png.tmp", at);
            const int out =
                ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (out < 0 ||
                ::write(out, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
                failed = true;
            }
            if (out >= 0) {
                ::sync_file_range(out, 0, 0, SYNC_FILE_RANGE_WRITE);
                copies[at] = out;
            }
        }
    };
    run_on_threads(threads, work);
    for (const int copy : copies) {
        if (copy >= 0 && ::fdatasync(copy) != 0) {
            failed = true;
        }
        if (copy >= 0) {
            ::close(copy);
        }
    }
    for (std::size_t at = 0; at < paths.size() && !failed; ++at) {
        if (::rename((folder / fmt::format(".shot_{}.png.tmp", at)).c_str(),
                     (folder / fmt::format("shot_{}.png", at)).c_str()) != 0) {
            failed = true;
        }
    }
    if (failed) {
        fail("the baseline can't decode or copy a listed picture");
    }
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::fsync(dir);
    ::close(dir);
}

/// CPU seconds of this process and of its waited-for children so far.
double cpu_seconds() {
    double total = 0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        struct rusage usage {};
        ::getrusage(who, &usage);
        total += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    }
    return total;
}

struct run_cost {
    double seconds = 0;  // wall time
    double cpus = 0;     // CPU seconds per wall second
};

run_cost cost_of(const std::function<void()>& run_once) {
    const double cpu_before = cpu_seconds();
    const auto begin = std::chrono::steady_clock::now();
    run_once();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    return {seconds, (cpu_seconds() - cpu_before) / seconds};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

/// Runs the tool and its baseline one after the other, `rounds` times (the order swapped each
/// round, so neither always runs on a warmer cache), and prints the median ratio and its range.
void alternate(const char* name, const std::function<void()>& tool,
               const std::function<void()>& baseline, int rounds, double target) {
    std::vector<double> ratios, tool_s, base_s, tool_cpus, base_cpus;
    for (int round = 0; round < rounds; ++round) {
        run_cost t, b;
        if (round % 2 == 0) {
            t = cost_of(tool);
            b = cost_of(baseline);
        } else {
            b = cost_of(baseline);
            t = cost_of(tool);
        }
        tool_s.push_back(t.seconds);
        base_s.push_back(b.seconds);
        tool_cpus.push_back(t.cpus);
        base_cpus.push_back(b.cpus);
        ratios.push_back(t.seconds / b.seconds);
    }
    const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
    const auto [tool_low, tool_high] = std::minmax_element(tool_s.begin(), tool_s.end());
    const auto [base_low, base_high] = std::minmax_element(base_s.begin(), base_s.end());
    const double value = median(ratios);
    std::printf(
        "ratio: %s: median %.3f (range %.3f-%.3f over %d alternating rounds; %.1f ms "
        "(%.1f-%.1f) / %.1f ms (%.1f-%.1f); CPUs busy %.2f / %.2f) (target <= %.2f) %s\n",
        name, value, *low, *high, rounds, median(tool_s) * 1e3, *tool_low * 1e3, *tool_high * 1e3,
        median(base_s) * 1e3, *base_low * 1e3, *base_high * 1e3, median(tool_cpus),
        median(base_cpus), target, value <= target ? "ok" : "OVER TARGET");
    std::fflush(stdout);
}

/// The reskin-tool measured: the one built beside this program, or TOOLING_BENCH_RESKIN_TOOL.
std::string reskin_tool() {
    const char* other = std::getenv("TOOLING_BENCH_RESKIN_TOOL");
    return other != nullptr && *other != '\0' ? std::string(other) : std::string(RESKIN_TOOL_PATH);
}

}  // namespace

int main(int argc, char** argv) {  // NOLINT(bugprone-exception-escape): a failed run may end it
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 11;
    const std::string only = argc > 2 ? argv[2] : "";
    const auto measured = [&](const char* command) { return only.empty() || only == command; };
    if (!only.empty() && !measured("fetch-files") && !measured("fetch-graphics")) {
        fail("no comparisons of '" + only + "': the commands are fetch-files and fetch-graphics");
    }
    // Once, before any thread decodes: the loaders set themselves up on first use unlocked.
    IMG_Init(IMG_INIT_PNG);
    // The fetch run in this process warns of its pictures' sizes every round.
    engine::set_log_to_stderr(false);
    make_files();
    const bench_files& f = files();
    const std::string tool = reskin_tool();
    std::printf("reskin-tool: %s; %u decode threads\n", tool.c_str(), decode_threads());
    for (std::size_t list = 0; list < std::size(list_sizes) && measured("fetch-files"); ++list) {
        const int pictures = list_sizes[list];
        const std::vector<fs::path> listed(f.listed.begin(), f.listed.begin() + pictures);
        const auto fetch_files = [&] {
            run({tool, "--data-path", f.data.string(), "fetch-files", f.fetch_lists[list].string(),
                 f.reskin.string()});
        };
        alternate(
            fmt::format("fetch-files of {} pictures / SDL2_image decodes on the same threads",
                        pictures)
                .c_str(),
            fetch_files, [&] { decode_on_threads(listed, decode_threads()); }, rounds, 1.1);
        alternate(
            fmt::format("fetch-files of {} pictures / the same decodes, each copy written with "
                        "its write-back started, then each fdatasync'd, renamed, one folder fsync",
                        pictures)
                .c_str(),
            fetch_files,
            [&] { decode_and_copy_on_threads(listed, f.data_copy / "fetched", decode_threads()); },
            rounds, 1.1);
    }
    if (measured("fetch-graphics")) {
        alternate(
            "fetch-graphics of a 10 MB package / libzip extractor, each file fdatasync'd, "
            "renamed, one fsync a folder",
            [&] {
                run({tool, "--data-path", f.data.string(), "fetch-graphics", f.reskin.string()});
            },
            [&] { extract(f.package, f.data_copy); }, rounds, 1.2);
        alternate(
            "fetch-graphics / the same extractor as a program of its own (its start counted "
            "too)",
            [&] {
                run({tool, "--data-path", f.data.string(), "fetch-graphics", f.reskin.string()});
            },
            [&] {
                run({BARE_EXTRACTOR_PATH, f.package.string(), f.data_program.string()});
            },
            rounds, 1.15);
        alternate(
            "fetch-graphics's work in this process, no process start / the same libzip "
            "extractor",
            [&] { fetch_graphics_in_process(f.reskin, f.data_in_process); },
            [&] { extract(f.package, f.data_copy); }, rounds, 1.2);
    }
    if (std::getenv("TOOLING_BENCH_KEEP") == nullptr) {
        std::string ignored;
        engine::remove_tree(files().root, ignored);
    }
    return 0;
}
