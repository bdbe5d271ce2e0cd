#pragma once

#include <string>
#include <string_view>

namespace engine {

/// Why `name`, a relative path taken from outside input (a reskin's files, an archive), cannot
/// name a place below a folder: a part (split on '/' and on '\') holds a NUL or another control
/// character or is "." or "..", the path is absolute (a leading separator, a drive letter), or
/// it names nothing. Empty parts (a doubled or trailing separator) are allowed. Empty when safe.
std::string relative_path_problem(std::string_view name);

/// `name` for an error line: control characters (a NUL among them) shown as \xNN.
std::string printable_path(std::string_view name);

}  // namespace engine
