#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/io/file_io.hpp"

namespace engine {

enum class picture_format { unknown, png, jpeg };

/// Tells PNG from JPEG by the first bytes, never by a file name.
picture_format detect_picture_format(std::span<const unsigned char> bytes);

struct picture_size {
    int width = 0;   // pixels
    int height = 0;  // pixels
};

/// The size from the header alone (PNG IHDR, JPEG SOFn), without decoding; nullopt if unreadable.
std::optional<picture_size> read_picture_size(std::span<const unsigned char> bytes);

inline constexpr int max_picture_side = 16384;               // pixels
inline constexpr long long max_picture_pixels = 64LL << 20;  // 64 megapixels

/// The most that is read to find a picture's header (a JPEG's frame marker may follow a large
/// block of camera data).
inline constexpr std::size_t picture_header_window = 256 * 1024;  // bytes

/// The largest file that is read whole for a picture of w × h pixels: its uncompressed pixels
/// twice over, and a margin; anything larger is no honest picture of that size.
constexpr std::uint64_t largest_picture_file(int w, int h) {
    return 16ULL * 1024 * 1024 +
           8ULL * static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h);
}

/// True when a picture of `size` may be decoded; a larger one is judged by its header size alone.
bool picture_within_limits(picture_size size);

/// True when the bytes run to the format's end mark (PNG IEND chunk, JPEG EOI marker).
bool picture_is_complete(std::span<const unsigned char> bytes);

/// Decoded pixels: top row first, 4 bytes a pixel in the order R, G, B, A.
struct picture {
    int width = 0;   // pixels
    int height = 0;  // pixels
    std::vector<unsigned char> rgba;
};

/// Decodes PNG or JPEG bytes with the typed SDL2_image loaders (IMG_LoadPNG_RW / IMG_LoadJPG_RW);
/// a picture over the limits is refused by its header size; a truncated file (PNG without IEND,
/// JPEG without EOI) does not decode. On failure returns nullopt and sets `error` to a short
/// description (no file name; the caller adds it). Safe to call on several threads at once.
std::optional<picture> decode_picture(std::span<const unsigned char> bytes, std::string& error);

/// Decodes like decode_picture (same checks, same failures) but keeps only the size, for
/// callers that test a picture without needing its pixels.
std::optional<picture_size> decode_picture_size(std::span<const unsigned char> bytes,
                                                std::string& error);

/// Encodes RGBA pixels as PNG (IMG_SavePNG_RW).
bool encode_png(const picture& pic, std::vector<unsigned char>& out, std::string& error);

/// Encodes RGBA pixels as a baseline JPEG of `quality` 1..100 (IMG_SaveJPG_RW); alpha is dropped.
bool encode_jpeg(const picture& pic, int quality, std::vector<unsigned char>& out,
                 std::string& error);

/// Frees what decoding left with the calling thread (SDL keeps the last error's text per thread
/// and frees it by itself only for threads it started): a worker thread of ours that decoded
/// calls this before it ends.
void end_picture_thread();

}  // namespace engine
