#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "engine/core/result.hpp"
#include "reskin/build/tooling_json.hpp"

namespace Core {

/// The generic JSON file readers and writers that every tooling file goes through. The readers
/// log their own lines and answer nothing, which an empty file answers too, quietly.
struct Utils {
    /// The record read from the JSON file at `path`, or nothing: a file that cannot be read or
    /// parsed into a T is reported with three error lines; an empty file gives nothing quietly.
    template <class T>
    static std::optional<T> getJsonObj(const std::filesystem::path& path);

    /// The record parsed from JSON `text` that belongs to `path` (a file not on disk, such as a
    /// package's props file), reported as `getJsonObj` reports the file at `path`.
    template <class T>
    static std::optional<T> parseJsonObj(std::string_view text, const std::filesystem::path& path);

    /// The record read from the file at `path`; when there is no file, one holding a fresh T
    /// is written first (its folder must exist).
    template <class T>
    static std::optional<T> getOrCreateJsonObj(const std::filesystem::path& path);

    /// Writes a record's JSON to `path`, replacing the file; `indent` spaces a level, or one
    /// compact line when negative. A failure is an error line and false.
    template <class T>
    static bool writeJsonObj(const T& record, const std::filesystem::path& path, int indent);

    /// The folder, created with its parents when missing; an error line (and that line as the
    /// error) when it cannot be made.
    static result<std::filesystem::path> ensureFolder(const std::filesystem::path& folder);

    /// The file's JSON, nothing for an empty file; failures are the three reader lines. Only a
    /// regular file of at most `engine::max_json_file_bytes` is read.
    static std::optional<engine::json> readJsonFile(const std::filesystem::path& path);
    /// The JSON of `text`, nothing when it is empty; failures are the three reader lines.
    static std::optional<engine::json> parseJsonText(std::string_view text,
                                                     const std::filesystem::path& path);
    /// The three error lines of a failed read: the path, "more data:", and `description`.
    static void logReadFailure(const std::filesystem::path& path, const std::string& description);
    /// Writes JSON text to `path` through a temporary file, so a failed write leaves the old
    /// file whole. A failure is an error line and false.
    static bool writeJsonFile(const engine::ordered_json& json, const std::filesystem::path& path,
                              int indent);
};

namespace detail {

template <class T>
std::optional<T> record_of(const std::optional<engine::json>& json,
                           const std::filesystem::path& path) {
    if (!json) {
        return std::nullopt;
    }
    try {
        T record{};
        from_json(*json, record);
        return record;
    } catch (const std::exception& failure) {
        Utils::logReadFailure(path, engine::describe_json_failure(failure));
        return std::nullopt;
    }
}

}  // namespace detail

template <class T>
std::optional<T> Utils::getJsonObj(const std::filesystem::path& path) {
    return detail::record_of<T>(readJsonFile(path), path);
}

template <class T>
std::optional<T> Utils::parseJsonObj(std::string_view text, const std::filesystem::path& path) {
    return detail::record_of<T>(parseJsonText(text, path), path);
}

template <class T>
std::optional<T> Utils::getOrCreateJsonObj(const std::filesystem::path& path) {
    std::error_code code;
    if (std::filesystem::exists(path, code)) {
        return getJsonObj<T>(path);
    }
    writeJsonObj(T{}, path, engine::json_readable_indent);
    if (std::filesystem::exists(path, code)) {
        return getJsonObj<T>(path);
    }
    return std::nullopt;
}

template <class T>
bool Utils::writeJsonObj(const T& record, const std::filesystem::path& path, int indent) {
    engine::ordered_json json;
    to_json(json, record);
    return writeJsonFile(json, path, indent);
}

}  // namespace Core
