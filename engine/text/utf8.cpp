/*
 * Converts between code points and UTF-8 without ever failing: what cannot be represented becomes
 * the replacement character. Encoding picks the shortest form by value. Decoding reads the length
 * from the lead byte, gathers six bits from each following byte, and checks the result before
 * accepting it.
 */
#include "engine/text/utf8.hpp"

namespace engine {

void append_utf8(std::string& out, char32_t code_point) {
    // Replaced before the length is chosen, so the replacement takes the ordinary three-byte path.
    if (code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) {
        code_point = utf8_replacement;
    }
    if (code_point < 0x80) {
        out.push_back(static_cast<char>(code_point));
    } else if (code_point < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else if (code_point < 0x10000) {
        // U+20AC, for example, splits into 0x2, 0x02 and 0x2C, giving the bytes E2 82 AC.
        out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    }
}

std::string to_utf8(std::u32string_view code_points) {
    std::string out;
    out.reserve(code_points.size());
    for (const char32_t code_point : code_points) {
        append_utf8(out, code_point);
    }
    return out;
}

std::u32string from_utf8(std::string_view text) {
    std::u32string out;
    // Each pass consumes at least one byte and appends exactly one code point, so this capacity is
    // never exceeded.
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int extra = 0;
        char32_t code_point = 0;
        // The smallest value that needs this length. C0 80 decodes to 0, below 0x80, and is
        // refused as overlong.
        char32_t min = 0;
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1, code_point = lead & 0x1F, min = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, code_point = lead & 0x0F, min = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, code_point = lead & 0x07, min = 0x10000;
        } else {
            out.push_back(utf8_replacement);
            ++i;
            continue;
        }
        // The last continuation byte must lie inside the text; this check comes first so that the
        // loop never reads past the end.
        bool ok = i + static_cast<std::size_t>(extra) < text.size();
        for (int k = 1; ok && k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            code_point = (code_point << 6) | (next & 0x3F);
        }
        if (!ok || code_point < min || code_point > 0x10FFFF ||
            (code_point >= 0xD800 && code_point <= 0xDFFF)) {
            out.push_back(utf8_replacement);
            // Only the lead byte is skipped, so decoding resumes at the very next one: E2 41 gives
            // U+FFFD and then "A", and a cut-off E2 82 gives two U+FFFD.
            ++i;
            continue;
        }
        out.push_back(code_point);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

}  // namespace engine
