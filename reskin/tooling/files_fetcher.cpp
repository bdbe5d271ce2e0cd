#include "reskin/tooling/files_fetcher.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>

#include "engine/core/log.hpp"
#include "engine/platform/file_io.hpp"
#include "engine/platform/picture.hpp"
#include "reskin/tooling/tooling_settings.hpp"
#include "reskin/tooling/utils.hpp"

namespace Core {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t max_decode_threads = 8;  // pictures decoded at once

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

/// What reading and decoding a picture found, kept until its entry's turn comes.
struct image_check {
    bool read = false;
    std::string read_error;
    engine::picture_size size;  // 0 by 0 when it does not decode; the header's when too large
    std::string decode_error;
};

image_check check_image(const fs::path& source) {
    image_check check;
    const std::optional<std::vector<unsigned char>> bytes =
        engine::read_file_bytes(source, check.read_error);
    if (!bytes) {
        return check;
    }
    check.read = true;
    // A picture too large to decode is judged by the size its header gives.
    if (const auto header = engine::read_picture_size(*bytes);
        header && !engine::picture_within_limits(*header)) {
        check.size = *header;
        return check;
    }
    if (const auto decoded = engine::decode_picture_size(*bytes, check.decode_error)) {
        check.size = *decoded;
    }
    return check;
}

bool fetch_checked_image(const fs::path& source, const fs::path& dest,
                         const FilesFetcher::SingleDataJson& entry, const image_check& check) {
    if (!check.read) {
        engine::log_error(check.read_error + "\ncan't read " + source.string());
        return false;
    }
    const bool decoded = check.decode_error.empty();
    if (!decoded) {
        engine::log_error(fmt::format("can't decode {}: {}", source.string(), check.decode_error));
    }
    const bool right_size = check.size.width == entry.width && check.size.height == entry.height;
    // An undecodable file reports 0 by 0, which an entry without a size would otherwise accept.
    if (decoded && right_size) {
        return FilesFetcher::FetchFile(source, dest, entry);
    }
    if (!right_size) {
        engine::log_error(
            fmt::format("the size of the image is incorrect \nvalue: {}X{}  should be: {}X{}",
                        check.size.width, check.size.height, entry.width, entry.height));
    }
    return false;
}

/// Decodes the list's pictures ahead, several at once: decoding is most of a fetch's time. The
/// entries are still judged one by one in list order, so the lines and the stops are the same
/// as decoding each picture at its turn; a source outside the reskin folder is never read.
std::vector<std::optional<image_check>> check_images_ahead(
    const std::vector<FilesFetcher::SingleDataJson>& entries, const fs::path& cur_reskin) {
    std::vector<std::optional<image_check>> checks(entries.size());
    std::vector<std::size_t> pending;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].type == "image" &&
            resolves_inside(cur_reskin / entries[i].source, cur_reskin)) {
            pending.push_back(i);
        }
    }
    const std::size_t workers = std::min<std::size_t>(
        {pending.size(), std::max(1u, std::thread::hardware_concurrency()), max_decode_threads});
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t at = next++; at < pending.size(); at = next++) {
            const std::size_t i = pending[at];
            checks[i] = check_image(cur_reskin / entries[i].source);
        }
    };
    std::vector<std::thread> threads;
    for (std::size_t t = 1; t < workers; ++t) {
        threads.emplace_back(work);
    }
    work();
    for (std::thread& thread : threads) {
        thread.join();
    }
    return checks;
}

}  // namespace

void FilesFetcher::Fetch(const fs::path& files_fetch, const fs::path& cur_reskin) {
    const std::optional<FilesFetcherJson> list = Utils::getJsonObj<FilesFetcherJson>(files_fetch);
    if (!list) {
        return;
    }
    const std::vector<std::optional<image_check>> checks =
        check_images_ahead(list->fetch, cur_reskin);
    bool ok = true;
    for (std::size_t i = 0; i < list->fetch.size(); ++i) {
        const SingleDataJson& entry = list->fetch[i];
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
            ok = checks[i] ? fetch_checked_image(source, dest, entry, *checks[i])
                           : FetchImage(source, dest, entry);
        } else if (entry.type == "file") {
            ok = FetchFile(source, dest, entry);
        } else {
            ok = true;
        }
    }
}

bool FilesFetcher::FetchImage(const fs::path& source_full_path, const fs::path& dest_full_path,
                              const SingleDataJson& singleData) {
    return fetch_checked_image(source_full_path, dest_full_path, singleData,
                               check_image(source_full_path));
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
