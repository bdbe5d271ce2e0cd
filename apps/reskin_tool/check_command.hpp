#pragma once

#include <string>
#include <vector>

namespace reskin_tool {

/// `check PATH [--json]`: prints what the package or reskin folder at PATH breaks of the slots'
/// rules, as text lines or (when `flag` is "--json") one JSON report; true when it is clean.
bool check_command(const std::vector<std::string>& args, const std::string& flag);

}  // namespace reskin_tool
