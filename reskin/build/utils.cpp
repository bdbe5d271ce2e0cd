/*
 * Reads and writes the tooling's JSON files and makes their folders. A read goes from bytes to
 * text to parsed JSON, which the header's templates turn into records. An empty result covers both
 * empty input and failure; only failure is logged, so callers cannot tell them apart by the value.
 */
#include "reskin/build/utils.hpp"

#include <fmt/format.h>

#include "engine/core/log.hpp"
#include "engine/io/file_io.hpp"

namespace Core {

std::optional<engine::json> Utils::readJsonFile(const std::filesystem::path& path) {
    std::string error;
    const std::optional<std::vector<unsigned char>> bytes =
        engine::read_file_bytes(path, error, engine::max_json_file_bytes);
    if (!bytes) {
        logReadFailure(path, "file error: " + error);
        return std::nullopt;
    }
    return parseJsonText(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), path);
}

std::optional<engine::json> Utils::parseJsonText(std::string_view text,
                                                 const std::filesystem::path& path) {
    // Stripped before the emptiness test, so a file holding only the three-byte mark counts as
    // empty and stays quiet.
    text = engine::strip_utf8_bom(text);
    if (text.empty()) {
        return std::nullopt;
    }
    // Needed for text that never passed through readJsonFile, whose read is already capped at this
    // size.
    if (text.size() > engine::max_json_file_bytes) {
        logReadFailure(path, fmt::format("file error: it is larger than the limit of {} bytes",
                                         engine::max_json_file_bytes));
        return std::nullopt;
    }
    std::string error;
    std::optional<engine::json> json = engine::parse_json(text, error);
    if (!json) {
        logReadFailure(path, error);
    }
    return json;
}

void Utils::logReadFailure(const std::filesystem::path& path, const std::string& description) {
    engine::log_error("somthing warng reasing json in path:" + path.string());
    engine::log_error("more data:");
    engine::log_error(description);
}

bool Utils::writeJsonFile(const engine::ordered_json& json, const std::filesystem::path& path,
                          int indent) {
    std::string text = engine::dump_json(json, indent);
    // Indented output ends with a newline; the compact form, with a negative indent, stays exactly
    // one line without one.
    if (indent >= 0) {
        text += '\n';
    }
    std::string error;
    if (!engine::replace_file_contents(path, text, error)) {
        engine::log_error(fmt::format("can't write {}: {}", path.string(), error));
        return false;
    }
    return true;
}

result<std::filesystem::path> Utils::ensureFolder(const std::filesystem::path& folder) {
    std::error_code code;
    if (!std::filesystem::is_directory(folder, code)) {
        // This call resets the code, so an error left by the folder test above does not count as a
        // failure here.
        std::filesystem::create_directories(folder, code);
        if (code) {
            std::string line = fmt::format("can't create {}: {}", folder.string(), code.message());
            engine::log_error(line);
            // Moved only after it is logged, since the move may leave the string empty.
            return fail_with(std::move(line));
        }
    }
    return folder;
}

}  // namespace Core
