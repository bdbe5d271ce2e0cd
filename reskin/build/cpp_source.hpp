#pragma once

#include <string>
#include <string_view>

#include "engine/core/result.hpp"

namespace Core {

/// The bytes of `value` as the inside of a C++ string literal: \\ \" \? \n \r \t by name,
/// other printable ASCII as it is, every other byte as a three-digit octal escape.
std::string escape_cpp_string(std::string_view value);

/// Whether `name` can name a C++ class or member; otherwise the reason ("is not a C++
/// identifier", "is a C++ keyword", "is a reserved identifier", "is a macro of the C or C++
/// standard headers" such as NULL, EOF, errno or SIZE_MAX).
result<void> check_cpp_name(std::string_view name);

}  // namespace Core
