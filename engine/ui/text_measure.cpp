/*
 * Measures text by drawing it, and wraps it on top of that measurement. wrap_lines cuts the text
 * at '\n' and hands each paragraph to wrap_paragraph, which joins parts into a line for as long as
 * line_width_pixels says they fit. Widths come from one process-wide cache without a lock, and the
 * text is drawn only on a miss.
 */
#include "engine/ui/text_measure.hpp"

#include <list>
#include <map>
#include <tuple>

#include "engine/render/font.hpp"
#include "engine/render/resources.hpp"

namespace engine {
namespace {

constexpr std::size_t remembered_widths = 1024;

using width_key = std::tuple<std::string, int, std::string>;

/// The last widths measured, the least recently used going first when it is full.
struct width_cache {
    // Front is the most recently used key. Both containers hold the same keys, and each map entry
    // keeps the iterator of its list node, so a hit moves the node without a search.
    std::list<width_key> order;
    std::map<width_key, std::pair<int, std::list<width_key>::iterator>> widths;
};

width_cache& cache() {
    static width_cache c;
    return c;
}

int measure(std::string_view font_path, int pixel_size, std::string_view utf8) {
    auto f = resources::load_font(font_path, pixel_size);
    if (!f) {
        return 0;
    }
    const auto drawn = f->render(utf8, font::align::left);
    return drawn ? drawn->width() : 0;
}

bool breaks_after(char c) {
    return c == ' ' || c == '/' || c == '\\';
}

/// One paragraph (no '\n') broken greedily into lines.
void wrap_paragraph(std::string_view font_path, int pixel_size, std::string_view paragraph,
                    int max_pixels, std::string& out) {
    std::string line;
    std::size_t begin = 0;
    while (begin < paragraph.size()) {
        std::size_t end = begin;
        while (end < paragraph.size() && !breaks_after(paragraph[end])) {
            ++end;
        }
        if (end < paragraph.size()) {
            ++end;  // the break character belongs to the part before it
        }
        const std::string_view part = paragraph.substr(begin, end - begin);
        begin = end;
        std::string candidate = line + std::string(part);
        std::string trimmed = candidate;
        while (!trimmed.empty() && trimmed.back() == ' ') {
            trimmed.pop_back();
        }
        // Spaces at the end do not count towards the width. An empty line takes a part of any
        // width; without that test, a part that is too wide would leave a blank line before it. If
        // "aa bb" fits and "aa bb cc" does not, "aa bb" is written out and "cc" begins the next
        // line.
        if (line.empty() || line_width_pixels(font_path, pixel_size, trimmed) <= max_pixels) {
            line = std::move(candidate);
            continue;
        }
        while (!line.empty() && line.back() == ' ') {
            line.pop_back();
        }
        out += line;
        out += '\n';
        line = std::string(part);
    }
    while (!line.empty() && line.back() == ' ') {
        line.pop_back();
    }
    out += line;
}

}  // namespace

int line_width_pixels(std::string_view font_path, int pixel_size, std::string_view utf8) {
    if (utf8.empty()) {
        return 0;
    }
    width_cache& c = cache();
    width_key key{std::string(font_path), pixel_size, std::string(utf8)};
    if (auto it = c.widths.find(key); it != c.widths.end()) {
        // splice relinks the node, so the iterator stored in the map stays valid.
        c.order.splice(c.order.begin(), c.order, it->second.second);
        return it->second.first;
    }
    const int width = measure(font_path, pixel_size, utf8);
    if (c.widths.size() >= remembered_widths) {
        // The map entry goes first because its key is read from the list node that pop_back
        // destroys.
        c.widths.erase(c.order.back());
        c.order.pop_back();
    }
    // The node must exist before the map entry, which stores begin() as its position.
    c.order.push_front(key);
    c.widths.emplace(std::move(key), std::make_pair(width, c.order.begin()));
    return width;
}

std::string wrap_lines(std::string_view font_path, int pixel_size, std::string_view utf8,
                       int max_pixels) {
    std::string out;
    std::size_t begin = 0;
    while (true) {
        // Without a further '\n', find gives npos and min turns it into the text's end. Text
        // ending in '\n' gets one more pass with an empty paragraph, so the final break is kept.
        const std::size_t end = std::min(utf8.find('\n', begin), utf8.size());
        wrap_paragraph(font_path, pixel_size, utf8.substr(begin, end - begin), max_pixels, out);
        if (end >= utf8.size()) {
            break;
        }
        out += '\n';
        begin = end + 1;
    }
    return out;
}

}  // namespace engine
