#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace reskin_tool {

/// Exit statuses of the program.
inline constexpr int exit_ok = 0;
inline constexpr int exit_reported_error = 1;  // the operation wrote an error line
inline constexpr int exit_usage = 2;           // the command line was wrong

/// Runs the program on its arguments (without the program name); returns the exit status.
int run(const std::vector<std::string>& args);

}  // namespace reskin_tool
