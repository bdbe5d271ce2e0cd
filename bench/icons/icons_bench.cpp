// The icon tools against their targets, contenders alternating round by round in one run:
//   the preview's capture of its 512 × 512 frame: drawing it, reading it back and keying out
//     the mask colour (target: within one 60 fps frame, 16.7 ms)
//   the whole store icon set from a 512 source (`IconSet::Write`: 6 Android sizes with alpha,
//     13 iOS sizes flattened, Contents.json, staging and renames)  vs  a bare loop that does
//     the same resizes with stb_image_resize, the same PNG encodings with stb_image_write and
//     plain writes of the same files  (target <= 1.2)
// The bare loop is the fair floor: it is the least a competent programmer writes for these
// files with these libraries (one flatten, one resize and one encoding a file, no checks, no
// staging, no renames), so the ratio is what the set's safety and bookkeeping cost.
// Each prints the median of its rounds with the range, and the ratio of the medians.

#include <benchmark/benchmark.h>
#include <stb_image_resize.h>
#include <stb_image_write.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/platform/app_services.hpp"
#include "engine/testing/harness.hpp"
#include "engine/testing/temp_folder.hpp"
#include "reskin/authoring/MBGameIconEditor.hpp"
#include "reskin/tooling/icon_set.hpp"
#include "scenes/registry.hpp"

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

constexpr int rounds = 15;

struct figure {
    double median = 0, low = 0, high = 0;  // milliseconds
};

figure summarise(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.front(), ms.back()};
}

double time_ms(const std::function<void()>& f) {
    const auto start = clock_type::now();
    f();
    return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

void print(const char* name, const figure& f) {
    std::printf("%-44s %8.3f ms  (%.3f .. %.3f)\n", name, f.median, f.low, f.high);
}

/// A 512 source with colour and clear parts, as a saved icon has.
engine::picture source_icon() {
    engine::picture p{512, 512, {}};
    for (int y = 0; y < 512; ++y) {
        for (int x = 0; x < 512; ++x) {
            const bool corner = (x < 40 || x > 471) && (y < 40 || y > 471);
            p.rgba.insert(p.rgba.end(),
                          {static_cast<unsigned char>(x / 2), static_cast<unsigned char>(y / 2),
                           static_cast<unsigned char>((x ^ y) & 0xFF),
                           static_cast<unsigned char>(corner ? 0 : 255)});
        }
    }
    return p;
}

void append(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<unsigned char>*>(context);
    out->insert(out->end(), static_cast<unsigned char*>(data),
                static_cast<unsigned char*>(data) + size);
}

void write_plain(const fs::path& path, const std::vector<unsigned char>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f != nullptr) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

/// The same files as the icon set, by the shortest route.
void bare_loop(const engine::picture& source, const fs::path& out) {
    std::vector<unsigned char> resized, png;
    for (const auto& icon : Core::IconSet::AndroidIcons()) {
        fs::create_directories(out / icon.folder);
        resized.resize(std::size_t(icon.pixels) * icon.pixels * 4);
        stbir_resize_uint8_srgb(source.rgba.data(), 512, 512, 512 * 4, resized.data(), icon.pixels,
                                icon.pixels, icon.pixels * 4, 4, 3, 0);
        png.clear();
        stbi_write_png_to_func(append, &png, icon.pixels, icon.pixels, 4, resized.data(),
                               icon.pixels * 4);
        write_plain(out / icon.folder / "ic_launcher.png", png);
    }
    png.clear();
    stbi_write_png_to_func(append, &png, 512, 512, 4, source.rgba.data(), 512 * 4);
    write_plain(out / "playstore-icon.png", png);
    const std::vector<unsigned char> flat = Core::IconSet::Flatten(source, engine::white);
    std::set<int> sides;
    for (const auto& icon : Core::IconSet::IosIcons()) {
        sides.insert(icon.pixels);
    }
    fs::create_directories(out / "AppIcon.appiconset");
    for (int side : sides) {
        resized.resize(std::size_t(side) * side * 3);
        stbir_resize_uint8_srgb(flat.data(), 512, 512, 512 * 3, resized.data(), side, side,
                                side * 3, 3, STBIR_ALPHA_CHANNEL_NONE, 0);
        png.clear();
        stbi_write_png_to_func(append, &png, side, side, 3, resized.data(), side * 3);
        write_plain(out / "AppIcon.appiconset" / Core::IconSet::IosFileName(side), png);
    }
}

void capture_figure() {
    engine::set_log_to_stderr(false);
    engine::set_data_path(MEMORY_SOURCE_ASSETS);
    scenes::register_all();
    engine::testing::harness h(512, 512);
    h.load("GameIcon");
    h.step(3);
    const auto* editor = h.find("icon_canvas")->get_component<MBGameIconEditor>();
    const engine::color key = editor->Mask->get_color();
    std::vector<double> whole, read_and_key;
    for (int r = 0; r < rounds * 4; ++r) {
        whole.push_back(time_ms([&] {
            engine::picture icon = MBGameIconEditor::icon_from_frame(h.capture());
            MBGameIconEditor::key_out(icon, key);
            benchmark::DoNotOptimize(icon.rgba.data());
        }));
        read_and_key.push_back(time_ms([&] {
            engine::picture icon = MBGameIconEditor::icon_from_frame(h.backend().read_frame());
            MBGameIconEditor::key_out(icon, key);
            benchmark::DoNotOptimize(icon.rgba.data());
        }));
    }
    const figure w = summarise(whole), k = summarise(read_and_key);
    print("capture: draw + read + key, 512 x 512", w);
    print("capture: read + key of the drawn frame", k);
    std::printf("  target: within one frame (16.7 ms): %s\n", w.median <= 16.7 ? "met" : "MISSED");
}

void icon_set_figure() {
    engine::testing::temp_folder folder("icons_bench");
    const engine::picture source = source_icon();
    std::vector<double> set_ms, bare_ms;
    for (int r = 0; r < rounds; ++r) {
        std::string error;
        set_ms.push_back(time_ms([&] {
            if (!Core::IconSet::Write(source, folder / "set", engine::white, error)) {
                std::fprintf(stderr, "icon set failed: %s\n", error.c_str());
            }
        }));
        const fs::path bare = folder / ("bare" + std::to_string(r));
        bare_ms.push_back(time_ms([&] { bare_loop(source, bare); }));
    }
    const figure s = summarise(set_ms), b = summarise(bare_ms);
    print("icon set: IconSet::Write from 512", s);
    print("icon set: bare stb loop, same files", b);
    const double ratio = s.median / b.median;
    std::printf("  ratio %.2f x, target <= 1.2: %s\n", ratio, ratio <= 1.2 ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    capture_figure();
    icon_set_figure();
    return 0;
}
