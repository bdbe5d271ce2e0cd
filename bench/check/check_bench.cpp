// reskin-tool check against its baseline, measured in the same run:
//   check of a 64 MB game package  vs  reading its entries' headers with libzip and SDL2_image
// The package is made in the set-up in a temporary folder as a designer's export would be: the
// five slot pictures and the card pictures as real PNG and JPEG of their slots' sizes, half of
// the entries stored and half deflated, padded to 64 MB with more card pictures, each its own.
//
// The baseline is the fair floor for the same result: it opens the archive once with libzip,
// reads of each entry only the bytes up to its size (PNG IHDR, JPEG SOF), tells PNG from JPEG
// with SDL2_image's IMG_isPNG / IMG_isJPG, parses props.json, and decodes with SDL2_image only
// the two pictures whose colours the contrast rule needs (score plate and win ribbon). It makes
// no safety checks on entry names and writes no report, so it does strictly less than the check.
// Prints the median and range of interleaved rounds and the ratio beside its target.
#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <zip.h>

#include <fmt/format.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "bench/engine/rounds.hpp"
#include "engine/formats/picture.hpp"
#include "reskin/intake/package_check.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t package_bytes = 64ULL << 20;  // bytes of the package's pictures
constexpr int rounds = 15;                            // interleaved rounds of each contender

fs::path& package_path() {
    static fs::path path;
    return path;
}

void fail(const std::string& message) {
    std::fprintf(stderr, "check_bench: %s\n", message.c_str());
    std::exit(1);
}

/// Random pixels: they do not compress, so the package's size is what its pictures make.
engine::picture noise(int width, int height, unsigned seed) {
    std::mt19937 random(seed);
    engine::picture pic{width, height, std::vector<unsigned char>(std::size_t(width) * height * 4)};
    for (std::size_t i = 0; i < pic.rgba.size(); ++i) {
        pic.rgba[i] = (i % 4 == 3) ? 255 : static_cast<unsigned char>(random());
    }
    return pic;
}

std::vector<unsigned char> png(int width, int height, unsigned seed) {
    std::vector<unsigned char> bytes;
    std::string error;
    if (!engine::encode_png(noise(width, height, seed), bytes, error)) {
        fail(error);
    }
    return bytes;
}

std::vector<unsigned char> jpeg(int width, int height, unsigned seed) {
    std::vector<unsigned char> bytes;
    std::string error;
    if (!engine::encode_jpeg(noise(width, height, seed), 90, bytes, error)) {
        fail(error);
    }
    return bytes;
}

void make_package(const fs::path& path) {
    struct entry {
        std::string name;
        std::vector<unsigned char> bytes;
    };
    std::vector<entry> entries = {
        {"Assets/game_backround.png", jpeg(2048, 1000, 1)},
        {"Assets/score.png", png(345, 150, 2)},
        {"Assets/rate_us.png", png(400, 760, 3)},
        {"Assets/you_won.png", png(600, 600, 4)},
        {"Assets/foot_print.png", png(250, 250, 5)},
    };
    std::uint64_t total = 0;
    for (const entry& e : entries) {
        total += e.bytes.size();
    }
    // Card pictures, each its own (faces alike are a problem), up to the package's size.
    for (int i = 0; total < package_bytes; ++i) {
        entries.push_back({fmt::format("Assets/Resources/cards_front/card_{:03}.png", i),
                           png(300, 300, 10 + unsigned(i))});
        total += entries.back().bytes.size();
    }
    const std::string props =
        R"({"string_props": [{"prop_name": "MemmoryGameColor", "value": "#EEE121FF"},)"
        R"({"prop_name": "EasyBtnColor", "value": "#EEE121FF"},)"
        R"({"prop_name": "MediumBtnColor", "value": "#2B4A1CFF"},)"
        R"({"prop_name": "HardBtnColor", "value": "#4E2E4AFF"},)"
        R"({"prop_name": "WonTextColor", "value": "#EEE121FF"},)"
        R"({"prop_name": "ScoringColor", "value": "#EAD848FF"},)"
        R"({"prop_name": "CardBackgroundColor", "value": "#FAF7C6FF"},)"
        R"({"prop_name": "Level6BackCardColor", "value": "#EAD848FF"},)"
        R"({"prop_name": "Level12BackCardColor", "value": "#7F943DFF"},)"
        R"({"prop_name": "Level20BackCardColor", "value": "#8F839EFF"}]})";
    entries.push_back({"props.json", {props.begin(), props.end()}});

    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) {
        fail("can't create " + path.string());
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        zip_source_t* source =
            zip_source_buffer(archive, entries[i].bytes.data(), entries[i].bytes.size(), 0);
        const zip_int64_t index =
            zip_file_add(archive, entries[i].name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            fail("can't add " + entries[i].name);
        }
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                                 i % 2 == 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 1);
    }
    if (zip_close(archive) != 0) {
        fail("can't write " + path.string());
    }
}

/// The size from the first bytes of a PNG (IHDR) or JPEG (the first SOFn), or 0 × 0.
std::pair<int, int> header_size(const std::vector<unsigned char>& b, bool is_png) {
    if (is_png) {
        if (b.size() < 24) {
            return {0, 0};
        }
        const auto be32 = [&](std::size_t at) {
            return int((b[at] << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3]);
        };
        return {be32(16), be32(20)};
    }
    std::size_t at = 2;
    while (at + 4 <= b.size() && b[at] == 0xFF) {
        const unsigned marker = b[at + 1];
        const std::size_t length = (std::size_t(b[at + 2]) << 8) | b[at + 3];
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
            marker != 0xCC) {
            if (at + 9 > b.size()) {
                return {0, 0};
            }
            return {int((b[at + 7] << 8) | b[at + 8]), int((b[at + 5] << 8) | b[at + 6])};
        }
        at += 2 + length;
    }
    return {0, 0};
}

/// The baseline: every entry's size from its header, props.json parsed, two pictures decoded.
std::size_t baseline(const fs::path& path) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (archive == nullptr) {
        fail("can't open " + path.string());
    }
    std::size_t sized = 0;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    std::vector<unsigned char> bytes;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, zip_uint64_t(i), 0, &stat);
        const std::string name = stat.name;
        zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0);
        const bool whole =
            name == "props.json" || name == "Assets/score.png" || name == "Assets/you_won.png";
        std::size_t want = whole ? stat.size : 64;
        bytes.resize(0);
        for (;;) {
            const std::size_t at = bytes.size();
            bytes.resize(want);
            const zip_int64_t got = zip_fread(file, bytes.data() + at, want - at);
            bytes.resize(at + std::size_t(std::max<zip_int64_t>(got, 0)));
            if (got <= 0 || whole) {
                break;
            }
            SDL_RWops* head = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
            const bool is_png = IMG_isPNG(head) != 0;
            const bool is_jpeg = IMG_isJPG(head) != 0;
            SDL_RWclose(head);
            if ((is_png || is_jpeg) && header_size(bytes, is_png).first > 0) {
                ++sized;
                break;
            }
            want *= 4;
        }
        zip_fclose(file);
        if (name == "props.json") {
            benchmark::DoNotOptimize(nlohmann::json::parse(bytes.begin(), bytes.end()));
        } else if (whole) {
            SDL_Surface* surface =
                IMG_LoadPNG_RW(SDL_RWFromConstMem(bytes.data(), int(bytes.size())));
            benchmark::DoNotOptimize(surface);
            SDL_FreeSurface(surface);
        }
    }
    zip_discard(archive);
    return sized;
}

double seconds_of(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void check_package(benchmark::State& state) {
    for (auto _ : state) {
        const auto report = Core::PackageCheck::Check(package_path());
        if (!report.clean()) {
            fail("the benchmark's package is not clean: " + Core::PackageCheck::ToText(report));
        }
    }
}

void baseline_headers(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(baseline(package_path()));
    }
}

BENCHMARK(check_package)->Unit(benchmark::kMillisecond);
BENCHMARK(baseline_headers)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    std::string folder = (fs::temp_directory_path() / "check_bench_XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) {
        fail("can't make a temporary folder");
    }
    package_path() = fs::path(folder) / "zoo.reskin";
    make_package(package_path());
    std::printf("package: %.1f MB\n", double(fs::file_size(package_path())) / (1 << 20));

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    // Contenders alternate, so that both see the same machine load and page cache.
    std::vector<double> check_times;
    std::vector<double> base_times;
    for (int i = 0; i < rounds; ++i) {
        check_times.push_back(seconds_of([] { Core::PackageCheck::Check(package_path()); }));
        base_times.push_back(seconds_of([] { baseline(package_path()); }));
    }
    const bench::summary c = bench::summarise(check_times);
    const bench::summary b = bench::summarise(base_times);
    std::printf(
        "check %.2f ms (%.2f-%.2f), libzip + SDL2_image headers %.2f ms (%.2f-%.2f): "
        "%.2f x (target <= 1.2 x)\n",
        c.median * 1e3, c.low * 1e3, c.high * 1e3, b.median * 1e3, b.low * 1e3, b.high * 1e3,
        c.median / b.median);
    std::error_code code;
    fs::remove_all(folder, code);
    benchmark::Shutdown();
    return 0;
}
