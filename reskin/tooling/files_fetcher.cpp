#include "reskin/tooling/files_fetcher.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <map>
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

constexpr std::size_t max_decode_threads = 8;  // pictures decoded at once, at most
constexpr std::size_t max_batch_entries = 64;  // entries judged ahead of the one at its turn
constexpr std::uint64_t decoded_bytes_per_pixel = 4;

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

/// The destination's components below the data path, when it lies inside it.
std::optional<std::vector<std::string>> destination_parts(const fs::path& dest) {
    const fs::path root = engine::normal_absolute(data_path());
    const fs::path full = engine::normal_absolute(dest);
    if (!engine::path_is_inside(full, root)) {
        return std::nullopt;
    }
    std::string ignored;
    return engine::split_relative(full.lexically_relative(root).string(), ignored);
}

/// Why the list stops at this entry before its type is looked at: a source outside the reskin
/// folder, a destination outside the data path or reached through a link, a missing source.
/// Empty when it may be fetched.
std::string entry_problem(const fs::path& source, const fs::path& dest,
                          const fs::path& cur_reskin) {
    if (!resolves_inside(source, cur_reskin)) {
        return fmt::format("refused {}: it lies outside the reskin folder {}", source.string(),
                           cur_reskin.string());
    }
    const std::optional<std::vector<std::string>> parts = destination_parts(dest);
    if (!parts) {
        return fmt::format("refused {}: it lies outside the data path {}", dest.string(),
                           data_path().string());
    }
    // A link anywhere on the way would let the copy write outside the data path.
    const engine::file_transaction target(data_path());
    if (const std::string why = target.file_problem(*parts);
        why.find("symbolic link") != std::string::npos) {
        return fmt::format("refused {}: {}", dest.string(), why);
    }
    std::error_code code;
    if (!fs::exists(source, code)) {
        return "can't find " + source.string();
    }
    return {};
}

/// What reading and decoding a picture found, kept until its entry's turn comes.
struct image_check {
    bool read = false;
    std::string read_error;
    std::vector<unsigned char> bytes;  // what is copied when the picture passes
    engine::picture_size size;  // 0 by 0 when it does not decode; the header's when too large
    std::string decode_error;
    bool checked = false;  // decoded (or judged by its header), not only read
};

image_check read_image(const fs::path& source) {
    image_check check;
    if (auto bytes = engine::read_file_bytes(source, check.read_error)) {
        check.read = true;
        check.bytes = std::move(*bytes);
    }
    return check;
}

void decode_image(image_check& check) {
    check.checked = true;
    if (!check.read) {
        return;
    }
    // A picture too large to decode is judged by the size its header gives.
    if (const auto header = engine::read_picture_size(check.bytes);
        header && !engine::picture_within_limits(*header)) {
        check.size = *header;
        return;
    }
    if (const auto decoded = engine::decode_picture_size(check.bytes, check.decode_error)) {
        check.size = *decoded;
    }
}

/// Memory a picture takes while it is checked: its file and, decoded, its pixels.
std::uint64_t checking_cost(const image_check& check) {
    const auto header = engine::read_picture_size(check.bytes);
    const std::uint64_t pixels =
        header && engine::picture_within_limits(*header)
            ? static_cast<std::uint64_t>(header->width) * static_cast<std::uint64_t>(header->height)
            : 0;
    return check.bytes.size() + pixels * decoded_bytes_per_pixel;
}

/// True when the headers already show that the picture passes, so the entries after it will
/// be reached; any doubt (wrong size, cut file, unreadable) ends the look-ahead at it.
bool surely_passes(const image_check& check, const FilesFetcher::SingleDataJson& entry) {
    if (!check.read) {
        return false;
    }
    const auto header = engine::read_picture_size(check.bytes);
    return header && header->width == entry.width && header->height == entry.height &&
           engine::picture_within_limits(*header) && engine::picture_is_complete(check.bytes);
}

/// Decodes several pictures at once, since decoding is most of a fetch's time, but only the
/// pictures the list surely reaches from `from` on (never past an entry where it may stop) and
/// only as many as the memory budget holds (one at least): the header sizes tell each one's
/// cost before it is decoded. The picture that would pass the budget is kept read, undecoded,
/// for the next batch. The entries are still judged one by one in list order, so the lines and
/// the stops are the same as decoding each at its turn.
void check_images_ahead(const std::vector<FilesFetcher::SingleDataJson>& entries, std::size_t from,
                        const fs::path& cur_reskin, std::map<std::size_t, image_check>& checks) {
    std::vector<std::size_t> batch;
    std::uint64_t cost = 0;
    for (std::size_t i = from; i < entries.size() && i < from + max_batch_entries; ++i) {
        const FilesFetcher::SingleDataJson& entry = entries[i];
        const fs::path source = cur_reskin / entry.source;
        if (i > from && !entry_problem(source, data_path() / entry.dest, cur_reskin).empty()) {
            break;
        }
        if (entry.type == "file") {
            // A copy that may fail stops the list after the next entry: no look past it.
            std::string ignored;
            const auto parts = destination_parts(data_path() / entry.dest);
            if (!engine::open_regular_file(source, ignored) || !parts ||
                !engine::open_folder_below(
                    data_path(), std::span<const std::string>(*parts).first(parts->size() - 1),
                    nullptr, ignored)) {
                break;
            }
            continue;
        }
        if (entry.type != "image") {
            continue;
        }
        // A picture read before, past the budget of the last batch, is not read again.
        const auto kept = checks.find(i);
        image_check check = kept != checks.end() ? std::move(kept->second) : read_image(source);
        const std::uint64_t picture_cost = checking_cost(check);
        if (i > from && cost + picture_cost > decode_memory_budget()) {
            checks[i] = std::move(check);
            break;
        }
        cost += picture_cost;
        const bool passes = surely_passes(check, entry);
        checks[i] = std::move(check);
        batch.push_back(i);
        if (!passes) {
            break;
        }
    }
    const std::size_t workers = std::min<std::size_t>(
        {batch.size(), std::max(1u, std::thread::hardware_concurrency()), max_decode_threads});
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t at = next++; at < batch.size(); at = next++) {
            decode_image(checks[batch[at]]);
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
}

/// Copies through a file beside the destination moved into place, never through a link.
bool write_destination(const fs::path& source, const fs::path& dest,
                       const engine::file_transaction::content_writer& write) {
    const auto fail = [&] {
        engine::log_error("can't replace " + source.string() + " to " + dest.string());
        return false;
    };
    const std::optional<std::vector<std::string>> parts = destination_parts(dest);
    if (!parts) {
        return fail();
    }
    std::string error;
    // The destination's folder must be there already; it is never made.
    const auto folder = std::span<const std::string>(*parts).first(parts->size() - 1);
    if (!engine::open_folder_below(data_path(), folder, nullptr, error)) {
        return fail();
    }
    engine::file_transaction target(data_path());
    if (!target.stage(*parts, write, error) || !target.commit(error)) {
        return fail();
    }
    return true;
}

bool write_checked_image(const fs::path& source, const fs::path& dest,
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
        // The bytes that were checked are the bytes copied.
        return write_destination(source, dest, [&](int fd, std::string& error) {
            return engine::write_all(fd, check.bytes, error);
        });
    }
    if (!right_size) {
        engine::log_error(
            fmt::format("the size of the image is incorrect \nvalue: {}X{}  should be: {}X{}",
                        check.size.width, check.size.height, entry.width, entry.height));
    }
    return false;
}

}  // namespace

void FilesFetcher::Fetch(const fs::path& files_fetch, const fs::path& cur_reskin) {
    const std::optional<FilesFetcherJson> list = Utils::getJsonObj<FilesFetcherJson>(files_fetch);
    if (!list) {
        return;
    }
    std::map<std::size_t, image_check> checks;
    bool ok = true;
    for (std::size_t i = 0; i < list->fetch.size(); ++i) {
        const SingleDataJson& entry = list->fetch[i];
        const fs::path source = cur_reskin / entry.source;
        const fs::path dest = data_path() / entry.dest;
        if (const std::string problem = entry_problem(source, dest, cur_reskin); !problem.empty()) {
            engine::log_error(problem);
            ok = false;
        }
        if (!ok) {
            break;
        }
        if (entry.type == "image") {
            if (const auto found = checks.find(i);
                found == checks.end() || !found->second.checked) {
                check_images_ahead(list->fetch, i, cur_reskin, checks);
            }
            ok = write_checked_image(source, dest, entry, checks[i]);
            checks.erase(i);
        } else if (entry.type == "file") {
            ok = FetchFile(source, dest, entry);
        } else {
            ok = true;
        }
    }
}

bool FilesFetcher::FetchImage(const fs::path& source_full_path, const fs::path& dest_full_path,
                              const SingleDataJson& singleData) {
    image_check check = read_image(source_full_path);
    decode_image(check);
    return write_checked_image(source_full_path, dest_full_path, singleData, check);
}

bool FilesFetcher::FetchFile(const fs::path& source_full_path, const fs::path& dest_full_path,
                             const SingleDataJson&) {
    std::string error;
    const engine::unique_fd source = engine::open_regular_file(source_full_path, error);
    if (!source) {
        engine::log_error("can't replace " + source_full_path.string() + " to " +
                          dest_full_path.string());
        return false;
    }
    return write_destination(source_full_path, dest_full_path, [&](int fd, std::string& why) {
        return engine::copy_all(source.get(), fd, why);
    });
}

}  // namespace Core
