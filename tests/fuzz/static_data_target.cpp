#include <string>
#include <string_view>

#include "engine/core/log.hpp"
#include "fuzz_targets.hpp"
#include "reskin/build/static_data_generator.hpp"
#include "reskin/build/utils.hpp"

namespace fuzz {

int static_data(const std::uint8_t* data, std::size_t size) {
    engine::set_log_to_stderr(false);
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto props =
        Core::Utils::parseJsonObj<Core::StaticDataGenerator::StaticPropsJson>(text, "props.json");
    if (!props) {
        return 0;
    }
    if (const auto generated =
            Core::StaticDataGenerator::GenerateText(*props, "generated_reskinData")) {
        const std::string& header = *generated;
        // Every value is escaped, so each prop is one line: none can add a line of its own.
        std::size_t lines = 0;
        for (const char c : header) {
            lines += c == '\n' ? 1 : 0;
        }
        if (lines != props->string_props.size() + props->int_props.size() + 3) {
            __builtin_trap();
        }
    }
    return 0;
}

}  // namespace fuzz
