#include "engine/platform/file_io.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace engine {
namespace {

struct file_closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using file_handle = std::unique_ptr<std::FILE, file_closer>;

}  // namespace

std::optional<std::vector<unsigned char>> read_file_bytes(const std::filesystem::path& path,
                                                          std::string& error) {
    std::error_code code;
    if (std::filesystem::is_directory(path, code)) {
        error = "it is a folder";
        return std::nullopt;
    }
    file_handle file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    std::vector<unsigned char> bytes;
    unsigned char buffer[1 << 16];
    for (;;) {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
        bytes.insert(bytes.end(), buffer, buffer + got);
        if (got < sizeof buffer) {
            break;
        }
    }
    if (std::ferror(file.get())) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    return bytes;
}

bool write_file_bytes(const std::filesystem::path& path, std::span<const unsigned char> bytes,
                      std::string& error) {
    file_handle file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
        error = std::strerror(errno);
        return false;
    }
    // A full disk may only show when the buffered bytes are flushed at close.
    if (std::fclose(file.release()) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

bool write_text_file(const std::filesystem::path& path, std::string_view text, std::string& error) {
    return write_file_bytes(
        path, std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size()), error);
}

std::filesystem::path normal_absolute(const std::filesystem::path& path) {
    std::error_code code;
    std::filesystem::path absolute = std::filesystem::absolute(path, code);
    if (code) {
        absolute = path;
    }
    absolute = absolute.lexically_normal();
    if (!absolute.has_filename() && absolute.has_parent_path() &&
        absolute != absolute.root_path()) {
        absolute = absolute.parent_path();
    }
    return absolute;
}

bool path_is_inside(const std::filesystem::path& path, const std::filesystem::path& folder) {
    const std::filesystem::path inner = normal_absolute(path);
    const std::filesystem::path outer = normal_absolute(folder);
    auto inner_it = inner.begin();
    for (auto outer_it = outer.begin(); outer_it != outer.end(); ++outer_it, ++inner_it) {
        if (inner_it == inner.end() || *inner_it != *outer_it) {
            return false;
        }
    }
    return true;
}

}  // namespace engine
