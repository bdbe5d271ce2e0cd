// `reskin-tool icons` as a build job runs it, from a fresh folder: the icon scene drawn by the
// game from the reskin's icon package into every store's set, a studio's own picture, and the
// refusals.

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/formats/picture.hpp"
#include "engine/formats/zip_archive.hpp"
#include "engine/io/file_io.hpp"
#include "engine/testing/program_runner.hpp"

namespace {

namespace fs = std::filesystem;

// reskin-tool is built beside memory-game.
const std::string tool = (fs::path(MEMORY_GAME_EXE).parent_path() / "reskin-tool").string();

// Plain ints, which go straight to snprintf's %02X and into the comparisons with pixel bytes.
struct rgb {
    int r, g, b;
};
// The package's quarters: top left, top right, bottom right, bottom left.
const rgb quarter_colours[4] = {{224, 32, 32}, {32, 192, 64}, {32, 64, 224}, {240, 208, 32}};
// Goes by the same index as quarter_colours, so entry 1 is the top right quarter. The spellings
// here and in the file names below are the keys the packages are written with.
const char* const quarter_props[4] = {"TopLeftColor", "RightLeftColor", "BottomRightColor",
                                      "BottomLeftColor"};
const char* const quarter_pictures[4] = {"TopLeftdSprite.png", "TopRightSprite.png",
                                         "BottomRightSprite.png", "BottomLeftSprite.png"};
// From the smallest to the largest; the size check pairs this list by index with its launcher
// sizes 48 to 192.
const char* const densities[] = {"mipmap-mdpi", "mipmap-hdpi", "mipmap-xhdpi", "mipmap-xxhdpi",
                                 "mipmap-xxxhdpi"};

// Reads a file and decodes it. If the reading fails, the decoding is skipped, so the message
// carries the first error. The failure is recorded with EXPECT, since the function returns a
// value, and an empty picture is returned.
engine::picture decode(const fs::path& path) {
    std::string error;
    auto bytes = engine::read_file_bytes(path, error);
    auto p = bytes ? engine::decode_picture(*bytes, error) : std::nullopt;
    EXPECT_TRUE(p) << path << ": " << error;
    return p ? *p : engine::picture{};
}

/// The PNG's colour type, from its header.
int colour_type_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> b(26);
    in.read(b.data(), 26);
    // A PNG starts with 8 signature bytes, then the header chunk's length (4), name (4), width
    // (4), height (4) and bit depth (1). That makes 25 bytes, so the colour type is byte 25. It is
    // read from the file because a decoded picture holds four channels whatever the file had.
    return static_cast<unsigned char>(b[25]);
}

std::vector<unsigned char> png_of(const engine::picture& p) {
    std::vector<unsigned char> bytes;
    std::string error;
    EXPECT_TRUE(engine::encode_png(p, bytes, error)) << error;
    return bytes;
}

/// A quarter's picture: an opaque dark disc on transparency, `side` pixels a side.
engine::picture disc(int side) {
    engine::picture p{side, side, {}};
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            // Measures from the pixel's centre, hence the 0.5. For side 300 the middle is 150 and
            // the radius 135: pixel (150, 150) is 0.7 away and inside, while the corner (0, 0) is
            // about 211 away and outside.
            const double dx = x + 0.5 - side / 2.0, dy = y + 0.5 - side / 2.0;
            const bool in = std::sqrt(dx * dx + dy * dy) < side * 0.45;
            p.rgba.insert(p.rgba.end(), {48, 48, 48, static_cast<unsigned char>(in ? 255 : 0)});
        }
    }
    return p;
}

// Writes an icon package whose four quarters share one picture and differ in colour alone.
// `picture_side` is a parameter so that a test can also make a package of the wrong size.
void write_package(const fs::path& path, int picture_side) {
    engine::zip_writer zip;
    std::string error;
    ASSERT_TRUE(zip.open(path, error)) << error;
    const std::vector<unsigned char> picture = png_of(disc(picture_side));
    std::string props = R"({"string_props": [)";
    for (int q = 0; q < 4; ++q) {
        ASSERT_TRUE(zip.add_bytes(std::string("Assets/GameIcon/Pics/") + quarter_pictures[q],
                                  picture, error))
            << error;
        // "#E02020FF", the first quarter's colour, takes 9 characters and the closing zero, so 16
        // are enough.
        char colour[16];
        std::snprintf(colour, sizeof colour, "#%02X%02X%02XFF", quarter_colours[q].r,
                      quarter_colours[q].g, quarter_colours[q].b);
        // Objects after the first get a comma before them, which keeps the list valid JSON.
        props += std::string(q ? ", " : "") + R"({"prop_name": ")" + quarter_props[q] +
                 R"(", "value": ")" + colour + R"("})";
    }
    props += "]}";
    const std::vector<unsigned char> props_bytes(props.begin(), props.end());
    ASSERT_TRUE(zip.add_bytes("props.json", props_bytes, error)) << error;
    ASSERT_TRUE(zip.close(error)) << error;
}

/// A reskin with a data path of the repository's assets, as a build job has after fetching.
class icons_job {
  public:
    // The process id and the test's name together keep jobs apart when several tests or test
    // programs run at once.
    explicit icons_job(const std::string& name)
        : dir(fs::temp_directory_path() /
              ("reskin_icons_" + std::to_string(::getpid()) + "_" + name)) {
        // A folder of the same name can be left from a run that ended early, as process ids are
        // used again.
        fs::remove_all(dir);
        fs::create_directories(dir / "reskins" / "zoo" / "icons");
        // Each job works on its own copy, so what a run writes under its data path stays out of
        // the repository.
        fs::copy(MEMORY_SOURCE_ASSETS, dir / "assets", fs::copy_options::recursive);
    }
    ~icons_job() { fs::remove_all(dir); }
    // The destructor removes the folder, so a copy would delete it while the other object still
    // uses it.
    icons_job(const icons_job&) = delete;
    icons_job& operator=(const icons_job&) = delete;

    // Takes the arguments by value, since the data path option is put in front of the command.
    test_programs::run_result run(std::vector<std::string> args) const {
        // The programs run in this process's folder: every path is given whole.
        args.insert(args.begin(), {"--data-path", (dir / "assets").string()});
        return test_programs::run(tool, args, dir);
    }
    // Has to succeed before `icons` is run. The choice is made by one process and used by the
    // next, so it lasts between runs.
    bool choose_reskin() const {
        return run({"config", "set-reskin", (dir / "reskins/zoo").string()}).status == 0;
    }
    // Where the drawn set lands; "zoo" is the name of the reskin folder made in the constructor.
    fs::path icons() const { return dir / "output" / "zoo" / "icons"; }

    fs::path dir;
};

// The drawing of a package's icon that the checks below judge.
const icons_job* job = nullptr;
// Like `job`, points to a local of the one test that draws the package. That test sets both before
// its first check and clears them before it returns, so the checks can't be called from anywhere
// else.
const test_programs::run_result* result = nullptr;

// Searches every folder below the icons, so the count and the key colour check also cover files
// that no table here names.
std::vector<fs::path> pngs() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(job->icons())) {
        if (entry.path().extension() == ".png") {
            files.push_back(entry.path());
        }
    }
    return files;
}

/// The icons shown by a store or launcher as a full square.
std::vector<fs::path> full_squares() {
    // The Play store icon, the whole app icon set and the background layer of each density. The
    // cut launcher icons are left out, as their corners are transparent.
    std::vector<fs::path> files = {job->icons() / "playstore-icon.png"};
    for (const auto& entry : fs::directory_iterator(job->icons() / "AppIcon.appiconset")) {
        if (entry.path().extension() == ".png") {
            files.push_back(entry.path());
        }
    }
    for (const char* density : densities) {
        files.push_back(job->icons() / density / "ic_launcher_background.png");
    }
    return files;
}

// Goes through a table of expected files and compares each with the tool's output, its decoded
// pixels and its PNG header. Of the app icon set it lists the largest and the smallest.
void every_file_has_its_size_colour_type_and_opacity() {
    EXPECT_EQ(result->err, "");
    struct expected_file {
        std::string path;
        int side;
        int colour_type;  // 6: RGBA, 2: RGB
        int opaque;       // 1: every pixel opaque; 0: cut to a shape; -1: a layer (judged below)
    };
    std::vector<expected_file> table = {{"playstore-icon.png", 512, 6, 1},
                                        {"AppIcon.appiconset/Icon-1024.png", 1024, 2, 1},
                                        {"AppIcon.appiconset/Icon-20.png", 20, 2, 1}};
    const int launcher[] = {48, 72, 96, 144, 192};
    for (int d = 0; d < 5; ++d) {
        const std::string folder = densities[d];
        // A layer is 108 units wide where the launcher icon is 48: 48 gives 108, 72 gives 162 and
        // 192 gives 432. Multiplying first keeps the result whole, while 108 / 48 alone would be
        // cut to 2.
        const int layer = launcher[d] * 108 / 48;
        const std::vector<expected_file> rows = {
            {folder + "/ic_launcher.png", launcher[d], 6, 0},
            {folder + "/ic_launcher_round.png", launcher[d], 6, 0},
            {folder + "/ic_launcher_background.png", layer, 2, 1},
            {folder + "/ic_launcher_foreground.png", layer, 6, -1},
            {folder + "/ic_launcher_monochrome.png", layer, 6, -1}};
        table.insert(table.end(), rows.begin(), rows.end());
    }
    for (int side : {16, 24, 32, 48, 64, 128, 256, 512}) {
        const std::string s = std::to_string(side);
        table.push_back({"hicolor/" + s + "x" + s + "/apps/memory-game.png", side, 6, 0});
    }
    for (const expected_file& f : table) {
        SCOPED_TRACE(f.path);
        // The line end is part of the search, so a longer path that merely starts the same way
        // doesn't count.
        EXPECT_NE(result->out.find((job->icons() / f.path).string() + "\n"), std::string::npos);
        const engine::picture p = decode(job->icons() / f.path);
        // ASSERT, because the pixel index below is worked out from f.side and would point
        // elsewhere in a picture of another size. A failure ends the whole table.
        ASSERT_EQ(p.width, f.side);
        ASSERT_EQ(p.height, f.side);
        EXPECT_EQ(colour_type_of(job->icons() / f.path), f.colour_type);
        bool all_opaque = true;
        for (std::size_t i = 3; i < p.rgba.size(); i += 4) {
            // Looks at every fourth byte from byte 3 on, which is each pixel's alpha.
            all_opaque = all_opaque && p.rgba[i] == 255;
        }
        if (f.opaque == 1) {
            EXPECT_TRUE(all_opaque);
        } else if (f.opaque == 0) {
            // Byte 3 is the alpha of pixel (0, 0). The limit is half rather than zero, so a partly
            // covered corner pixel passes.
            EXPECT_LT(p.rgba[3], 128) << "the top-left corner is cut";
            // The middle pixel must be solid. For side 48 it is pixel 24 * 48 + 24 = 1176, with
            // its alpha at byte 4707.
            EXPECT_EQ(p.rgba[(std::size_t(f.side / 2) * f.side + f.side / 2) * 4 + 3], 255);
        }
    }
    // The Play store icon says it is sRGB.
    std::string error;
    const auto play = engine::read_file_bytes(job->icons() / "playstore-icon.png", error);
    ASSERT_TRUE(play) << error;
    // The signature takes 8 bytes and the header chunk 25, so the name of the next chunk starts at
    // byte 37, well within the 64 searched here.
    EXPECT_NE(std::string(play->begin(), play->begin() + 64).find("sRGB"), std::string::npos);
    EXPECT_TRUE(fs::is_regular_file(job->icons() / "AppIcon.appiconset/Contents.json"));
}

void the_packages_pictures_are_drawn_in_their_quarters() {
    // Each quarter's picture is a dark disc: its middle is in the middle of the quarter.
    struct sample {
        const char* file;
        int x, y;
    };
    // In the 1024 icon a quarter is 512 wide, so the middles are at 256 and 768. The 432
    // foreground keeps its drawing to the 288 pixels from 72 on, where a quarter is 144 wide: the
    // middles are at 72 + 72 = 144 and 72 + 216 = 288.
    for (const sample& at : {sample{"AppIcon.appiconset/Icon-1024.png", 256, 256},
                             {"AppIcon.appiconset/Icon-1024.png", 768, 768},
                             {"mipmap-xxxhdpi/ic_launcher_foreground.png", 144, 144},
                             {"mipmap-xxxhdpi/ic_launcher_foreground.png", 288, 144}}) {
        const engine::picture p = decode(job->icons() / at.file);
        const unsigned char* px = &p.rgba[(std::size_t(at.y) * p.width + at.x) * 4];
        // The disc's colour is 48 in each channel. A few levels of difference are allowed, but the
        // alpha must be exact.
        EXPECT_NEAR(px[0], 48, 4) << at.file << " " << at.x << "," << at.y;
        EXPECT_NEAR(px[2], 48, 4) << at.file << " " << at.x << "," << at.y;
        EXPECT_EQ(px[3], 255) << at.file << " " << at.x << "," << at.y;
    }
}

void each_quarter_colour_is_in_its_own_corner_of_every_full_square() {
    for (const fs::path& file : full_squares()) {
        SCOPED_TRACE(file.string());
        const engine::picture p = decode(file);
        const int w = p.width;
        // Clockwise from the top left, in the order of quarter_colours, so q picks a corner and
        // its colour together. The last pixel is w - 1, and w serves for both axes because the
        // icons are square.
        const int corners[4][2] = {{0, 0}, {w - 1, 0}, {w - 1, w - 1}, {0, w - 1}};
        for (int q = 0; q < 4; ++q) {
            const unsigned char* px = &p.rgba[(std::size_t(corners[q][1]) * w + corners[q][0]) * 4];
            // Compares within 3 levels, which leaves room for rounding when the icon is scaled.
            EXPECT_NEAR(px[0], quarter_colours[q].r, 3) << "quarter " << q;
            EXPECT_NEAR(px[1], quarter_colours[q].g, 3) << "quarter " << q;
            EXPECT_NEAR(px[2], quarter_colours[q].b, 3) << "quarter " << q;
            EXPECT_EQ(px[3], 255);
        }
    }
}

void no_pixel_of_any_file_has_the_masks_key_colour() {
    const std::vector<fs::path> files = pngs();
    // 47 files: the Play store icon, 13 in the app icon set, five for each of the five densities
    // and eight hicolor sizes. An icon added to a set has to be counted here too.
    EXPECT_EQ(files.size(), 1u + 13u + 5u * 5u + 8u);
    for (const fs::path& file : files) {
        const engine::picture p = decode(file);
        int keyed = 0;
        for (std::size_t i = 0; i + 3 < p.rgba.size(); i += 4) {
            // Counts pure magenta, (255, 0, 255), wherever it isn't fully transparent. A pixel
            // with alpha 0 shows nothing, so its colour doesn't matter.
            keyed += p.rgba[i] == 255 && p.rgba[i + 1] == 0 && p.rgba[i + 2] == 255 &&
                     p.rgba[i + 3] != 0;
        }
        EXPECT_EQ(keyed, 0) << file;
    }
}

void the_foreground_and_monochrome_layers_keep_to_the_safe_zone() {
    for (const char* density : densities) {
        for (const char* layer : {"ic_launcher_foreground.png", "ic_launcher_monochrome.png"}) {
            SCOPED_TRACE(std::string(density) + "/" + layer);
            const engine::picture p = decode(job->icons() / density / layer);
            const int side = p.width;
            // The middle 72 of 108 units. A layer of 108 pixels has its zone from 18 up to, but
            // not including, 90; one of 432 has it from 72 up to 360.
            const int safe = side * 72 / 108, from = (side - safe) / 2;
            int outside = 0, inside = 0;
            for (int y = 0; y < side; ++y) {
                for (int x = 0; x < side; ++x) {
                    // Any alpha above zero counts as drawn, so even a faint edge outside the zone
                    // fails the check.
                    if (p.rgba[(std::size_t(y) * side + x) * 4 + 3] == 0) {
                        continue;
                    }
                    const bool in = x >= from && x < from + safe && y >= from && y < from + safe;
                    (in ? inside : outside) += 1;
                }
            }
            EXPECT_EQ(outside, 0);
            // Guards against an empty layer, which would pass the check above. At 108 pixels the
            // zone has 72 * 72 = 5184 pixels, and more than 648 of them must be drawn.
            EXPECT_GT(inside, safe * safe / 8) << "the four pictures are drawn";
        }
    }
}

/// The elements of an XML document, each with its attributes, in document order; empty
/// when it is not well formed.
std::vector<std::pair<std::string, std::map<std::string, std::string>>> xml_elements(
    const std::string& text) {
    // A small scan for the tool's own plain files, not a general XML reader. It walks from tag to
    // tag and ignores the text between them.
    std::vector<std::pair<std::string, std::map<std::string, std::string>>> elements;
    // The names of the elements still open, innermost last.
    std::vector<std::string> open;
    std::size_t at = 0;
    // The XML declaration has no end tag, so it is skipped before the tags are matched.
    if (text.rfind("<?xml ", 0) == 0) {
        at = text.find("?>");
        if (at == std::string::npos) {
            return {};
        }
        at += 2;
    }
    while ((at = text.find('<', at)) != std::string::npos) {
        const std::size_t end = text.find('>', at);
        if (end == std::string::npos) {
            return {};
        }
        std::string tag = text.substr(at + 1, end - at - 1);
        at = end + 1;
        if (tag.starts_with('/')) {
            // An end tag must close the innermost open element; anything else makes the document
            // malformed.
            if (open.empty() || open.back() != tag.substr(1)) {
                return {};
            }
            open.pop_back();
            continue;
        }
        // An element such as <a/> closes itself. Its slash is taken off before the attributes are
        // read, and it isn't put on the stack.
        const bool closed = tag.ends_with('/');
        if (closed) {
            tag.pop_back();
        }
        std::istringstream in(tag);
        std::string name;
        in >> name;
        std::map<std::string, std::string> attributes;
        // The words are split at white space, so an attribute value with a space in it is refused
        // as malformed.
        for (std::string word; in >> word;) {
            const std::size_t eq = word.find('=');
            // The shortest word that passes has an empty value: a="" has its equals sign at 1 and
            // is 1 + 3 = 4 characters long.
            if (eq == std::string::npos || word.size() < eq + 3 || word[eq + 1] != '"' ||
                word.back() != '"') {
                return {};
            }
            // Leaves out the equals sign and both quotes. In a="xy" the sign is at 1 and the size
            // is 6, so two characters are taken from position 3.
            attributes[word.substr(0, eq)] = word.substr(eq + 2, word.size() - eq - 3);
        }
        elements.emplace_back(name, attributes);
        if (!closed) {
            open.push_back(name);
        }
    }
    // An element left open at the end means that the document isn't well formed.
    return open.empty() ? elements : decltype(elements){};
}

void the_adaptive_icons_name_three_layers_that_every_density_has() {
    for (const char* file : {"ic_launcher.xml", "ic_launcher_round.xml"}) {
        SCOPED_TRACE(file);
        std::ifstream in(job->icons() / "mipmap-anydpi-v26" / file);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        const auto elements = xml_elements(text);
        // The root and its three layers. A malformed file gives no elements and stops here, before
        // anything is indexed.
        ASSERT_EQ(elements.size(), 4u) << text;
        EXPECT_EQ(elements[0].first, "adaptive-icon");
        EXPECT_EQ(elements[0].second.at("xmlns:android"),
                  "http://schemas.android.com/apk/res/android");
        const char* layers[] = {"background", "foreground", "monochrome"};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(elements[i + 1].first, layers[i]);
            // at() throws when the attribute is missing, and the test framework reports that as a
            // failure.
            const std::string drawable = elements[i + 1].second.at("android:drawable");
            // Must hold before substr(8) below, which cuts off the 8 characters of "@mipmap/".
            // From "@mipmap/ic_launcher_background" it leaves the name that
            // ic_launcher_background.png has in each density folder.
            ASSERT_EQ(drawable.rfind("@mipmap/", 0), 0u) << drawable;
            for (const char* density : densities) {
                EXPECT_TRUE(
                    fs::is_regular_file(job->icons() / density / (drawable.substr(8) + ".png")))
                    << density << " " << drawable;
            }
        }
    }
}

void the_contact_sheet_shows_the_set() {
    // The sheet lies outside the icons folder, at the path given with --sheet, and is therefore
    // not among the files counted by pngs().
    EXPECT_NE(result->out.find((job->dir / "sheet.png").string() + "\n"), std::string::npos);
    const engine::picture sheet = decode(job->dir / "sheet.png");
    EXPECT_GT(sheet.width, 512);
    EXPECT_GT(sheet.height, 512);
}

TEST(reskin_tool_icons_set, draws_the_package_without_its_mask_into_every_store_set) {
    // One drawing, judged by each check in turn: the game's run is the costly part.
    const icons_job drawn("drawn");
    // The reskin is chosen first, and the package must be in its icons folder before the run,
    // which is given no picture and so looks there.
    ASSERT_TRUE(drawn.choose_reskin());
    write_package(drawn.dir / "reskins/zoo/icons/zoo.icon", 300);
    const auto run = drawn.run({"icons", "--sheet", (drawn.dir / "sheet.png").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    // From here on the checks can read the drawing. They all look at the same files and change
    // none of them.
    job = &drawn;
    result = &run;
    {
        // Puts the check's name into its failure messages until the block ends. An ASSERT that
        // fails within a check ends that check alone, and the next ones still run.
        SCOPED_TRACE("every_file_has_its_size_colour_type_and_opacity");
        every_file_has_its_size_colour_type_and_opacity();
    }
    {
        SCOPED_TRACE("the_packages_pictures_are_drawn_in_their_quarters");
        the_packages_pictures_are_drawn_in_their_quarters();
    }
    {
        SCOPED_TRACE("each_quarter_colour_is_in_its_own_corner_of_every_full_square");
        each_quarter_colour_is_in_its_own_corner_of_every_full_square();
    }
    {
        SCOPED_TRACE("no_pixel_of_any_file_has_the_masks_key_colour");
        no_pixel_of_any_file_has_the_masks_key_colour();
    }
    {
        SCOPED_TRACE("the_foreground_and_monochrome_layers_keep_to_the_safe_zone");
        the_foreground_and_monochrome_layers_keep_to_the_safe_zone();
    }
    {
        SCOPED_TRACE("the_adaptive_icons_name_three_layers_that_every_density_has");
        the_adaptive_icons_name_three_layers_that_every_density_has();
    }
    {
        SCOPED_TRACE("the_contact_sheet_shows_the_set");
        the_contact_sheet_shows_the_set();
    }
    // `drawn` and `run` are destroyed when the test returns, so no pointer to them is kept.
    job = nullptr;
    result = nullptr;
}

// Gives each test its own job with the reskin chosen and its icons folder still empty.
class reskin_tool_icons : public ::testing::Test {
  protected:
    void SetUp() override {
        // Checked first, so a tool that wasn't built is reported by its path and not as a failed
        // command.
        ASSERT_TRUE(fs::exists(tool)) << tool;
        ASSERT_TRUE(job.choose_reskin());
    }
    void write_icon(const fs::path& path, int width, int height) {
        // Opaque blue but for a transparent top-left corner.
        engine::picture p{width, height, {}};
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // The clear corner, 64 pixels a side, shows whether an icon keeps the transparency
                // or is flattened onto a background.
                const bool corner = x < 64 && y < 64;
                p.rgba.insert(p.rgba.end(),
                              {0, 0, 200, static_cast<unsigned char>(corner ? 0 : 255)});
            }
        }
        std::string error;
        ASSERT_TRUE(engine::write_file_bytes(path, png_of(p), error)) << error;
    }

    // Named after the running test, so each test has its own folder. Within the fixture this
    // member hides the pointer `job` above.
    icons_job job{::testing::UnitTest::GetInstance()->current_test_info()->name()};
};

TEST_F(reskin_tool_icons, without_a_package_the_data_paths_own_icon_is_drawn) {
    const auto r = job.run({"icons"});
    ASSERT_EQ(r.status, 0) << r.err;
    // A notice and not a refusal: it goes to standard error while the status stays 0 and the icons
    // are drawn.
    EXPECT_NE(r.err.find("no icon package (.icon) in " + (job.dir / "reskins/zoo/icons").string() +
                         ": drawing the data path's own icon"),
              std::string::npos)
        << r.err;
    const engine::picture marketing = decode(job.icons() / "AppIcon.appiconset/Icon-1024.png");
    EXPECT_EQ(marketing.width, 1024);
}

TEST_F(reskin_tool_icons, a_given_picture_is_resized_and_flattened_where_a_store_wants_it_opaque) {
    write_icon(job.dir / "mine.png", 512, 512);
    // Gives one colour, red, and no package. The first case below expects it as the background
    // when the command line names none.
    std::ofstream(job.dir / "reskins/zoo/icons/props.json")
        << R"({"string_props": [{"prop_name": "TopLeftColor", "value": "#FF0000FF"}]})";
    struct background_case {
        std::vector<std::string> extra;
        rgb corner;
    };
    // First the background comes from props.json, then --background takes its place. Both runs
    // write to the same folder, so the second also shows that earlier icons are replaced.
    for (const background_case& c : {background_case{{}, {255, 0, 0}},
                                     background_case{{"--background", "#00FF00"}, {0, 255, 0}}}) {
        std::vector<std::string> args = {"icons", (job.dir / "mine.png").string()};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const auto r = job.run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        for (const char* file : {"AppIcon.appiconset/Icon-1024.png", "playstore-icon.png"}) {
            const engine::picture p = decode(job.icons() / file);
            // Pixel (0, 0) is transparent in the given picture, so its colour here is that of the
            // background it was laid on.
            EXPECT_EQ(p.rgba[0], c.corner.r) << file;
            EXPECT_EQ(p.rgba[1], c.corner.g) << file;
            EXPECT_EQ(p.rgba[3], 255) << file;
        }
        const engine::picture launcher = decode(job.icons() / "mipmap-xxxhdpi/ic_launcher.png");
        EXPECT_EQ(launcher.width, 192);
        // In the same place the launcher icon is still fully transparent, so the flattening is
        // limited to the icons that must be opaque.
        EXPECT_EQ(launcher.rgba[3], 0) << "the launcher icon keeps the picture's alpha";
        const engine::picture background =
            decode(job.icons() / "mipmap-xxxhdpi/ic_launcher_background.png");
        // The green byte of pixel (200, 200) in the 432 pixel layer, at (86400 + 200) * 4 + 1 =
        // 346401. Green tells the two cases apart: 0 for red and 255 for green.
        EXPECT_EQ(background.rgba[(200 * 432 + 200) * 4 + 1], c.corner.g);
    }
}

TEST_F(reskin_tool_icons, refusals_write_nothing_and_say_why_in_one_line) {
    const std::string wide = (job.dir / "wide.png").string();
    // Tall enough at 512 but not square, so its shape is what gets it refused.
    write_icon(wide, 800, 512);
    const fs::path small = job.dir / "small.icon";
    // A well-formed package whose pictures are 200 pixels a side, where the tool takes 300.
    write_package(small, 200);
    std::ofstream(job.dir / "broken.icon") << "no zip";
    struct refusal {
        std::vector<std::string> args;
        // 1 when the input can't be used, 2 when the command line itself is wrong.
        int status;
        std::string line;  // the start of the one error line; empty: a usage error
    };
    // For the broken package the expected line stops after the colon, so the reason that follows
    // it is free to vary.
    const std::vector<refusal> table = {
        {{"icons", wide},
         1,
         "the icon " + wide +
             " is 800x512: it must be a square picture of at least 512x512 (and at "
             "most 8192x8192)\n"},
        {{"icons", small.string()},
         1,
         small.string() +
             "/Assets/GameIcon/Pics/TopLeftdSprite.png: the icon form takes a 300x300 PNG or "
             "JPEG picture\n"},
        {{"icons", (job.dir / "broken.icon").string()},
         1,
         "can't read the icon package " + (job.dir / "broken.icon").string() + ": "},
        {{"icons", "--game", (job.dir / "wide.png").string()},
         1,
         "not a program: " + wide + " (give the game with --game MEMORY_GAME)\n"},
        {{"icons", wide, "--background", "sky"}, 2, ""},
        {{"icons", "a.png", "b.png"}, 2, ""},
        {{"icons", "--sheet"}, 2, ""},
    };
    for (const refusal& c : table) {
        SCOPED_TRACE(c.args.back());
        const auto r = job.run(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        if (!c.line.empty()) {
            // rfind from position 0 can match only at the very start, so this tests that the error
            // begins with the expected line.
            EXPECT_EQ(r.err.rfind(c.line, 0), 0u) << r.err;
            // One line end in all, so nothing may follow the message.
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        }
        EXPECT_EQ(r.out, "");
        // All the rows share one job in which nothing has been drawn, so icons written by a
        // refused run would show up here.
        EXPECT_FALSE(fs::exists(job.icons() / "AppIcon.appiconset"));
    }
}

}  // namespace
