// The icon tools against their targets, contenders alternating round by round in one run:
//   the preview's capture of its 512 × 512 frame: drawing it, reading it back and keying out
//     the mask colour (target: within one 60 fps frame, 16.7 ms)
//   the whole store icon set from a 512 source (`IconSet::Write`: the Play icon, 13 iOS sizes
//     flattened with Contents.json, at 5 densities the legacy square and round launcher icons
//     and the adaptive icon's three layers, its two descriptions, 8 desktop sizes; 47 PNGs,
//     staged and exchanged with the last set)  vs  a bare loop writing the same files, the
//     order of the two swapped each round  (target <= 1.2)
// The bare loop is the fair floor: what a competent programmer writes for exactly these files
// with the same libraries by the shortest route. Every resize is stb_image_resize's, in sRGB
// and, where there is alpha, alpha-weighted as the set's; every PNG is stb_image_write's at its
// default level with the same constant sRGB chunk put after the header, so the ratio measures no
// encoder. The flatten, circle cut (the same 4 × 4 points a pixel), safe-zone copy and white shape
// are its own straight loops, a few lines each: calling the set's helpers would time the set
// against itself. It takes every shortcut a 512 picture over one colour allows: the 512 sizes are
// the source, both legacy shapes of a density come from one resize, the iOS sizes resize the
// flattened RGB, the one-colour background layers are filled. Then plain fopen/fwrite, no
// checks, no staging, no renames. Before the rounds a check makes sure both folders hold the
// same paths, each PNG of the same width, height and colour type (on this source the PNGs come
// out byte for byte the same), so the ratio is what the set's safety and bookkeeping cost.
// Each prints the median of its rounds with the range, and the ratio of the medians.

#include <benchmark/benchmark.h>
#include <stb_image_resize.h>
#include <stb_image_write.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bench/engine/rounds.hpp"
#include "engine/core/log.hpp"
#include "engine/platform/app_services.hpp"
#include "engine/testing/harness.hpp"
#include "engine/testing/temp_folder.hpp"
#include "reskin/authoring/MBGameIconEditor.hpp"
#include "reskin/store/icon_set.hpp"
#include "scenes/registry.hpp"

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

constexpr int rounds = 15;

using figure = bench::summary;
using bench::summarise;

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

void write_text(const fs::path& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

/// Encodes with stb_image_write and writes the file with the constant sRGB chunk after the
/// header, as the set's files carry it.
void write_png(const fs::path& path, const unsigned char* pixels, int side, int channels) {
    static constexpr unsigned char srgb_chunk[13] = {0,   0, 0,    1,    's',  'R', 'G',
                                                     'B', 0, 0xAE, 0xCE, 0x1C, 0xE9};
    static std::vector<unsigned char> png;
    png.clear();
    stbi_write_png_to_func(append, &png, side, side, channels, pixels, side * channels);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(png.data(), 1, 33, f);
    std::fwrite(srgb_chunk, 1, sizeof srgb_chunk, f);
    std::fwrite(png.data() + 33, 1, png.size() - 33, f);
    std::fclose(f);
}

std::vector<unsigned char> resize(const unsigned char* pixels, int side, int channels) {
    std::vector<unsigned char> out(std::size_t(side) * side * channels);
    stbir_resize_uint8_srgb(pixels, 512, 512, 512 * channels, out.data(), side, side,
                            side * channels, channels, channels == 4 ? 3 : STBIR_ALPHA_CHANNEL_NONE,
                            0);
    return out;
}

/// Makes transparent what lies outside the inscribed circle, each pixel judged at 4 × 4 points
/// (in half-subsample units, so the test is exact in integers).
void cut_circle(std::vector<unsigned char>& rgba, int side) {
    const long centre = 4L * side, radius2 = centre * centre;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            int covered = 0;
            for (int sy = 0; sy < 4; ++sy) {
                for (int sx = 0; sx < 4; ++sx) {
                    const long dx = 8L * x + 2 * sx + 1 - centre, dy = 8L * y + 2 * sy + 1 - centre;
                    covered += dx * dx + dy * dy <= radius2 ? 1 : 0;
                }
            }
            unsigned char& alpha = rgba[(std::size_t(y) * side + x) * 4 + 3];
            alpha = static_cast<unsigned char>((alpha * covered + 8) / 16);
        }
    }
}

/// The same files as the icon set of a 512 source over `under` (opaque RGB), by the shortest
/// route.
void bare_loop(const engine::picture& source, const unsigned char under[3], const fs::path& out) {
    fs::create_directories(out);
    // The source over the background, once as RGB for the iOS sizes, once as opaque RGBA.
    std::vector<unsigned char> flat(512 * 512 * 3), flat_rgba(512 * 512 * 4);
    for (std::size_t p = 0; p < 512 * 512; ++p) {
        const int a = source.rgba[p * 4 + 3];
        for (int c = 0; c < 3; ++c) {
            flat[p * 3 + c] = flat_rgba[p * 4 + c] = static_cast<unsigned char>(
                (source.rgba[p * 4 + c] * a + under[c] * (255 - a) + 127) / 255);
        }
        flat_rgba[p * 4 + 3] = 255;
    }
    write_png(out / "playstore-icon.png", flat_rgba.data(), 512, 4);

    fs::create_directories(out / "AppIcon.appiconset");
    std::set<int> sides;
    std::string contents = "{\n  \"images\": [";
    for (const auto& icon : Core::IconSet::IosIcons()) {
        sides.insert(icon.pixels);
        contents += std::string(contents.back() == '[' ? "\n" : ",\n") + "    {\"size\": \"" +
                    icon.size + "\", \"idiom\": \"" + icon.idiom + "\", \"filename\": \"Icon-" +
                    std::to_string(icon.pixels) + ".png\", \"scale\": \"" + icon.scale + "\"}";
    }
    contents += "\n  ],\n  \"info\": {\"version\": 1, \"author\": \"reskin-tool\"}\n}\n";
    for (int side : sides) {
        write_png(out / "AppIcon.appiconset" / ("Icon-" + std::to_string(side) + ".png"),
                  resize(flat.data(), side, 3).data(), side, 3);
    }
    write_text(out / "AppIcon.appiconset" / "Contents.json", contents);

    // Each density: the legacy square and round icons from one resize, then the adaptive
    // layers: the background's one colour, the picture in the safe zone, its shape in white.
    for (const auto& icon : Core::IconSet::AndroidIcons()) {
        const fs::path folder = out / icon.folder;
        fs::create_directories(folder);
        std::vector<unsigned char> legacy = resize(source.rgba.data(), icon.pixels, 4);
        write_png(folder / "ic_launcher.png", legacy.data(), icon.pixels, 4);
        cut_circle(legacy, icon.pixels);
        write_png(folder / "ic_launcher_round.png", legacy.data(), icon.pixels, 4);

        const int side = icon.pixels * 108 / 48, safe = (side * 72 + 54) / 108;
        const int at = (side - safe) / 2;
        std::vector<unsigned char> layer(std::size_t(side) * side * 4, 0);
        for (std::size_t p = 0; p < std::size_t(side) * side; ++p) {
            std::copy_n(under, 3, &layer[p * 3]);
        }
        write_png(folder / "ic_launcher_background.png", layer.data(), side, 3);
        std::fill(layer.begin(), layer.end(), 0);
        const std::vector<unsigned char> inner = resize(source.rgba.data(), safe, 4);
        for (int y = 0; y < safe; ++y) {
            std::copy_n(&inner[std::size_t(y) * safe * 4], safe * 4,
                        &layer[(std::size_t(at + y) * side + at) * 4]);
        }
        write_png(folder / "ic_launcher_foreground.png", layer.data(), side, 4);
        for (std::size_t i = 0; i < layer.size(); i += 4) {
            layer[i] = layer[i + 1] = layer[i + 2] = layer[i + 3] == 0 ? 0 : 255;
        }
        write_png(folder / "ic_launcher_monochrome.png", layer.data(), side, 4);
    }
    fs::create_directories(out / "mipmap-anydpi-v26");
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<adaptive-icon xmlns:android=\"http://schemas.android.com/apk/res/android\">\n"
        "    <background android:drawable=\"@mipmap/ic_launcher_background\"/>\n"
        "    <foreground android:drawable=\"@mipmap/ic_launcher_foreground\"/>\n"
        "    <monochrome android:drawable=\"@mipmap/ic_launcher_monochrome\"/>\n"
        "</adaptive-icon>\n";
    write_text(out / "mipmap-anydpi-v26" / "ic_launcher.xml", xml);
    write_text(out / "mipmap-anydpi-v26" / "ic_launcher_round.xml", xml);

    for (int side : Core::IconSet::DesktopSizes()) {
        const fs::path folder =
            out / "hicolor" / (std::to_string(side) + "x" + std::to_string(side)) / "apps";
        fs::create_directories(folder);
        write_png(folder / "memory-game.png",
                  side == 512 ? source.rgba.data() : resize(source.rgba.data(), side, 4).data(),
                  side, 4);
    }
}

/// Each file under `root` by its path relative to it: a PNG as its width, height and colour
/// type from its header, any other file as "file".
std::map<std::string, std::string> listing(const fs::path& root) {
    std::map<std::string, std::string> files;
    std::error_code code;
    for (fs::recursive_directory_iterator it(root, code), end; !code && it != end;
         it.increment(code)) {
        const fs::directory_entry& entry = *it;
        if (!entry.is_regular_file(code)) {
            continue;
        }
        std::string shape = "file";
        if (entry.path().extension() == ".png") {
            unsigned char header[26] = {};
            std::FILE* f = std::fopen(entry.path().c_str(), "rb");
            const std::size_t got = f != nullptr ? std::fread(header, 1, sizeof header, f) : 0;
            if (f != nullptr) {
                std::fclose(f);
            }
            const auto be32 = [&](int at) {
                return (unsigned(header[at]) << 24) | (header[at + 1] << 16) |
                       (header[at + 2] << 8) | header[at + 3];
            };
            shape = got == sizeof header
                        ? std::to_string(be32(16)) + "x" + std::to_string(be32(20)) + " type " +
                              std::to_string(header[25])
                        : "short";
        }
        files[fs::relative(entry.path(), root).string()] = shape;
    }
    return files;
}

/// Whether the two folders hold the same files, PNGs of the same shapes; prints what differs.
bool same_files(const fs::path& set, const fs::path& bare) {
    const auto a = listing(set), b = listing(bare);
    bool same = true;
    for (const auto& [name, shape] : a) {
        const auto other = b.find(name);
        if (other == b.end() || (shape != "file" && other->second != shape)) {
            std::fprintf(stderr, "bare loop differs: %s is %s in the set, %s in the loop\n",
                         name.c_str(), shape.c_str(),
                         other == b.end() ? "missing" : other->second.c_str());
            same = false;
        }
    }
    for (const auto& [name, shape] : b) {
        if (a.count(name) == 0) {
            std::fprintf(stderr, "bare loop writes %s, which the set does not\n", name.c_str());
            same = false;
        }
    }
    return same;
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

bool icon_set_figure() {
    engine::testing::temp_folder folder("icons_bench");
    const engine::picture source = source_icon();
    const engine::color background = engine::white;
    const unsigned char under[3] = {static_cast<unsigned char>(std::lround(background.r * 255)),
                                    static_cast<unsigned char>(std::lround(background.g * 255)),
                                    static_cast<unsigned char>(std::lround(background.b * 255))};
    const auto set = [&] {
        if (const auto written = Core::IconSet::Write(source, folder / "set", background);
            !written) {
            std::fprintf(stderr, "icon set failed: %s\n", written.error().c_str());
            return false;
        }
        return true;
    };
    // One run of each first: the floor counts only if it writes what the set writes.
    bare_loop(source, under, folder / "bare");
    if (!set() || !same_files(folder / "set", folder / "bare")) {
        return false;
    }
    std::vector<double> set_ms, bare_ms;
    for (int r = 0; r < rounds; ++r) {
        // The loop into a fresh folder each round, the set over its last; who goes first
        // alternates.
        const fs::path bare = folder / ("bare" + std::to_string(r));
        if (r % 2 == 0) {
            set_ms.push_back(time_ms(set));
            bare_ms.push_back(time_ms([&] { bare_loop(source, under, bare); }));
        } else {
            bare_ms.push_back(time_ms([&] { bare_loop(source, under, bare); }));
            set_ms.push_back(time_ms(set));
        }
    }
    const figure s = summarise(set_ms), b = summarise(bare_ms);
    print("icon set: IconSet::Write from 512", s);
    print("icon set: bare stb loop, same files", b);
    const double ratio = s.median / b.median;
    std::printf("  ratio %.2f x, target <= 1.2: %s\n", ratio, ratio <= 1.2 ? "met" : "MISSED");
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    capture_figure();
    return icon_set_figure() ? 0 : 1;
}
