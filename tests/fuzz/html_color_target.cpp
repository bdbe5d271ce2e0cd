#include <string_view>

#include "engine/formats/html_color.hpp"
#include "fuzz_targets.hpp"

namespace fuzz {

int html_color(const std::uint8_t* data, std::size_t size) {
    const engine::optional_color parsed =
        engine::parse_html_color(std::string_view(reinterpret_cast<const char*>(data), size));
    if (parsed.has_value) {
        // What was parsed is written and read back to the same text.
        const std::string text = engine::format_html_color(parsed.value);
        if (engine::format_html_color(engine::parse_html_color(text).value) != text) {
            __builtin_trap();
        }
    }
    return 0;
}

}  // namespace fuzz
