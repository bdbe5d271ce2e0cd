#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/io/file_io.hpp"
#include "engine/io/relative_path.hpp"
#include "fuzz_targets.hpp"

namespace fuzz {

int relative_path(const std::uint8_t* data, std::size_t size) {
    const std::string_view name(reinterpret_cast<const char*>(data), size);
    const std::string why = engine::relative_path_problem(name);
    std::string error;
    const auto parts = engine::split_relative(name, error);
    // split_relative is the rule: it refuses exactly what the rule refuses, for the same reason.
    if (parts.has_value() != why.empty() || (!parts && error != why)) {
        __builtin_trap();
    }
    const std::string shown = engine::printable_path(name);
    if (std::any_of(shown.begin(), shown.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; })) {
        __builtin_trap();
    }
    if (!parts) {
        return 0;
    }
    // Whatever passes is a plain name below any folder: no part to climb out or be cut short.
    const std::filesystem::path root = "/data/root";
    std::filesystem::path joined = root;
    for (const std::string& part : *parts) {
        if (part.empty() || part == "." || part == ".." ||
            part.find_first_of(std::string_view("\0/", 2)) != std::string::npos) {
            __builtin_trap();
        }
        joined /= part;
    }
    if (!engine::path_is_inside(joined, root) || joined.lexically_normal() == root) {
        __builtin_trap();
    }
    return 0;
}

}  // namespace fuzz
