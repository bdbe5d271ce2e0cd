/*
 * Turns icon artwork into the pictures an icon set needs: layers with a clear margin, shapes cut
 * by alpha, one-colour masks, previews, opaque RGB bytes and encoded PNGs. The pictures are RGBA
 * in memory with straight alpha, and nothing is kept between calls. Resize is the scaler behind
 * the layers, the previews and the contact sheet, while Flatten gives both the opaque bytes and
 * the plain background of FromPicture. Cut alone edits its picture in place; the other picture
 * operations return new ones.
 */
#include "reskin/store/icon_layers.hpp"

#include <stb_image_resize.h>
#include <stb_image_write.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace Core {
namespace {

// A launcher's legacy square icon: its corners rounded by this part of its side.
constexpr float CORNER_RADIUS = 1.0f / 6.0f;
constexpr int SUBSAMPLES = 4;  // a side: the shapes' edges are judged at 16 points a pixel
constexpr int SHEET_GAP = 16;
constexpr int SHEET_SHOWN = 256;   // the largest side a picture is shown at on the sheet
constexpr int SHEET_WIDTH = 1280;  // pixels; a row that would pass it goes on the next
constexpr int CHEQUER = 16;

/// Whether the point (x, y) of a unit square, from its top-left corner, is inside `outline`.
bool inside(IconLayers::shape outline, float x, float y) {
    if (outline == IconLayers::shape::circle) {
        const float dx = x - 0.5f, dy = y - 0.5f;
        return dx * dx + dy * dy <= 0.25f;
    }
    const float r = CORNER_RADIUS;
    // Clamping gives the nearest point of the inner square, so the distance is zero in the middle
    // and only the corners are rounded. At (0.02, 0.02) the squared distance is about 0.043, above
    // r * r of 0.028, so the point is outside; (0.02, 0.5) gives 0.022 and is inside.
    const float cx = std::clamp(x, r, 1.0f - r), cy = std::clamp(y, r, 1.0f - r);
    const float dx = x - cx, dy = y - cy;
    return dx * dx + dy * dy <= r * r;
}

// Write callback for the PNG encoder; `context` is the output vector, and appending keeps the
// bytes in order however many pieces they come in.
void append_bytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<unsigned char>*>(context);
    const auto* bytes = static_cast<const unsigned char*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

// The CRC-32 that PNG chunks carry, worked bit by bit without a table, as it runs over a few bytes
// only.
std::uint32_t crc32(const unsigned char* bytes, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) {
            // The subtraction gives all ones when the low bit is set and zero otherwise, so the
            // polynomial is applied only for a set bit.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

/// Puts `picture` over `sheet` at (left, top), blended by its alpha.
void blit(engine::picture& sheet, const engine::picture& picture, int left, int top) {
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const int sx = left + x, sy = top + y;
            // Parts that overhang the sheet are dropped, which keeps the index below within the
            // buffer.
            if (sx < 0 || sy < 0 || sx >= sheet.width || sy >= sheet.height) {
                continue;
            }
            const unsigned char* p = &picture.rgba[(std::size_t(y) * picture.width + x) * 4];
            unsigned char* s = &sheet.rgba[(std::size_t(sy) * sheet.width + sx) * 4];
            const int a = p[3];
            for (int c = 0; c < 3; ++c) {
                // Treats the sheet as opaque; adding 127 rounds to nearest. A value of 200 at
                // alpha 128 over 154 gives (25600 + 19558 + 127) / 255 = 177.
                s[c] = static_cast<unsigned char>((p[c] * a + s[c] * (255 - a) + 127) / 255);
            }
            s[3] = 255;
        }
    }
}

}  // namespace

IconArt IconLayers::FromPicture(const engine::picture& picture, engine::color background) {
    // Flattening a single clear pixel yields the background's bytes with the same rounding and the
    // same handling of its alpha as any flattened picture.
    const std::vector<unsigned char> flat =
        Flatten(engine::picture{1, 1, {0, 0, 0, 0}}, background);
    engine::picture under{picture.width, picture.height, {}};
    under.rgba.reserve(std::size_t(picture.width) * picture.height * 4);
    for (int i = 0; i < picture.width * picture.height; ++i) {
        under.rgba.insert(under.rgba.end(), {flat[0], flat[1], flat[2], 255});
    }
    return IconArt{picture, std::move(under), picture, false};
}

// Scales each pixel's alpha by the share of its sample points inside the outline and leaves the
// colours alone, so clear pixels stay clear. The step comes from the width for both axes, so the
// picture must be square. An opaque edge pixel with 8 of 16 points inside gets (255 * 8 + 8) / 16
// = 128.
void IconLayers::Cut(engine::picture& picture, shape outline) {
    const float step = 1.0f / (static_cast<float>(picture.width) * SUBSAMPLES);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            int covered = 0;
            for (int sy = 0; sy < SUBSAMPLES; ++sy) {
                for (int sx = 0; sx < SUBSAMPLES; ++sx) {
                    const float u = (static_cast<float>(x * SUBSAMPLES + sx) + 0.5f) * step;
                    const float v = (static_cast<float>(y * SUBSAMPLES + sy) + 0.5f) * step;
                    covered += inside(outline, u, v) ? 1 : 0;
                }
            }
            unsigned char& alpha = picture.rgba[(std::size_t(y) * picture.width + x) * 4 + 3];
            alpha = static_cast<unsigned char>((alpha * covered + SUBSAMPLES * SUBSAMPLES / 2) /
                                               (SUBSAMPLES * SUBSAMPLES));
        }
    }
}

int IconLayers::SafeSide(int side) {
    return static_cast<int>(std::lround(static_cast<double>(side) * SAFE_DP / LAYER_DP));
}

// Shrinks the content to the safe square and centres it; the zero-filled margin stays transparent.
// Content that is not square is stretched, as Resize always gives a square.
engine::picture IconLayers::SafeZoneLayer(const engine::picture& content, int side) {
    engine::picture layer{side, side, std::vector<unsigned char>(std::size_t(side) * side * 4, 0)};
    const int safe = SafeSide(side);
    const engine::picture inner = Resize(content, safe);
    // When the difference is odd, the spare pixel falls to the right and bottom margins.
    const int at = (side - safe) / 2;
    for (int y = 0; y < safe; ++y) {
        std::copy_n(inner.rgba.begin() + std::ptrdiff_t(y) * safe * 4, std::size_t(safe) * 4,
                    layer.rgba.begin() + (std::ptrdiff_t(at + y) * side + at) * 4);
    }
    return layer;
}

engine::picture IconLayers::Preview(const engine::picture& background,
                                    const engine::picture& foreground, int side, shape outline) {
    // What a launcher shows of the layers: their middle 72 dp, cut to its shape.
    const int visible = SafeSide(background.width);
    // One offset serves both layers, so the background must be square and the foreground must have
    // its size.
    const int at = (background.width - visible) / 2;
    engine::picture shown{visible, visible,
                          std::vector<unsigned char>(std::size_t(visible) * visible * 4)};
    for (int y = 0; y < visible; ++y) {
        for (int x = 0; x < visible; ++x) {
            const std::size_t from = (std::size_t(at + y) * background.width + at + x) * 4;
            const unsigned char* b = &background.rgba[from];
            const unsigned char* f = &foreground.rgba[from];
            unsigned char* o = &shown.rgba[(std::size_t(y) * visible + x) * 4];
            for (int c = 0; c < 3; ++c) {
                // The background's alpha is not read: it counts as opaque.
                o[c] = static_cast<unsigned char>((f[c] * f[3] + b[c] * (255 - f[3]) + 127) / 255);
            }
            o[3] = 255;
        }
    }
    // The cut comes after the scaling, so the outline's soft edge is worked out for the final
    // pixels and not blurred by the resize.
    engine::picture out = visible == side ? shown : Resize(shown, side);
    Cut(out, outline);
    return out;
}

// Keeps the alpha, which alone carries the shape, and paints every pixel that is not fully clear
// white, even one with an alpha of 1.
engine::picture IconLayers::Monochrome(const engine::picture& layer) {
    engine::picture out = layer;
    for (std::size_t i = 0; i + 3 < out.rgba.size(); i += 4) {
        out.rgba[i] = out.rgba[i + 1] = out.rgba[i + 2] = out.rgba[i + 3] == 0 ? 0 : 255;
    }
    return out;
}

// Expects tightly packed rows, `width * channels` bytes each. The output is cleared first because
// the callback only appends.
result<void> IconLayers::EncodeSrgbPng(const unsigned char* pixels, int width, int height,
                                       int channels, std::vector<unsigned char>& out) {
    out.clear();
    if (stbi_write_png_to_func(append_bytes, &out, width, height, channels, pixels,
                               width * channels) == 0) {
        return fail_with(fmt::format("can't encode a {}x{} PNG", width, height));
    }
    // The sRGB chunk goes right after the header chunk (8 bytes of signature, 25 of IHDR).
    constexpr std::size_t after_header = 8 + 25;
    if (out.size() < after_header) {
        return fail_with("the PNG encoder wrote no header");
    }
    // Four bytes of length (1), four of type, one of data, then four left zero for the checksum.
    std::array<unsigned char, 13> chunk = {0, 0, 0, 1, 's', 'R', 'G', 'B', 0};  // perceptual
    // The checksum covers the type and the data but not the length, hence five bytes from offset
    // 4.
    const std::uint32_t crc = crc32(chunk.data() + 4, 5);
    for (int i = 0; i < 4; ++i) {
        // PNG stores numbers with the highest byte first.
        chunk[9 + i] = static_cast<unsigned char>(crc >> (24 - 8 * i));
    }
    // The chunk has to stand before any palette and the image data, which this place ensures.
    out.insert(out.begin() + after_header, chunk.begin(), chunk.end());
    return {};
}

// Lays everything out first, since the sheet's size is known only then, and draws afterwards. The
// layout points into `groups`, which stays unchanged meanwhile.
engine::picture IconLayers::Sheet(const std::vector<std::vector<engine::picture>>& groups) {
    // Where each picture goes: rows fill from the left, a group starts a row of its own.
    struct placed {
        const engine::picture* picture;
        int side, left, top;
    };
    std::vector<placed> layout;
    int top = SHEET_GAP, width = 0;
    for (const auto& group : groups) {
        int left = SHEET_GAP, row_height = 0;
        for (const engine::picture& p : group) {
            const int side = std::min(p.width, SHEET_SHOWN);
            // With pictures 256 wide, rows place them at 16, 288, 560 and 832; a fifth at 1104
            // would need 1376 pixels, so it wraps. The first of a row never does.
            if (left > SHEET_GAP && left + side + SHEET_GAP > SHEET_WIDTH) {
                top += row_height + SHEET_GAP;
                left = SHEET_GAP;
                row_height = 0;
            }
            layout.push_back({&p, side, left, top});
            left += side + SHEET_GAP;
            row_height = std::max(row_height, side);
            width = std::max(width, left);
        }
        top += row_height + SHEET_GAP * 2;
    }
    // Takes back one of the two gaps left after the last group. Without any groups the sheet is
    // still 32 by 16 pixels.
    const int height = std::max(top - SHEET_GAP, SHEET_GAP);
    width = std::max(width, SHEET_GAP * 2);
    engine::picture sheet{width, height,
                          std::vector<unsigned char>(std::size_t(width) * height * 4, 0)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // A chequerboard in two greys lets the transparent parts of the pictures show.
            const bool light = ((x / CHEQUER) + (y / CHEQUER)) % 2 == 0;
            unsigned char* s = &sheet.rgba[(std::size_t(y) * width + x) * 4];
            s[0] = s[1] = s[2] = light ? 0x9A : 0x80;
            s[3] = 255;
        }
    }
    for (const placed& p : layout) {
        if (p.side == p.picture->width) {
            blit(sheet, *p.picture, p.left, p.top);
        } else {
            blit(sheet, Resize(*p.picture, p.side), p.left, p.top);
        }
    }
    return sheet;
}

engine::picture IconLayers::Resize(const engine::picture& source, int side) {
    engine::picture out{side, side, std::vector<unsigned char>(std::size_t(side) * side * 4)};
    // Four channels with alpha at index 3: colours are filtered in linear light and weighted by
    // alpha, so the hidden colour of clear pixels doesn't bleed into edges.
    stbir_resize_uint8_srgb(source.rgba.data(), source.width, source.height, source.width * 4,
                            out.rgba.data(), side, side, side * 4, 4, 3, 0);
    return out;
}

std::vector<unsigned char> IconLayers::Flatten(const engine::picture& source,
                                               engine::color background) {
    const float a = std::clamp(background.a, 0.0f, 1.0f);
    // A translucent background is itself laid over white first: black at alpha 0.5 becomes 0.5,
    // which a clear pixel then shows as byte 128.
    const float under[3] = {std::clamp(background.r, 0.0f, 1.0f) * a + (1.0f - a),
                            std::clamp(background.g, 0.0f, 1.0f) * a + (1.0f - a),
                            std::clamp(background.b, 0.0f, 1.0f) * a + (1.0f - a)};
    const auto mix = [&under](int c, unsigned char value, unsigned char alpha_byte) {
        const float alpha = static_cast<float>(alpha_byte) / 255.0f;
        const float over = static_cast<float>(value) / 255.0f;
        const float mixed = over * alpha + under[c] * (1.0f - alpha);
        return static_cast<unsigned char>(std::lround(mixed * 255.0f));
    };
    // Most pixels of an icon are fully clear or fully opaque: theirs are looked up, made by
    // the same mix as the others.
    std::array<std::array<unsigned char, 256>, 3> opaque;
    std::array<unsigned char, 3> clear;
    for (int c = 0; c < 3; ++c) {
        clear[c] = mix(c, 0, 0);
        for (int value = 0; value < 256; ++value) {
            opaque[c][value] = mix(c, static_cast<unsigned char>(value), 255);
        }
    }
    std::vector<unsigned char> rgb(std::size_t(source.width) * source.height * 3);
    // Input advances by four bytes and output by three, as the alpha is dropped.
    for (std::size_t i = 0, o = 0; i + 3 < source.rgba.size(); i += 4, o += 3) {
        const unsigned char alpha = source.rgba[i + 3];
        for (int c = 0; c < 3; ++c) {
            rgb[o + c] = alpha == 255 ? opaque[c][source.rgba[i + c]]
                         : alpha == 0 ? clear[c]
                                      : mix(c, source.rgba[i + c], alpha);
        }
    }
    return rgb;
}

}  // namespace Core
