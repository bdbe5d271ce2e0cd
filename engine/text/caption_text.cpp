#include "engine/text/caption_text.hpp"

#include <algorithm>
#include <iterator>

namespace engine {
namespace {

struct code_point_range {
    char32_t first;
    char32_t last;
};

// Unicode 15's White_Space and Default_Ignorable_Code_Point, the controls, and U+2800, which
// fonts draw as an empty cell and which is chosen for exactly that; in ascending order.
constexpr code_point_range BLANKS[] = {
    {0x0000, 0x0020},   {0x007F, 0x00A0},   {0x00AD, 0x00AD}, {0x034F, 0x034F}, {0x061C, 0x061C},
    {0x115F, 0x1160},   {0x1680, 0x1680},   {0x17B4, 0x17B5}, {0x180B, 0x180F}, {0x2000, 0x200F},
    {0x2028, 0x202F},   {0x205F, 0x206F},   {0x2800, 0x2800}, {0x3000, 0x3000}, {0x3164, 0x3164},
    {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFF8}, {0x1BCA0, 0x1BCA3},
    {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
};

}  // namespace

bool is_blank(char32_t code_point) {
    // The first range that does not end before the code point is the only one that can hold it.
    const auto* range =
        std::lower_bound(std::begin(BLANKS), std::end(BLANKS), code_point,
                         [](const code_point_range& r, char32_t cp) { return r.last < cp; });
    return range != std::end(BLANKS) && range->first <= code_point;
}

bool has_visible_character(std::u32string_view code_points) {
    return std::any_of(code_points.begin(), code_points.end(),
                       [](char32_t cp) { return !is_blank(cp); });
}

}  // namespace engine
