#include "reskin/tooling/files_fetcher.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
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

constexpr std::size_t max_decode_threads = 8;   // pictures decoded at once, at most
constexpr std::size_t max_ahead_entries = 64;   // entries judged ahead of the one at its turn
constexpr std::size_t max_pending_copies = 32;  // copies put in place (and synced) together
constexpr std::uint64_t decoded_bytes_per_pixel = 4;

/// The two folders every entry is checked against, resolved once for a whole list.
struct fetch_roots {
    explicit fetch_roots(const fs::path& cur_reskin)
        : reskin(cur_reskin), data(engine::normal_absolute(data_path())) {
        std::error_code code;
        const fs::path resolved = fs::weakly_canonical(fs::absolute(cur_reskin, code), code);
        if (!code) {
            reskin_resolved = resolved;
        }
    }

    fs::path reskin;           // the reskin folder as given, for the lines
    fs::path reskin_resolved;  // links resolved; empty when it cannot be resolved
    fs::path data;             // the data path made absolute and normal
    engine::file_transaction data_folders{data_path()};  // reaches the data path's folders
};

// Resolves links too, so a link inside the reskin folder cannot reach outside it.
bool resolves_inside(const fs::path& path, const fs::path& resolved_root) {
    if (resolved_root.empty()) {
        return false;
    }
    std::error_code code;
    const fs::path resolved = fs::weakly_canonical(fs::absolute(path, code), code);
    return !code && engine::path_is_inside(resolved, resolved_root);
}

/// The destination's components below the data path, when it lies inside it.
std::optional<std::vector<std::string>> destination_parts(const fs::path& dest,
                                                          const fs::path& data_root) {
    const fs::path full = engine::normal_absolute(dest);
    if (!engine::path_is_inside(full, data_root)) {
        return std::nullopt;
    }
    std::string ignored;
    return engine::split_relative(full.lexically_relative(data_root).string(), ignored);
}

/// Why the list stops at this entry before its type is looked at: a source outside the reskin
/// folder, a destination outside the data path or reached through a link, a missing source.
/// Empty when it may be fetched.
std::string entry_problem(const fs::path& source, const fs::path& dest, const fetch_roots& roots) {
    if (!resolves_inside(source, roots.reskin_resolved)) {
        return fmt::format("refused {}: it lies outside the reskin folder {}", source.string(),
                           roots.reskin.string());
    }
    const std::optional<std::vector<std::string>> parts = destination_parts(dest, roots.data);
    if (!parts) {
        return fmt::format("refused {}: it lies outside the data path {}", dest.string(),
                           data_path().string());
    }
    // A link anywhere on the way would let the copy write outside the data path.
    if (const std::string why = roots.data_folders.file_problem(*parts);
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
    std::vector<unsigned char> bytes;            // what is copied when the picture passes
    std::optional<engine::picture_size> header;  // the size its header gives, sniffed once
    bool complete = false;                       // the bytes run to the format's end mark
    engine::picture_size size;  // 0 by 0 when it does not decode; the header's when too large
    std::string decode_error;
    bool queued = false;     // handed to the decoders
    bool checked = false;    // decoded (or judged by its header), not only read
    std::uint64_t cost = 0;  // memory counted against the budget while it is in flight
};

image_check read_image(const fs::path& source) {
    image_check check;
    if (auto bytes = engine::read_file_bytes(source, check.read_error)) {
        check.read = true;
        check.bytes = std::move(*bytes);
        check.header = engine::read_picture_size(check.bytes);
        check.complete = check.header && engine::picture_is_complete(check.bytes);
    }
    return check;
}

void decode_image(image_check& check) {
    if (!check.read) {
        return;
    }
    // A picture too large to decode is judged by the size its header gives.
    if (check.header && !engine::picture_within_limits(*check.header)) {
        check.size = *check.header;
        return;
    }
    if (const auto decoded = engine::decode_picture_size(check.bytes, check.decode_error)) {
        check.size = *decoded;
    }
}

/// Memory a picture takes while it is checked: its file and, decoded, its pixels.
std::uint64_t checking_cost(const image_check& check) {
    const std::uint64_t pixels = check.header && engine::picture_within_limits(*check.header)
                                     ? static_cast<std::uint64_t>(check.header->width) *
                                           static_cast<std::uint64_t>(check.header->height)
                                     : 0;
    return check.bytes.size() + pixels * decoded_bytes_per_pixel;
}

/// True when the headers already show that the picture passes, so the entries after it will
/// be reached; any doubt (wrong size, cut file, unreadable) ends the look-ahead at it.
bool surely_passes(const image_check& check, const FilesFetcher::SingleDataJson& entry) {
    return check.read && check.header && check.header->width == entry.width &&
           check.header->height == entry.height && engine::picture_within_limits(*check.header) &&
           check.complete;
}

/// True when the picture decoded at the entry's size.
bool image_passes(const FilesFetcher::SingleDataJson& entry, const image_check& check) {
    // An undecodable file reports 0 by 0, which an entry without a size would otherwise accept.
    return check.read && check.decode_error.empty() && check.size.width == entry.width &&
           check.size.height == entry.height;
}

/// Decodes pictures on worker threads while the main thread judges and copies the ones before
/// them. Started on the first picture handed to it; the workers end with it.
class decoder_pool {
  public:
    decoder_pool() = default;
    decoder_pool(const decoder_pool&) = delete;
    decoder_pool& operator=(const decoder_pool&) = delete;
    ~decoder_pool() {
        {
            const std::lock_guard lock(_mutex);
            _stopping = true;
        }
        _work.notify_all();
        for (std::thread& thread : _threads) {
            thread.join();
        }
    }

    /// Queues the picture; it must stay in place until `wait` has returned for it.
    void submit(image_check& check) {
        if (_threads.empty()) {
            const std::size_t workers = std::min<std::size_t>(
                std::max(1u, std::thread::hardware_concurrency()), max_decode_threads);
            for (std::size_t t = 0; t < workers; ++t) {
                _threads.emplace_back([this] { run(); });
            }
        }
        {
            const std::lock_guard lock(_mutex);
            _queue.push_back(&check);
        }
        _work.notify_one();
    }

    /// Returns once the picture is decoded.
    void wait(const image_check& check) {
        std::unique_lock lock(_mutex);
        _done.wait(lock, [&] { return check.checked; });
    }

  private:
    void run() {
        for (;;) {
            image_check* check = nullptr;
            {
                std::unique_lock lock(_mutex);
                _work.wait(lock, [&] { return _stopping || !_queue.empty(); });
                if (_stopping) {
                    return;  // the list stopped: what is still queued is not needed
                }
                check = _queue.front();
                _queue.pop_front();
            }
            decode_image(*check);
            {
                const std::lock_guard lock(_mutex);
                check->checked = true;
            }
            _done.notify_all();
        }
    }

    std::mutex _mutex;
    std::condition_variable _work;
    std::condition_variable _done;
    std::deque<image_check*> _queue;
    bool _stopping = false;
    std::vector<std::thread> _threads;
};

/// The lines that say why the picture does not pass.
void log_image_failure(const fs::path& source, const FilesFetcher::SingleDataJson& entry,
                       const image_check& check) {
    if (!check.read) {
        engine::log_error(check.read_error + "\ncan't read " + source.string());
        return;
    }
    if (!check.decode_error.empty()) {
        engine::log_error(fmt::format("can't decode {}: {}", source.string(), check.decode_error));
    }
    if (check.size.width != entry.width || check.size.height != entry.height) {
        engine::log_error(
            fmt::format("the size of the image is incorrect \nvalue: {}X{}  should be: {}X{}",
                        check.size.width, check.size.height, entry.width, entry.height));
    }
}

/// Stages a copy beside the destination in `target`, never through a link; the destination's
/// folder must be there already (it is never made). False with its line when it cannot.
bool stage_destination(engine::file_transaction& target, const fs::path& source,
                       const fs::path& dest,
                       const engine::file_transaction::content_writer& write) {
    const std::optional<std::vector<std::string>> parts =
        destination_parts(dest, engine::normal_absolute(data_path()));
    std::string error;
    if (!parts ||
        !engine::open_folder_below(data_path(),
                                   std::span<const std::string>(*parts).first(parts->size() - 1),
                                   nullptr, error) ||
        !target.stage(*parts, write, error)) {
        engine::log_error("can't replace " + source.string() + " to " + dest.string());
        return false;
    }
    return true;
}

/// Copies through a file beside the destination moved into place, never through a link.
bool write_destination(const fs::path& source, const fs::path& dest,
                       const engine::file_transaction::content_writer& write) {
    engine::file_transaction target(data_path());
    if (!stage_destination(target, source, dest, write)) {
        return false;
    }
    if (std::string error; !target.commit(error)) {
        engine::log_error("can't replace " + source.string() + " to " + dest.string());
        return false;
    }
    return true;
}

/// A fetch list worked through in order: the pictures ahead are read and judged by their
/// headers on this thread and decoded on the workers; meanwhile each picture that passed is
/// written beside its destination at its turn, and the copies are put in place (synced
/// together) in groups, so the copies run behind the checks.
class list_fetch {
  public:
    list_fetch(const std::vector<FilesFetcher::SingleDataJson>& entries, const fs::path& cur_reskin)
        : _entries(entries), _roots(cur_reskin) {}

    void run() {
        bool ok = true;
        for (std::size_t i = 0; i < _entries.size(); ++i) {
            const FilesFetcher::SingleDataJson& entry = _entries[i];
            const fs::path source = _roots.reskin / entry.source;
            const fs::path dest = data_path() / entry.dest;
            if (const std::string problem = entry_problem(source, dest, _roots); !problem.empty()) {
                ok = put_in_place() && ok;
                engine::log_error(problem);
                ok = false;
            }
            if (!ok) {
                break;
            }
            if (entry.type == "image") {
                ok = fetch_image(i, source, dest);
            } else if (entry.type == "file") {
                ok = put_in_place() && FilesFetcher::FetchFile(source, dest, entry);
            }
        }
        if (ok) {
            put_in_place();
        }
    }

  private:
    bool fetch_image(std::size_t i, const fs::path& source, const fs::path& dest) {
        look_ahead(i);
        const auto found = _checks.find(i);
        image_check& check = found->second;
        if (!check.queued) {
            submit(check);
        }
        _pool.wait(check);
        _pending_cost += check.cost;
        if (!image_passes(_entries[i], check)) {
            put_in_place();  // the copies before it stay, as when each is written at its turn
            log_image_failure(source, _entries[i], check);
            _checks.erase(found);
            return false;
        }
        if (!_pending) {
            _pending = std::make_unique<engine::file_transaction>(data_path());
        }
        // The bytes that were checked are the bytes copied.
        const bool staged = stage_destination(*_pending, source, dest, [&](int fd, std::string& e) {
            return engine::write_all(fd, check.bytes, e);
        });
        _checks.erase(found);
        if (!staged) {
            put_in_place();
            return false;
        }
        _pending_copies.push_back({source, dest});
        // The copies are put in place in groups (synced together), and before a picture past
        // the memory budget is read.
        return _pending_copies.size() < max_pending_copies && !_budget_blocked ? true
                                                                               : put_in_place();
    }

    /// Puts the staged copies in place; false with a line for each when that fails.
    bool put_in_place() {
        bool ok = true;
        if (_pending && !_pending_copies.empty()) {
            std::string error;
            ok = _pending->commit(error);
            if (!ok) {
                for (const pending_copy& copy : _pending_copies) {
                    engine::log_error("can't replace " + copy.source.string() + " to " +
                                      copy.dest.string());
                }
            }
        }
        _pending.reset();
        _pending_copies.clear();
        _in_flight -= _pending_cost;
        _pending_cost = 0;
        return ok;
    }

    void submit(image_check& check) {
        check.queued = true;
        check.cost = checking_cost(check);
        _in_flight += check.cost;
        _pool.submit(check);
    }

    /// Reads, judges by their headers and queues the pictures the list surely reaches from
    /// entry `from` on (never past an entry where it may stop), as many as the memory budget
    /// holds (one at least): a picture that would pass the budget is kept read, undecoded,
    /// until the copies before it are in place.
    void look_ahead(std::size_t from) {
        _budget_blocked = false;
        if (from < _resume_at) {
            return;  // everything up to the doubtful entry is queued already
        }
        std::size_t j = std::max(_next, from);
        for (; j < _entries.size() && j < from + max_ahead_entries; ++j) {
            const FilesFetcher::SingleDataJson& entry = _entries[j];
            const fs::path source = _roots.reskin / entry.source;
            if (j > from && !entry_problem(source, data_path() / entry.dest, _roots).empty()) {
                _resume_at = j;
                break;
            }
            if (entry.type == "file") {
                // A copy that may fail stops the list after the next entry: no look past it.
                if (!file_copy_may_pass(source, data_path() / entry.dest)) {
                    _resume_at = j + 1;
                    break;
                }
                continue;
            }
            if (entry.type != "image") {
                continue;
            }
            // A picture read before, past the budget, is not read again.
            auto kept = _checks.find(j);
            if (kept == _checks.end()) {
                kept = _checks.emplace(j, read_image(source)).first;
            }
            image_check& check = kept->second;
            if (j > from && _in_flight + checking_cost(check) > decode_memory_budget()) {
                _budget_blocked = true;
                break;
            }
            submit(check);
            if (!surely_passes(check, entry)) {
                _resume_at = j + 1;
                ++j;
                break;
            }
        }
        _next = j;
    }

    bool file_copy_may_pass(const fs::path& source, const fs::path& dest) const {
        std::string ignored;
        const auto parts = destination_parts(dest, _roots.data);
        return engine::open_regular_file(source, ignored) && parts &&
               engine::open_folder_below(
                   data_path(), std::span<const std::string>(*parts).first(parts->size() - 1),
                   nullptr, ignored);
    }

    const std::vector<FilesFetcher::SingleDataJson>& _entries;
    fetch_roots _roots;
    std::map<std::size_t, image_check> _checks;  // read ahead; nodes stay while decoded
    std::size_t _next = 0;                       // the first entry the look-ahead has not judged
    std::size_t _resume_at = 0;    // the look-ahead goes on once the list reaches this entry
    std::uint64_t _in_flight = 0;  // memory of the pictures read and not yet in place
    std::uint64_t _pending_cost = 0;
    bool _budget_blocked = false;  // the look-ahead waits for memory the copies hold
    struct pending_copy {
        fs::path source;
        fs::path dest;
    };
    std::unique_ptr<engine::file_transaction> _pending;  // the copies staged, not in place
    std::vector<pending_copy> _pending_copies;
    decoder_pool _pool;  // last: its workers end before the pictures they decode go
};

}  // namespace

void FilesFetcher::Fetch(const fs::path& files_fetch, const fs::path& cur_reskin) {
    const std::optional<FilesFetcherJson> list = Utils::getJsonObj<FilesFetcherJson>(files_fetch);
    if (!list) {
        return;
    }
    list_fetch(list->fetch, cur_reskin).run();
}

bool FilesFetcher::FetchImage(const fs::path& source_full_path, const fs::path& dest_full_path,
                              const SingleDataJson& singleData) {
    image_check check = read_image(source_full_path);
    decode_image(check);
    if (!image_passes(singleData, check)) {
        log_image_failure(source_full_path, singleData, check);
        return false;
    }
    return write_destination(source_full_path, dest_full_path, [&](int fd, std::string& error) {
        return engine::write_all(fd, check.bytes, error);
    });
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
