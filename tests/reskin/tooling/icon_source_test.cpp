// What `icons` takes as its source picture: CMYK and YCCK JPEGs in their true colours, and a
// PNG that does not decode told in the tool's one line.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include "engine/formats/picture.hpp"
#include "reskin/tooling/icon_set.hpp"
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
        std::string error;
        const auto picture = Core::IconSet::ReadSource(source, error);
        ASSERT_TRUE(picture) << error;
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
