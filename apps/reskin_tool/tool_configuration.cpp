/*
 * Fetches the tool configuration and logs a failure itself, so callers needn't.
 */
#include "apps/reskin_tool/tool_configuration.hpp"

#include "engine/core/log.hpp"

namespace reskin_tool {

std::optional<Core::ConsoleConfig::Configuration> read_tool_configuration() {
    auto config = Core::ConsoleConfig::GetConfiguration();
    if (!config) {
        engine::log_error("no tool configuration in " +
                          Core::ConsoleConfig::getConfigurationPath().string());
        return std::nullopt;
    }
    // The empty case has returned above, so a value is here to take.
    return *std::move(config);
}

}  // namespace reskin_tool
