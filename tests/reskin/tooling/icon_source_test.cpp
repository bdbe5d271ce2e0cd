// What `icons` takes as its source picture: CMYK and YCCK JPEGs in their true colours, and a
// PNG that does not decode told in the tool's one line.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>
#include <sys/resource.h>
#include <zlib.h>

#include "engine/formats/picture.hpp"
#include "engine/testing/zip_builder.hpp"
#include "reskin/store/icon_set.hpp"
#include "tooling_fixture.hpp"

using namespace tooling_testing;

namespace {

/// A square JPEG of one ink colour written by libjpeg with four components: CMYK stored as
/// Adobe's tools store it (inverted: 255 is no ink), or the same converted to YCCK.
std::string four_ink_jpeg(int side, std::array<unsigned char, 4> stored, bool ycck) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = static_cast<JDIMENSION>(side);
    info.image_height = static_cast<JDIMENSION>(side);
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, ycck ? JCS_YCCK : JCS_CMYK);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row;
    for (int x = 0; x < side; ++x) {
        row.insert(row.end(), stored.begin(), stored.end());
    }
    while (info.next_scanline < info.image_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string bytes(reinterpret_cast<const char*>(out), size);
    std::free(out);
    return bytes;
}

class icon_source : public tooling_test {};

}  // namespace

TEST_F(icon_source, a_cmyk_or_ycck_jpeg_gives_its_true_colours_fully_opaque) {
    // No cyan, half magenta, full yellow, a little black (inverted as stored): a dark orange
    // of red 200, green 100, blue 0.
    for (const bool ycck : {false, true}) {
        SCOPED_TRACE(ycck ? "YCCK" : "CMYK");
        const fs::path source = root / (ycck ? "ycck.jpg" : "cmyk.jpg");
        write_text(source, four_ink_jpeg(512, {255, 128, 0, 200}, ycck));
        const auto picture = Core::IconSet::ReadSource(source);
        ASSERT_TRUE(picture) << picture.error();
        ASSERT_EQ(picture->width, 512);
        const unsigned char* centre = &picture->rgba[(256 * 512 + 256) * 4];
        EXPECT_NEAR(centre[0], 200, 4);
        EXPECT_NEAR(centre[1], 100, 4);
        EXPECT_NEAR(centre[2], 0, 4);
        EXPECT_EQ(centre[3], 255);
    }
}

TEST_F(icon_source, a_png_whose_header_lies_is_refused_in_the_tools_one_line) {
    // A 512 PNG whose header is made to claim 1024 × 1024 (its checksum left as it was).
    std::string png = png_text(512, 512, 7);
    for (const std::size_t at : {16u, 20u}) {
        png[at + 2] = '\x04';
        png[at + 3] = '\x00';
    }
    const fs::path reskin = root / "reskins" / "zoo";
    fs::create_directories(reskin / "icons");
    const fs::path source = reskin / "icons" / "icon.png";
    write_text(source, png);
    const std::string tool = RESKIN_TOOL_PATH;
    const std::string data_path = data.string();
    ASSERT_EQ(
        run_process({tool, "--data-path", data_path, "config", "set-reskin", reskin.string()}, root)
            .status,
        0);
    const process_result run =
        run_process({tool, "--data-path", data_path, "icons", source.string()}, root);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.err.rfind("the icon " + source.string() + " does not decode: ", 0), 0u)
        << run.err;
}

namespace {

/// A PNG of `side` × `side` grey pixels, all zero, compressed as far as zlib goes: a picture of
/// `side`² bytes decoded in a file of about a thousandth of that.
std::string huge_grey_png(int side) {
    const auto be32 = [](std::string& out, std::uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            out += static_cast<char>((value >> shift) & 0xFF);
        }
    };
    const auto chunk = [&](std::string& out, const char* type, const std::string& data) {
        be32(out, static_cast<std::uint32_t>(data.size()));
        const std::string typed = type + data;
        out += typed;
        be32(out,
             static_cast<std::uint32_t>(::crc32(0, reinterpret_cast<const Bytef*>(typed.data()),
                                                static_cast<uInt>(typed.size()))));
    };
    std::string header;
    be32(header, static_cast<std::uint32_t>(side));
    be32(header, static_cast<std::uint32_t>(side));
    header += std::string("\x08\x00\x00\x00\x00", 5);  // 8-bit grey, no interlace
    z_stream stream{};
    deflateInit(&stream, 9);
    const std::string row(static_cast<std::size_t>(side) + 1, '\0');  // filter byte and pixels
    std::string compressed;
    std::vector<unsigned char> buffer(1 << 16);
    for (int y = 0; y <= side; ++y) {
        const bool last = y == side;
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.data()));
        stream.avail_in = last ? 0 : static_cast<uInt>(row.size());
        do {
            stream.next_out = buffer.data();
            stream.avail_out = static_cast<uInt>(buffer.size());
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            compressed.append(reinterpret_cast<const char*>(buffer.data()),
                              buffer.size() - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    std::string png = "\x89PNG\r\n\x1a\n";
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", compressed);
    chunk(png, "IEND", "");
    return png;
}

const std::string tool = RESKIN_TOOL_PATH;

/// A project whose data path is a copy of the repository's assets, with a current reskin, for
/// `icons` drawn by the game built beside the tool.
class icon_package : public tooling_test {
  protected:
    void SetUp() override {
        tooling_test::SetUp();
        game = fs::path(tool).parent_path() / "memory-game";
        fs::copy(fs::path(MEMORY_SOURCE_DIR) / "assets", data, fs::copy_options::recursive);
        reskin = make_reskin("zoo");
        ASSERT_EQ(run_process(
                      {tool, "--data-path", data.string(), "config", "set-reskin", reskin.string()},
                      root / "config")
                      .status,
                  0);
    }

    /// An icon package of the quarter pictures given, by their entry names.
    fs::path package(const std::vector<std::pair<std::string, std::string>>& quarters) {
        std::vector<engine::testing::zip_item> items;
        for (const auto& [name, bytes] : quarters) {
            items.push_back({"Assets/GameIcon/Pics/" + name, bytes});
        }
        items.push_back({"props.json", R"({"string_props": [
            {"prop_name": "TopLeftColor", "value": "#FFFFFFFF"},
            {"prop_name": "RightLeftColor", "value": "#FFFFFFFF"},
            {"prop_name": "BottomRightColor", "value": "#FFFFFFFF"},
            {"prop_name": "BottomLeftColor", "value": "#FFFFFFFF"}]})"});
        fs::path file = root / "zoo.icon";
        std::string error;
        EXPECT_TRUE(engine::testing::make_zip(file, items, error)) << error;
        return file;
    }

    fs::path icons() const { return project / "output" / "zoo" / "icons"; }

    fs::path game;
    fs::path reskin;
};

}  // namespace

TEST_F(icon_package, a_cmyk_or_ycck_quarter_is_drawn_in_its_true_colours) {
    if (!fs::exists(game)) {
        GTEST_SKIP() << "the game is not built beside the tool: " << game;
    }
    // Red: no cyan, full magenta and yellow, no black (inverted as stored). The game's decoder
    // would read the inks as blue.
    const std::string grey = png_text(300, 300, 5);
    const fs::path icon =
        package({{"TopLeftdSprite.png", four_ink_jpeg(300, {255, 0, 0, 255}, false)},
                 {"TopRightSprite.png", four_ink_jpeg(300, {255, 0, 0, 255}, true)},
                 {"BottomRightSprite.png", grey},
                 {"BottomLeftSprite.png", grey}});
    const process_result checked = run_process({tool, "check", icon.string()}, root / "check");
    EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
    const process_result drawn = run_process(
        {tool, "--data-path", data.string(), "icons", icon.string(), "--game", game.string()},
        root / "icons");
    ASSERT_EQ(drawn.status, 0) << drawn.err;
    std::string error;
    const auto bytes = engine::read_file_bytes(icons() / "AppIcon.appiconset/Icon-1024.png", error);
    ASSERT_TRUE(bytes) << error;
    const auto picture = engine::decode_picture(*bytes, error);
    ASSERT_TRUE(picture) << error;
    for (const int x : {256, 768}) {
        SCOPED_TRACE(x == 256 ? "CMYK, top left" : "YCCK, top right");
        const unsigned char* px = &picture->rgba[(std::size_t(256) * picture->width + x) * 4];
        EXPECT_GT(px[0], 200);
        EXPECT_LT(px[1], 40);
        EXPECT_LT(px[2], 40);
    }
}

TEST_F(icon_package, a_quarter_is_judged_by_its_header_before_it_is_decoded) {
    if (!fs::exists(game)) {
        GTEST_SKIP() << "the game is not built beside the tool: " << game;
    }
    // 8000 × 8000 in a file of some 60 KB: 64 MB as grey, 256 MB as the RGBA a decoder makes.
    const std::string huge = huge_grey_png(8000);
    ASSERT_LT(huge.size(), 200u << 10);
    const fs::path icon = package({{"TopLeftdSprite.png", huge}});
    engine::program_launch launch;
    launch.program = tool;
    launch.argv = {tool,          "--data-path", data.string(), "icons",
                   icon.string(), "--game",      game.string()};
    launch.stderr_file = root / "icons-stderr.txt";
    std::string error;
    engine::running_program run = engine::running_program::start(launch, error);
    ASSERT_TRUE(run.started()) << error;
    rusage usage{};
    EXPECT_EQ(run.wait(&usage), 1);
    EXPECT_EQ(read_text(root / "icons-stderr.txt"),
              icon.string() +
                  "/Assets/GameIcon/Pics/TopLeftdSprite.png: the icon form takes a 300x300 PNG "
                  "or JPEG picture\n");
    EXPECT_LT(usage.ru_maxrss, 100L << 10) << "KiB at its peak";
}

TEST_F(icon_package, check_decodes_each_quarter_as_icons_does) {
    // A quarter whose header gives the form's size but whose pixels are cut off: `icons`
    // refuses it, so `check` does.
    std::string cut = png_text(300, 300, 3);
    cut.resize(cut.size() / 2);
    const fs::path icon =
        package({{"TopLeftdSprite.png", cut},
                 {"TopRightSprite.png", four_ink_jpeg(300, {255, 0, 0, 255}, false)}});
    const process_result checked = run_process({tool, "check", icon.string()}, root / "check");
    EXPECT_EQ(checked.status, 1);
    EXPECT_NE(checked.out.find("Assets/GameIcon/Pics/TopLeftdSprite.png: it does not decode"),
              std::string::npos)
        << checked.out;
    EXPECT_EQ(checked.out.find("TopRightSprite"), std::string::npos) << checked.out;
}
