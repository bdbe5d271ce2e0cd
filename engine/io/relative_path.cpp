#include "engine/io/relative_path.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace engine {
namespace {

bool is_control(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

bool is_drive_letter(std::string_view part) {
    return part.size() == 2 && part[1] == ':' &&
           ((part[0] >= 'A' && part[0] <= 'Z') || (part[0] >= 'a' && part[0] <= 'z'));
}

}  // namespace

std::string relative_path_problem(std::string_view name) {
    // A NUL is named apart: the system's calls end a name there, so what follows goes unseen.
    if (name.find('\0') != std::string_view::npos) {
        return "its path holds a NUL byte";
    }
    if (std::any_of(name.begin(), name.end(), is_control)) {
        return "its path holds a control character";
    }
    if (!name.empty() && (name.front() == '/' || name.front() == '\\')) {
        return "its path is absolute";
    }
    bool names_something = false;
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find_first_of("/\\", start), name.size());
        const std::string_view part = name.substr(start, end - start);
        if (part == "..") {
            return "its path climbs out with \"..\"";
        }
        if (part == ".") {
            return "its path has a \".\" part";
        }
        // "C:x" reads as a path from the drive's current folder on Windows, so any first part
        // that starts with a drive letter is refused.
        if (start == 0 && part.size() >= 2 && is_drive_letter(part.substr(0, 2))) {
            return "its path starts with a drive letter";
        }
        names_something = names_something || !part.empty();
        start = end + 1;
    }
    if (!names_something) {
        return "its path names no file";
    }
    return {};
}

std::string printable_path(std::string_view name) {
    std::string shown;
    shown.reserve(name.size());
    for (const char c : name) {
        if (is_control(c)) {
            shown += fmt::format("\\x{:02X}", static_cast<unsigned char>(c));
        } else {
            shown += c;
        }
    }
    return shown;
}

}  // namespace engine
