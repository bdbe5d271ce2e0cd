#pragma once

#include <string>
#include <string_view>

namespace Core {

/// The bytes of `value` as the inside of a C++ string literal: \\ \" \? \n \r \t by name,
/// other printable ASCII as it is, every other byte as a three-digit octal escape.
std::string escape_cpp_string(std::string_view value);

/// Why `name` cannot name a C++ class or member: empty when it can; otherwise the reason
/// ("is not a C++ identifier", "is a C++ keyword", "is a reserved identifier", "is a macro of
/// the C or C++ standard headers" such as NULL, EOF, errno or SIZE_MAX).
std::string cpp_name_problem(std::string_view name);

}  // namespace Core
