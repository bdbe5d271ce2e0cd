/*
 * Keeps the tooling's process-wide settings, each in a function-local static that its getter and
 * setter share. A static is built on first use, so a setting can be read even while other globals
 * are initialised. No lock guards them, so set them before threads that read them start.
 */
#include "reskin/build/tooling_settings.hpp"

namespace Core {
namespace {

std::filesystem::path& stored_data_path() {
    static std::filesystem::path path = ".";
    return path;
}

std::filesystem::path& stored_builds_dir() {
    static std::filesystem::path path;
    return path;
}

std::uint64_t& stored_package_size_limit() {
    // The ULL suffix makes the shift 64-bit: 2 << 30 is 2147483648, one more than a 32-bit int
    // holds.
    static std::uint64_t bytes = 2ULL << 30;
    return bytes;
}

std::uint64_t& stored_decode_memory_budget() {
    static std::uint64_t bytes = 512ULL << 20;
    return bytes;
}

}  // namespace

const std::filesystem::path& data_path() {
    return stored_data_path();
}

void set_data_path(std::filesystem::path path) {
    stored_data_path() = std::move(path);
}

const std::filesystem::path& builds_dir() {
    return stored_builds_dir();
}

void set_builds_dir(std::filesystem::path path) {
    stored_builds_dir() = std::move(path);
}

std::uint64_t package_size_limit() {
    return stored_package_size_limit();
}

void set_package_size_limit(std::uint64_t bytes) {
    stored_package_size_limit() = bytes;
}

std::uint64_t decode_memory_budget() {
    return stored_decode_memory_budget();
}

void set_decode_memory_budget(std::uint64_t bytes) {
    stored_decode_memory_budget() = bytes;
}

}  // namespace Core
