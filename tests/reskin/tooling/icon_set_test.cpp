// The launcher and store icon set made from a studio's picture: its sizes, its alpha rules, its
// filter, its refusals and its all-or-nothing replacement of the previous set.

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/formats/picture.hpp"
#include "engine/io/child_process.hpp"
#include "engine/io/file_io.hpp"
#include "engine/testing/temp_folder.hpp"
#include "reskin/store/icon_layers.hpp"
#include "reskin/store/icon_set.hpp"
#include "reskin/store/image_work_folders.hpp"

namespace {

namespace fs = std::filesystem;
using Core::IconLayers;
using Core::IconSet;

/// A 512 source: opaque red on the left half, fully transparent on the right.
engine::picture half_clear(int side = 512) {
    engine::picture p{side, side, {}};
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            // The right half is transparent black, so a flattening step that merely dropped the
            // alpha would leave it black and not in the background colour.
            const bool left = x < side / 2;
            p.rgba.insert(p.rgba.end(), {static_cast<unsigned char>(left ? 255 : 0), 0, 0,
                                         static_cast<unsigned char>(left ? 255 : 0)});
        }
    }
    return p;
}

// An ASSERT in a helper leaves only the helper, not the test that called it. The parent folder is
// created on demand, so a test may name one that does not exist yet.
void write_png(const fs::path& path, const engine::picture& p) {
    std::vector<unsigned char> bytes;
    std::string error;
    ASSERT_TRUE(engine::encode_png(p, bytes, error)) << error;
    fs::create_directories(path.parent_path());
    ASSERT_TRUE(engine::write_file_bytes(path, bytes, error)) << error;
}

/// The PNG's width, height and colour type, from its header.
struct png_header {
    // The colour type starts at -1 because 0 is a real PNG colour type.
    int width = 0, height = 0, colour_type = -1;
};
// Reads the raw bytes, because a decoded picture has four channels either way and can't show
// whether the file stores alpha. After the 8-byte signature and the 8 bytes that open the IHDR
// chunk, the width is at 16, the height at 20 and the colour type at 25, so 26 bytes are enough.
png_header header_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> b(26);
    in.read(reinterpret_cast<char*>(b.data()), 26);
    auto be = [&](int at) { return b[at] << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3]; };
    return {be(16), be(20), b[25]};
}

engine::picture decode(const fs::path& path) {
    std::string error;
    auto bytes = engine::read_file_bytes(path, error);
    auto p = bytes ? engine::decode_picture(*bytes, error) : std::nullopt;
    // The function returns a value, so it can't use ASSERT: a failed decode is recorded and an
    // empty picture is returned.
    EXPECT_TRUE(p) << path << ": " << error;
    return p ? *p : engine::picture{};
}

class icon_set : public ::testing::Test {
  protected:
    engine::testing::temp_folder folder{"icon_set"};
    // Must stay below folder, since members are initialised in the order they are declared and
    // this one is built from it.
    fs::path out = folder / "icons";
};

TEST_F(icon_set, writes_every_file_at_its_size_colour_type_and_opacity) {
    const auto written = IconSet::Write(half_clear(), out, engine::white);
    ASSERT_TRUE(written) << written.error();
    struct expected_file {
        std::string path;
        int side;
        int colour_type;  // 6: RGBA, 2: RGB without alpha
        bool opaque;      // every pixel's alpha 255
    };
    std::vector<expected_file> expected = {{"playstore-icon.png", 512, 6, true}};
    for (int side : {20, 29, 40, 58, 60, 76, 80, 87, 120, 152, 167, 180, 1024}) {
        expected.push_back(
            {"AppIcon.appiconset/Icon-" + std::to_string(side) + ".png", side, 2, true});
    }
    for (const IconSet::AndroidIcon& icon : IconSet::AndroidIcons()) {
        const int layer = IconSet::LayerPixels(icon);
        const std::vector<expected_file> folder = {
            {icon.folder + "/ic_launcher.png", icon.pixels, 6, false},
            {icon.folder + "/ic_launcher_round.png", icon.pixels, 6, false},
            {icon.folder + "/ic_launcher_background.png", layer, 2, true},
            {icon.folder + "/ic_launcher_foreground.png", layer, 6, false},
            {icon.folder + "/ic_launcher_monochrome.png", layer, 6, false}};
        expected.insert(expected.end(), folder.begin(), folder.end());
    }
    for (int side : {16, 24, 32, 48, 64, 128, 256, 512}) {
        expected.push_back({IconSet::DesktopFile(side), side, 6, false});
    }
    for (const expected_file& f : expected) {
        SCOPED_TRACE(f.path);
        const png_header h = header_of(out / f.path);
        EXPECT_EQ(h.width, f.side);
        EXPECT_EQ(h.height, f.side);
        EXPECT_EQ(h.colour_type, f.colour_type);
        const engine::picture p = decode(out / f.path);
        bool all_opaque = true;
        for (std::size_t i = 3; i < p.rgba.size(); i += 4) {
            all_opaque = all_opaque && p.rgba[i] == 255;
        }
        EXPECT_EQ(all_opaque, f.opaque);
    }
    // And Contents.json and the two adaptive icon descriptions.
    EXPECT_EQ(written->size(), expected.size() + 3);
    // The transparent half stays transparent on Android and turns white where a store wants
    // the icon opaque.
    EXPECT_EQ(decode(out / "mipmap-xxxhdpi/ic_launcher.png").rgba[(10 * 192 + 180) * 4 + 3], 0);
    for (const char* file : {"AppIcon.appiconset/Icon-1024.png", "playstore-icon.png"}) {
        const engine::picture opaque = decode(out / file);
        const int w = opaque.width;
        const std::size_t right = (10 * w + w - 20) * 4, left = (10 * w + 20) * 4;
        EXPECT_EQ(opaque.rgba[right], 255) << file;
        EXPECT_EQ(opaque.rgba[right + 1], 255) << file;
        EXPECT_EQ(opaque.rgba[left + 1], 0) << file;
    }
}

TEST_F(icon_set, the_mipmap_folders_compile_with_androids_aapt2) {
    fs::path aapt2;
    std::istringstream path(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "");
    for (std::string folder; aapt2.empty() && std::getline(path, folder, ':');) {
        if (!folder.empty() && ::access((fs::path(folder) / "aapt2").c_str(), X_OK) == 0) {
            aapt2 = fs::path(folder) / "aapt2";
        }
    }
    if (aapt2.empty()) {
        GTEST_SKIP() << "aapt2 is not installed (Debian's package aapt)";
    }
    {
        const auto written = IconSet::Write(half_clear(), out, engine::white);
        ASSERT_TRUE(written) << written.error();
    }
    // aapt2 compiles a resource folder: the set's mipmap folders, the adaptive icons' included.
    const fs::path res = folder / "res";
    fs::create_directories(res);
    int folders = 0;
    for (const auto& entry : fs::directory_iterator(out)) {
        if (entry.path().filename().string().rfind("mipmap-", 0) == 0) {
            fs::copy(entry.path(), res / entry.path().filename(), fs::copy_options::recursive);
            ++folders;
        }
    }
    EXPECT_EQ(folders, 6);
    const fs::path compiled = folder / "compiled.zip";
    const engine::program_result run = engine::run_program(
        aapt2, {aapt2.string(), "compile", "--dir", res.string(), "-o", compiled.string()},
        folder.path());
    ASSERT_EQ(run.start_error, "");
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_TRUE(fs::is_regular_file(compiled));

    // A description that does not parse is what the compile is there to catch.
    std::ofstream(res / "mipmap-anydpi-v26/ic_launcher.xml") << "<adaptive-icon><background";
    EXPECT_NE(
        engine::run_program(
            aapt2, {aapt2.string(), "compile", "--dir", res.string(), "-o", compiled.string()},
            folder.path())
            .status,
        0);
}

TEST_F(icon_set, contents_json_lists_each_idiom_and_scale_with_a_file_that_is_there) {
    {
        const auto written = IconSet::Write(half_clear(), out, engine::white);
        ASSERT_TRUE(written) << written.error();
    }
    std::ifstream in(out / "AppIcon.appiconset/Contents.json");
    const nlohmann::json contents = nlohmann::json::parse(in);
    std::set<std::string> entries;
    for (const auto& image : contents["images"]) {
        const std::string file = image["filename"];
        const double points = std::stod(image["size"].get<std::string>());
        const int scale = image["scale"].get<std::string>()[0] - '0';
        EXPECT_EQ(header_of(out / "AppIcon.appiconset" / file).width,
                  static_cast<int>(points * scale))
            << file;
        entries.insert(image["idiom"].get<std::string>() + " " + image["size"].get<std::string>() +
                       " " + image["scale"].get<std::string>());
    }
    EXPECT_EQ(entries.size(), 18u);
    EXPECT_TRUE(entries.count("ios-marketing 1024x1024 1x"));
    EXPECT_TRUE(entries.count("ipad 83.5x83.5 2x"));
    EXPECT_TRUE(entries.count("iphone 60x60 3x"));
    EXPECT_EQ(contents["info"]["version"], 1);
}

TEST_F(icon_set, flattens_over_the_background_colour_given) {
    {
        const auto written = IconSet::Write(half_clear(), out, {0.0f, 0.0f, 1.0f, 1.0f});
        ASSERT_TRUE(written) << written.error();
    }
    const engine::picture small = decode(out / "AppIcon.appiconset/Icon-40.png");
    const std::size_t right = (20 * 40 + 36) * 4;
    EXPECT_EQ(small.rgba[right], 0);
    EXPECT_EQ(small.rgba[right + 2], 255);
}

TEST_F(icon_set, downscales_with_a_filter_that_averages_not_with_nearest_neighbour) {
    // One-pixel black and white columns: any pick of source pixels is black or white, a real
    // filter gives grey.
    engine::picture stripes{512, 512, {}};
    for (int y = 0; y < 512; ++y) {
        for (int x = 0; x < 512; ++x) {
            const unsigned char v = x % 2 == 0 ? 0 : 255;
            stripes.rgba.insert(stripes.rgba.end(), {v, v, v, 255});
        }
    }
    const engine::picture small = IconLayers::Resize(stripes, 48);
    for (int x : {5, 17, 30, 41}) {
        const int v = small.rgba[(24 * 48 + x) * 4];
        EXPECT_GT(v, 100) << x;
        EXPECT_LT(v, 230) << x;
    }
}

TEST_F(icon_set, refuses_a_source_that_is_not_a_square_of_at_least_512) {
    struct source_case {
        const char* name;
        int width, height;
    };
    const source_case table[] = {
        {"too small", 256, 256}, {"not square", 512, 600}, {"wide", 1024, 512}};
    for (const source_case& c : table) {
        SCOPED_TRACE(c.name);
        const fs::path path = folder / (std::string(c.name) + ".png");
        write_png(path, engine::picture{
                            c.width, c.height,
                            std::vector<unsigned char>(std::size_t(c.width) * c.height * 4, 128)});
        const auto refused = IconSet::ReadSource(path);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(),
                  "the icon " + path.string() + " is " + std::to_string(c.width) + "x" +
                      std::to_string(c.height) +
                      ": it must be a square picture of at least 512x512 (and at most "
                      "8192x8192)");
    }
    std::ofstream(folder / "text.png") << "no picture";
    const auto text = IconSet::ReadSource(folder / "text.png");
    ASSERT_FALSE(text);
    EXPECT_NE(text.error().find("is not a PNG or JPEG picture"), std::string::npos) << text.error();
    const auto missing = IconSet::ReadSource(folder / "missing.png");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("can't read the icon"), std::string::npos) << missing.error();

    write_png(folder / "big.png", half_clear(1024));
    const auto big = IconSet::ReadSource(folder / "big.png");
    EXPECT_TRUE(big) << big.error();
}

TEST_F(icon_set, a_failed_run_leaves_the_previous_set_whole_and_other_files_alone) {
    {
        const auto written = IconSet::Write(half_clear(), out, engine::white);
        ASSERT_TRUE(written) << written.error();
    }
    const std::string before = std::to_string(fs::file_size(out / "mipmap-mdpi/ic_launcher.png"));
    std::ofstream(out / "notes.txt") << "the designer's";
    // A file where the set puts a folder: the run fails after the first entries are in place.
    fs::remove_all(out / "mipmap-xhdpi");
    std::ofstream(out / "mipmap-xhdpi") << "in the way";

    engine::picture other = half_clear();
    std::fill(other.rgba.begin(), other.rgba.end(), 77);
    const auto refused = IconSet::Write(other, out, engine::white);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("mipmap-xhdpi"), std::string::npos) << refused.error();
    EXPECT_EQ(std::to_string(fs::file_size(out / "mipmap-mdpi/ic_launcher.png")), before);
    EXPECT_EQ(decode(out / "mipmap-hdpi/ic_launcher.png").rgba[3], 255) << "the old picture";
    EXPECT_TRUE(fs::is_regular_file(out / "notes.txt"));
    for (const auto& entry : fs::directory_iterator(out)) {
        EXPECT_NE(entry.path().filename().string().rfind(".icon-set-", 0), 0u)
            << "a staging folder was left: " << entry.path();
    }

    // Once the way is clear, a new run replaces the whole set and keeps the other files.
    fs::remove(out / "mipmap-xhdpi");
    {
        const auto written = IconSet::Write(other, out, engine::white);
        ASSERT_TRUE(written) << written.error();
    }
    EXPECT_EQ(decode(out / "mipmap-hdpi/ic_launcher.png").rgba[3], 77);
    EXPECT_TRUE(fs::is_regular_file(out / "notes.txt"));
}

/// The folder a run made (and locked) in `parent` before it was killed, in a child process that
/// ends without removing it.
fs::path left_by_a_killed_run(const fs::path& parent, const std::string& prefix) {
    int names[2];
    if (::pipe(names) != 0) {
        return {};
    }
    const pid_t child = ::fork();
    if (child == 0) {
        auto* folder = new Core::LockedWorkFolder(parent, prefix);
        const std::string path = folder->Path().string();
        const bool told =
            ::write(names[1], path.data(), path.size()) == static_cast<ssize_t>(path.size());
        ::_exit(told ? 0 : 1);
    }
    ::close(names[1]);
    std::string path;
    char buffer[256];
    for (ssize_t got = 0; (got = ::read(names[0], buffer, sizeof buffer)) > 0;) {
        path.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(names[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return path;
}

TEST_F(icon_set, a_set_sweeps_the_staging_folders_killed_runs_left_and_spares_the_rest) {
    fs::create_directories(out);
    const fs::path killed = left_by_a_killed_run(out, ".icon-set-");
    ASSERT_TRUE(fs::is_directory(killed));
    std::ofstream(killed / "ic_launcher.png") << "half a set";
    // Made before this kind of folder was locked, long ago; and one a run has just made and
    // not locked yet.
    const fs::path old_unlocked = out / ".icon-set-aaaaaa";
    const fs::path new_unlocked = out / ".icon-set-bbbbbb";
    fs::create_directories(old_unlocked);
    fs::create_directories(new_unlocked);
    fs::last_write_time(old_unlocked, fs::file_time_type::clock::now() - std::chrono::minutes(5));
    // A live run's, a link to a folder of the designer's, and a name of another length.
    const Core::LockedWorkFolder live(out, ".icon-set-");
    ASSERT_FALSE(live.Path().empty()) << live.Error();
    const fs::path theirs = folder / "theirs";
    fs::create_directories(theirs);
    std::ofstream(theirs / "keep.txt") << "mine";
    fs::create_directory_symlink(theirs, out / ".icon-set-cccccc");
    fs::create_directories(out / ".icon-set-longer-name");

    {
        const auto written = IconSet::Write(half_clear(), out, engine::white);
        ASSERT_TRUE(written) << written.error();
    }
    EXPECT_FALSE(fs::exists(killed));
    EXPECT_FALSE(fs::exists(old_unlocked));
    EXPECT_TRUE(fs::is_directory(new_unlocked));
    EXPECT_TRUE(fs::is_directory(live.Path()));
    EXPECT_TRUE(fs::is_symlink(out / ".icon-set-cccccc"));
    EXPECT_TRUE(fs::is_regular_file(theirs / "keep.txt"));
    EXPECT_TRUE(fs::is_directory(out / ".icon-set-longer-name"));
}

TEST_F(icon_set, the_default_background_is_the_icon_props_top_left_colour) {
    const fs::path icons = folder / "reskin_icons";
    fs::create_directories(icons);
    // Without a props.json in the folder there is no colour, and the caller gets an empty result.
    EXPECT_FALSE(IconSet::IconPropsBackground(icons));
    // TopLeftColor stands second on purpose, so taking the first entry would give green and fail.
    std::ofstream(icons / "props.json")
        << R"({"string_props": [{"prop_name": "RightLeftColor", "value": "#00FF00FF"},
                                {"prop_name": "TopLeftColor", "value": "#3A7BD5FF"}]})";
    const auto colour = IconSet::IconPropsBackground(icons);
    ASSERT_TRUE(colour);
    // The two hex digits are scaled to the range 0 to 1: 0x3A is 58, and 58 / 255 is about 0.227.
    EXPECT_FLOAT_EQ(colour->r, 0x3A / 255.0f);
    EXPECT_FLOAT_EQ(colour->b, 0xD5 / 255.0f);
}

TEST_F(icon_set, the_newest_png_of_a_folder_is_the_default_source) {
    const fs::path icons = folder / "pick";
    // The folder does not exist yet, and that must give an empty result.
    EXPECT_FALSE(IconSet::NewestPng(icons));
    write_png(icons / "old.png", half_clear(8));
    write_png(icons / "new.PNG", half_clear(8));
    std::ofstream(icons / "newest.txt") << "not a png";
    const auto now = fs::file_time_type::clock::now();
    // The times are set by hand because files written moments apart may get equal stamps.
    // newest.txt keeps the current time and is the newest of all, so it is passed over for its
    // extension, while .PNG in capitals still counts.
    fs::last_write_time(icons / "old.png", now - std::chrono::hours(2));
    fs::last_write_time(icons / "new.PNG", now - std::chrono::hours(1));
    EXPECT_EQ(IconSet::NewestPng(icons), icons / "new.PNG");
}

}  // namespace
