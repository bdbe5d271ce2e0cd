#pragma once

#include <optional>

#include "reskin/build/console_config.hpp"

namespace reskin_tool {

/// The tool configuration, or none after one error line naming its file.
std::optional<Core::ConsoleConfig::Configuration> read_tool_configuration();

}  // namespace reskin_tool
