/*
 * Checks that pictures are encoded, recognised, measured and decoded correctly, and that damaged
 * or oversized files are turned down. Most tests build a small picture in memory, encode it and
 * then cut or patch the encoded bytes at offsets fixed by the PNG and JPEG formats. The results of
 * the size reader, the completeness check and the full decoder are compared, because each can
 * judge the same bytes differently. The final tests cover reading files whole and deciding whether
 * a path lies inside a folder.
 */
#include "engine/formats/picture.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/testing/temp_folder.hpp"

namespace {

// Every pixel differs from its neighbours, so swapped rows, columns or channels cannot go
// unnoticed. Red grows with x and green with y: at width 7, x = 3 gives 3 * 255 / 6 = 127. The max
// avoids a division by zero for a single row or column. Alpha falls by one per column, which also
// tests that transparency survives.
engine::picture gradient(int width, int height) {
    engine::picture pic{width, height, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            pic.rgba.push_back(static_cast<unsigned char>(x * 255 / std::max(1, width - 1)));
            pic.rgba.push_back(static_cast<unsigned char>(y * 255 / std::max(1, height - 1)));
            pic.rgba.push_back(100);
            pic.rgba.push_back(static_cast<unsigned char>(255 - x));
        }
    }
    return pic;
}

std::vector<unsigned char> png_of(const engine::picture& pic) {
    std::vector<unsigned char> bytes;
    std::string error;
    // EXPECT is used because ASSERT returns without a value and so cannot stand in a function that
    // returns one.
    EXPECT_TRUE(engine::encode_png(pic, bytes, error)) << error;
    return bytes;
}

std::vector<unsigned char> jpeg_of(const engine::picture& pic) {
    std::vector<unsigned char> bytes;
    std::string error;
    EXPECT_TRUE(engine::encode_jpeg(pic, 90, bytes, error)) << error;
    return bytes;
}

// Overwrites four bytes in place, highest byte first as PNG stores numbers: 16385 is 0x4001 and
// becomes 00 00 40 01. The vector must already reach to at + 4.
void put_be32(std::vector<unsigned char>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<unsigned char>(value >> (24 - 8 * i));
    }
}

std::size_t find_marker(const std::vector<unsigned char>& bytes, unsigned char marker) {
    // Starts behind the two bytes of the start marker. When nothing is found the result is the
    // size of the data, which callers must check before using it as an index.
    for (std::size_t i = 2; i + 1 < bytes.size(); ++i) {
        if (bytes[i] == 0xFF && bytes[i + 1] == marker) {
            return i;
        }
    }
    return bytes.size();
}

}  // namespace

TEST(picture, a_png_round_trips_its_pixels_exactly) {
    const engine::picture pic = gradient(7, 5);
    const std::vector<unsigned char> bytes = png_of(pic);
    EXPECT_EQ(engine::detect_picture_format(bytes), engine::picture_format::png);
    const auto size = engine::read_picture_size(bytes);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, 7);
    EXPECT_EQ(size->height, 5);
    std::string error;
    const auto decoded = engine::decode_picture(bytes, error);
    ASSERT_TRUE(decoded) << error;
    EXPECT_EQ(decoded->width, 7);
    EXPECT_EQ(decoded->height, 5);
    // PNG is lossless, so the pixels can be compared byte for byte, alpha included.
    EXPECT_EQ(decoded->rgba, pic.rgba);
}

TEST(picture, a_jpeg_decodes_to_its_header_size_with_opaque_pixels_top_row_first) {
    engine::picture pic{16, 16, {}};
    // Top half white, bottom half black, so row order is visible after lossy coding.
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // JPEG codes blocks of 8 by 8 pixels, so with the edge at row 8 each block has a
            // single colour and the loss stays small.
            const unsigned char v = y < 8 ? 255 : 0;
            pic.rgba.insert(pic.rgba.end(), {v, v, v, 255});
        }
    }
    const std::vector<unsigned char> bytes = jpeg_of(pic);
    EXPECT_EQ(engine::detect_picture_format(bytes), engine::picture_format::jpeg);
    const auto size = engine::read_picture_size(bytes);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, 16);
    EXPECT_EQ(size->height, 16);
    std::string error;
    const auto decoded = engine::decode_picture(bytes, error);
    ASSERT_TRUE(decoded) << error;
    ASSERT_EQ(decoded->rgba.size(), 16u * 16u * 4u);
    // The values are compared loosely because the coding is lossy. The first pixel lies in the
    // white half; index 15 * 16 * 4 = 960 is the start of the last row, in the black half.
    EXPECT_GT(decoded->rgba[0], 200);
    EXPECT_LT(decoded->rgba[(15 * 16) * 4], 50);
    // JPEG has no alpha channel, so the decoder has to fill it in as opaque.
    EXPECT_EQ(decoded->rgba[3], 255);
}

TEST(picture, the_format_is_told_by_the_first_bytes_not_the_name) {
    const std::vector<unsigned char> png = png_of(gradient(2, 2));
    const std::vector<unsigned char> jpeg = jpeg_of(gradient(2, 2));
    // The length is given because the text holds zero bytes, at which a plain C string would end.
    const std::string bmp("BM\x36\0\0\0", 6);
    const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg'/>";
    const std::string gif = "GIF89a";
    EXPECT_EQ(engine::detect_picture_format(png), engine::picture_format::png);
    EXPECT_EQ(engine::detect_picture_format(jpeg), engine::picture_format::jpeg);
    // The empty string checks that detection copes with fewer bytes than any signature has.
    for (const std::string& other : {bmp, svg, gif, std::string()}) {
        std::span bytes(reinterpret_cast<const unsigned char*>(other.data()), other.size());
        EXPECT_EQ(engine::detect_picture_format(bytes), engine::picture_format::unknown) << other;
        std::string error;
        EXPECT_FALSE(engine::decode_picture(bytes, error));
        EXPECT_FALSE(error.empty());
    }
    // Seven of the eight signature bytes are not a PNG.
    EXPECT_EQ(engine::detect_picture_format(std::span(png).first(7)),
              engine::picture_format::unknown);
}

TEST(picture, truncated_files_do_not_decode) {
    const std::vector<unsigned char> png = png_of(gradient(32, 32));
    const std::vector<unsigned char> jpeg = jpeg_of(gradient(32, 32));
    struct truncation {
        const char* name;
        std::vector<unsigned char> bytes;
    };
    // The cuts follow the formats: an IEND chunk is 12 bytes (length, type and checksum of 4
    // each), a PNG signature is 8, and a JPEG end marker is 2.
    const std::vector<truncation> cases = {
        {"png without its IEND chunk", {png.begin(), png.end() - 12}},
        {"png cut inside its data", {png.begin(), png.begin() + png.size() / 2}},
        {"png with the signature only", {png.begin(), png.begin() + 8}},
        {"jpeg without its end marker", {jpeg.begin(), jpeg.end() - 2}},
        {"jpeg cut inside its scan", {jpeg.begin(), jpeg.begin() + jpeg.size() * 3 / 4}},
        {"jpeg cut in its headers", {jpeg.begin(), jpeg.begin() + 20}},
    };
    for (const truncation& c : cases) {
        std::string error;
        // The two cuts at the very end may leave all pixel data in place, yet they must fail as
        // well: a file without its end counts as truncated.
        EXPECT_FALSE(engine::decode_picture(c.bytes, error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        EXPECT_FALSE(engine::picture_is_complete(c.bytes)) << c.name;
    }
    EXPECT_TRUE(engine::picture_is_complete(png));
    EXPECT_TRUE(engine::picture_is_complete(jpeg));
}

TEST(picture, a_picture_over_the_limits_is_refused_by_its_header_size) {
    // The header claims a huge size; the pixel data would never be decoded.
    struct claim {
        std::uint32_t width, height;
    };
    // The first two break the limit on one side. In the third each side is allowed, but 16384 *
    // 4097 is one row more than the permitted 16384 * 4096 pixels.
    for (const claim c : {claim{16385, 1}, claim{1, 16385}, claim{16384, 4097}}) {
        std::vector<unsigned char> png = png_of(gradient(4, 4));
        // The width follows the 8-byte signature and the length and type of the first chunk, 4
        // bytes each: 8 + 4 + 4 = 16. The height comes next, at 20.
        put_be32(png, 16, c.width);
        put_be32(png, 20, c.height);
        // The header checksum no longer matches after the patch. Reading the size must still work,
        // and the decoder must name the limit instead of a checksum error, which shows that the
        // size is tested first.
        const auto size = engine::read_picture_size(png);
        ASSERT_TRUE(size);
        EXPECT_EQ(size->width, static_cast<int>(c.width));
        std::string error;
        EXPECT_FALSE(engine::decode_picture(png, error));
        EXPECT_NE(error.find("larger than the limit"), std::string::npos) << error;
    }
    std::vector<unsigned char> jpeg = jpeg_of(gradient(4, 4));
    // 0xC0 opens the baseline frame header. After the two marker bytes come two of length and one
    // of precision, so the height starts at offset 5, high byte first; its low byte stays 4.
    const std::size_t sof = find_marker(jpeg, 0xC0);
    ASSERT_LT(sof, jpeg.size());
    jpeg[sof + 5] = 0x50;  // height 0x5004 = 20484 rows
    std::string error;
    EXPECT_FALSE(engine::decode_picture(jpeg, error));
    EXPECT_NE(error.find("larger than the limit"), std::string::npos) << error;
}

TEST(picture, the_largest_allowed_side_is_still_read) {
    std::vector<unsigned char> png = png_of(gradient(4, 4));
    put_be32(png, 16, 16384);
    put_be32(png, 20, 4096);
    std::string error;
    const auto decoded = engine::decode_picture(png, error);
    // The size passes the limits; the decoder then fails on the short data (CRC or rows).
    EXPECT_FALSE(decoded);
    // Only the reason matters: the error must be about the data, because a size exactly at the
    // limit is allowed.
    EXPECT_EQ(error.find("larger than the limit"), std::string::npos) << error;
}

TEST(picture, a_jpeg_size_is_found_past_a_thumbnail_in_its_app_segment) {
    std::vector<unsigned char> jpeg = jpeg_of(gradient(24, 10));
    const std::vector<unsigned char> thumbnail = jpeg_of(gradient(3, 3));
    // An APP1 segment holding a complete small JPEG, end marker included, right after SOI.
    std::vector<unsigned char> segment = {0xFF, 0xE1, 0, 0};
    segment.insert(segment.end(), thumbnail.begin(), thumbnail.end());
    // The stored length counts its own two bytes but not the two of the marker, hence the - 2. It
    // is written high byte first.
    const std::size_t length = segment.size() - 2;
    segment[2] = static_cast<unsigned char>(length >> 8);
    segment[3] = static_cast<unsigned char>(length & 0xFF);
    jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
    // A plain search for the first frame header would find the thumbnail and answer 3 by 3. The
    // reader has to skip the segment by its length.
    const auto size = engine::read_picture_size(jpeg);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, 24);
    EXPECT_EQ(size->height, 10);
    EXPECT_TRUE(engine::picture_is_complete(jpeg));
    // Without its own end marker the file is truncated, even though the thumbnail has one.
    jpeg.resize(jpeg.size() - 2);
    EXPECT_FALSE(engine::picture_is_complete(jpeg));
}

TEST(picture, encoding_refuses_pixels_that_do_not_match_the_size) {
    engine::picture pic = gradient(3, 3);
    // A 3 by 3 picture needs 3 * 3 * 4 = 36 bytes, and 35 are left. The encoder must compare the
    // two before it reads the pixels.
    pic.rgba.pop_back();
    std::vector<unsigned char> out;
    std::string error;
    EXPECT_FALSE(engine::encode_png(pic, out, error));
    EXPECT_FALSE(error.empty());
}

TEST(file_io, reads_a_whole_file_and_reports_a_missing_one) {
    const engine::testing::temp_folder temporary("picture_test");
    const std::filesystem::path& folder = temporary.path();
    const std::vector<unsigned char> png = png_of(gradient(3, 2));
    std::string error;
    ASSERT_TRUE(engine::write_file_bytes(folder / "a.png", png, error)) << error;
    const auto read = engine::read_file_bytes(folder / "a.png", error);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, png);
    EXPECT_FALSE(engine::read_file_bytes(folder / "missing.png", error));
    EXPECT_FALSE(error.empty());
    // A folder exists and can be opened on some systems, but it has no bytes to read, so it has to
    // be reported as a failure too.
    EXPECT_FALSE(engine::read_file_bytes(folder, error));
}

// The folder itself counts as inside, a trailing slash makes no difference, and ".." parts are
// resolved before comparing. A comparison of prefixes would wrongly accept /data/assets2.
TEST(file_io, inside_is_decided_by_components_not_by_prefix) {
    EXPECT_TRUE(engine::path_is_inside("/data/assets/a.png", "/data/assets"));
    EXPECT_TRUE(engine::path_is_inside("/data/assets/", "/data/assets"));
    EXPECT_TRUE(engine::path_is_inside("/data/assets/x/../a.png", "/data/assets/"));
    EXPECT_FALSE(engine::path_is_inside("/data/assets2/a.png", "/data/assets"));
    EXPECT_FALSE(engine::path_is_inside("/data/assets/../other", "/data/assets"));
    EXPECT_FALSE(engine::path_is_inside("/data", "/data/assets"));
}
