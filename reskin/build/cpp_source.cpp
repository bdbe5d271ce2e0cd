#include "reskin/build/cpp_source.hpp"

#include <fmt/format.h>
#include <algorithm>
#include <array>
#include <iterator>

namespace Core {
namespace {

// C++20 keywords and alternative tokens; none of them may name a member.
constexpr std::array<std::string_view, 92> cpp_keywords = {
    "alignas",       "alignof",     "and",
    "and_eq",        "asm",         "auto",
    "bitand",        "bitor",       "bool",
    "break",         "case",        "catch",
    "char",          "char8_t",     "char16_t",
    "char32_t",      "class",       "compl",
    "concept",       "const",       "consteval",
    "constexpr",     "constinit",   "const_cast",
    "continue",      "co_await",    "co_return",
    "co_yield",      "decltype",    "default",
    "delete",        "do",          "double",
    "dynamic_cast",  "else",        "enum",
    "explicit",      "export",      "extern",
    "false",         "float",       "for",
    "friend",        "goto",        "if",
    "inline",        "int",         "long",
    "mutable",       "namespace",   "new",
    "noexcept",      "not",         "not_eq",
    "nullptr",       "operator",    "or",
    "or_eq",         "private",     "protected",
    "public",        "register",    "reinterpret_cast",
    "requires",      "return",      "short",
    "signed",        "sizeof",      "static",
    "static_assert", "static_cast", "struct",
    "switch",        "template",    "this",
    "thread_local",  "throw",       "true",
    "try",           "typedef",     "typeid",
    "typename",      "union",       "unsigned",
    "using",         "virtual",     "void",
    "volatile",      "wchar_t",     "while",
    "xor",           "xor_eq",
};

// The names that the C and C++ standard headers define as macros, sorted; listed at build time
// from the compiler's own headers, since they differ between libraries and versions.
constexpr std::string_view standard_macros[] = {
#include "standard_macros.inc"
};

bool is_standard_macro(std::string_view name) {
    return std::binary_search(std::begin(standard_macros), std::end(standard_macros), name);
}

bool is_identifier_start(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool is_identifier_char(char c) {
    return is_identifier_start(c) || (c >= '0' && c <= '9');
}

}  // namespace

std::string escape_cpp_string(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '?':
                // Keeps "??=" and friends from reading as trigraphs in older dialects.
                out += "\\?";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default: {
                const auto byte = static_cast<unsigned char>(c);
                if (byte >= 0x20 && byte < 0x7F) {
                    out += c;
                } else {
                    // Octal takes at most three digits, so a following digit stays itself.
                    out += fmt::format("\\{:03o}", byte);
                }
            }
        }
    }
    return out;
}

result<void> check_cpp_name(std::string_view name) {
    if (name.empty() || !is_identifier_start(name.front()) ||
        !std::all_of(name.begin(), name.end(), is_identifier_char)) {
        return fail_with("is not a C++ identifier");
    }
    if (std::find(cpp_keywords.begin(), cpp_keywords.end(), name) != cpp_keywords.end()) {
        return fail_with("is a C++ keyword");
    }
    if (name.find("__") != std::string_view::npos ||
        (name.size() >= 2 && name[0] == '_' && name[1] >= 'A' && name[1] <= 'Z')) {
        return fail_with("is a reserved identifier");
    }
    if (is_standard_macro(name)) {
        return fail_with("is a macro of the C or C++ standard headers");
    }
    return {};
}

}  // namespace Core
