#include "reskin/tooling/files_fetcher.hpp"

#include <fmt/format.h>

#include "engine/core/log.hpp"
#include "engine/platform/file_io.hpp"
#include "engine/platform/picture.hpp"
#include "reskin/tooling/tooling_settings.hpp"
#include "reskin/tooling/utils.hpp"

namespace Core {
namespace {

namespace fs = std::filesystem;

// Resolves links too, so a link inside the reskin folder cannot reach outside it.
bool resolves_inside(const fs::path& path, const fs::path& folder) {
    std::error_code code;
    const fs::path resolved = fs::weakly_canonical(fs::absolute(path, code), code);
    if (code) {
        return false;
    }
    const fs::path root = fs::weakly_canonical(fs::absolute(folder, code), code);
    if (code) {
        return false;
    }
    return engine::path_is_inside(resolved, root);
}

}  // namespace

void FilesFetcher::Fetch(const fs::path& files_fetch, const fs::path& cur_reskin) {
    const std::optional<FilesFetcherJson> list = Utils::getJsonObj<FilesFetcherJson>(files_fetch);
    if (!list) {
        return;
    }
    bool ok = true;
    for (const SingleDataJson& entry : list->fetch) {
        const fs::path source = cur_reskin / entry.source;
        const fs::path dest = data_path() / entry.dest;
        std::error_code code;
        if (!resolves_inside(source, cur_reskin)) {
            engine::log_error(fmt::format("refused {}: it lies outside the reskin folder {}",
                                          source.string(), cur_reskin.string()));
            ok = false;
        } else if (!resolves_inside(dest, data_path())) {
            engine::log_error(fmt::format("refused {}: it lies outside the data path {}",
                                          dest.string(), data_path().string()));
            ok = false;
        } else if (!fs::exists(source, code)) {
            engine::log_error("can't find " + source.string());
            ok = false;
        }
        if (!ok) {
            break;
        }
        if (entry.type == "image") {
            ok = FetchImage(source, dest, entry);
        } else if (entry.type == "file") {
            ok = FetchFile(source, dest, entry);
        } else {
            ok = true;
        }
    }
}

bool FilesFetcher::FetchImage(const fs::path& source_full_path, const fs::path& dest_full_path,
                              const SingleDataJson& singleData) {
    std::string error;
    const std::optional<std::vector<unsigned char>> bytes =
        engine::read_file_bytes(source_full_path, error);
    if (!bytes) {
        engine::log_error(error + "\ncan't read " + source_full_path.string());
        return false;
    }
    // A file that does not decode has no size: 0 by 0 fails every size test.
    engine::picture_size size;
    if (const auto decoded = engine::decode_picture_size(*bytes, error)) {
        size = *decoded;
    } else {
        engine::log_error(fmt::format("can't decode {}: {}", source_full_path.string(), error));
    }
    if (size.width == singleData.width && size.height == singleData.height) {
        return FetchFile(source_full_path, dest_full_path, singleData);
    }
    engine::log_error(
        fmt::format("the size of the image is incorrect \nvalue: {}X{}  should be: {}X{}",
                    size.width, size.height, singleData.width, singleData.height));
    return false;
}

bool FilesFetcher::FetchFile(const fs::path& source_full_path, const fs::path& dest_full_path,
                             const SingleDataJson&) {
    std::error_code code;
    if (!fs::is_regular_file(source_full_path, code) ||
        !fs::copy_file(source_full_path, dest_full_path, fs::copy_options::overwrite_existing,
                       code)) {
        engine::log_error("can't replace " + source_full_path.string() + " to " +
                          dest_full_path.string());
        return false;
    }
    return true;
}

void to_json(engine::ordered_json& json, const FilesFetcher::SingleDataJson& entry) {
    json = engine::ordered_json::object();
    json["type"] = entry.type;
    json["width"] = entry.width;
    json["height"] = entry.height;
    json["source"] = entry.source;
    json["dest"] = entry.dest;
}

void from_json(const engine::ordered_json& json, FilesFetcher::SingleDataJson& entry) {
    engine::require_json_object(json, "a fetch entry");
    engine::read_json_field(json, "type", entry.type);
    engine::read_json_field(json, "width", entry.width);
    engine::read_json_field(json, "height", entry.height);
    engine::read_json_field(json, "source", entry.source);
    engine::read_json_field(json, "dest", entry.dest);
}

void to_json(engine::ordered_json& json, const FilesFetcher::FilesFetcherJson& list) {
    json = engine::ordered_json::object();
    json["fetch"] = engine::ordered_json::array();
    for (const auto& entry : list.fetch) {
        engine::ordered_json item;
        to_json(item, entry);
        json["fetch"].push_back(std::move(item));
    }
}

void from_json(const engine::ordered_json& json, FilesFetcher::FilesFetcherJson& list) {
    engine::require_json_object(json, "the fetch list");
    engine::read_json_field(json, "fetch", list.fetch);
}

}  // namespace Core
