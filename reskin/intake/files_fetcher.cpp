#include "reskin/intake/files_fetcher.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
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
#include "engine/formats/picture.hpp"
#include "engine/io/file_io.hpp"
#include "engine/io/relative_path.hpp"
#include "reskin/build/tooling_settings.hpp"
#include "reskin/build/utils.hpp"

namespace Core {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t max_decode_threads = 8;  // pictures decoded at once, at most
// Entries judged ahead of the one at its turn (the memory budget bounds them too): enough that
// every worker finds a picture queued while the copies before it are synced and renamed.
constexpr std::size_t max_ahead_entries = 256;
// Pictures queued for each worker before the look-ahead yields to the copies at their turn.
constexpr std::size_t queued_per_worker = 4;

/// How far the look-ahead goes: each picture ahead may hold two descriptors (its source, its
/// destination's folder), which must stay well below the process's limit.
std::size_t ahead_entries() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return max_ahead_entries;
    }
    return std::clamp<std::size_t>(static_cast<std::size_t>(limit.rlim_cur) / 4, 8,
                                   max_ahead_entries);
}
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

/// Why the list stops at this entry before its type is looked at: a source or destination path
/// the path rule refuses (a NUL, a control character, a "." or ".." part, an absolute path),
/// a source outside the reskin folder, a destination outside the data path or reached through
/// a link, a missing source. Empty when it may be fetched.
std::string entry_problem(std::size_t index, const FilesFetcher::SingleDataJson& entry,
                          const fetch_roots& roots) {
    // Judged as text first: a path cut short at a NUL by the system, or one that climbs back in
    // ("a/../b"), must never reach the checks below as another path than the entry names.
    for (const auto& [key, text] : {std::pair{"source", &entry.source}, {"dest", &entry.dest}}) {
        if (const std::string why = engine::relative_path_problem(*text); !why.empty()) {
            return fmt::format("refused fetch entry {} (\"{}\": \"{}\"): {}", index + 1, key,
                               engine::printable_path(*text), why);
        }
    }
    const fs::path source = roots.reskin / entry.source;
    const fs::path dest = data_path() / entry.dest;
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
std::uint64_t checking_cost(const image_check& check, std::uint64_t file_size) {
    const std::uint64_t pixels = check.header && engine::picture_within_limits(*check.header)
                                     ? static_cast<std::uint64_t>(check.header->width) *
                                           static_cast<std::uint64_t>(check.header->height)
                                     : 0;
    return std::max<std::uint64_t>(file_size, check.bytes.size()) +
           pixels * decoded_bytes_per_pixel;
}

/// True when the picture decoded at the entry's size.
bool image_passes(const FilesFetcher::SingleDataJson& entry, const image_check& check) {
    // An undecodable file reports 0 by 0, which an entry without a size would otherwise accept.
    return check.read && check.decode_error.empty() && check.size.width == entry.width &&
           check.size.height == entry.height;
}

/// Decodes pictures on worker threads while the main thread judges and copies the ones before
/// them. Started on the first picture handed to it; the workers end with it.
/// A picture handed to the workers: its source opened and its first bytes read on the main
/// thread; the rest read, the picture decoded and, when it passes, written under a temporary
/// name beside its destination on a worker.
struct image_job {
    std::size_t index = 0;  // its entry's place in the list
    fs::path source;
    fs::path dest;
    const FilesFetcher::SingleDataJson* entry = nullptr;
    engine::unique_fd input;      // open until the worker has read it all
    std::uint64_t file_size = 0;  // as the open file said
    image_check check;            // its bytes hold the first bytes until the worker reads
    engine::unique_fd folder;     // the destination's folder, reached without links
    std::string leaf;             // the destination's name in that folder
    std::string temporary;        // the copy's name there; empty when none was written
    engine::unique_fd copy;       // the copy, open until it is synced at its turn
    bool looks_sound = false;     // its header and end mark show it passes (main thread only)
    bool decoded = false;         // queued again, it is to be written (workers only)
    bool staged = false;  // the copy is written, its write-back started, and waits for its turn
    std::uint64_t folder_device = 0;  // the folder, synced once after its last rename
    std::uint64_t folder_inode = 0;
    std::string stage_error;  // why the copy could not be written, when it could not
};

std::atomic<std::uint64_t> temporary_counter{0};

/// The line of a copy that failed, with the cause the system gave.
std::string replace_failure(const fs::path& source, const fs::path& dest, const std::string& why) {
    return fmt::format("can't replace {} to {}: {}", source.string(), dest.string(), why);
}

/// Writes the picture's bytes into a new file beside its destination, never through a link, and
/// keeps it open for its sync; the destination's folder must be there already (it is never made).
bool stage_copy(image_job& job) {
    const std::optional<std::vector<std::string>> parts =
        destination_parts(job.dest, engine::normal_absolute(data_path()));
    std::string& error = job.stage_error;
    if (!parts) {
        error = "it lies outside the data path " + data_path().string();
        return false;
    }
    job.folder = engine::open_folder_below(
        data_path(), std::span<const std::string>(*parts).first(parts->size() - 1), nullptr, error);
    if (!job.folder) {
        return false;
    }
    job.leaf = parts->back();
    const std::string& leaf = job.leaf;
    struct stat info {};
    if (::fstatat(job.folder.get(), leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISREG(info.st_mode)) {
        // A folder or anything else there is never replaced.
        error =
            job.dest.string() + (S_ISDIR(info.st_mode) ? " is a folder" : " is not a regular file");
        return false;
    }
    if (::fstat(job.folder.get(), &info) != 0) {
        error = fmt::format("can't read its folder: {}", std::strerror(errno));
        return false;
    }
    job.folder_device = info.st_dev;
    job.folder_inode = info.st_ino;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name =
            fmt::format(".{}.{}-{}.fetch", leaf, ::getpid(), temporary_counter.fetch_add(1));
        engine::unique_fd out(::openat(job.folder.get(), name.c_str(),
                                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!out && errno == EEXIST) {
            continue;
        }
        if (!out) {
            error = fmt::format("can't create a copy beside it: {}", std::strerror(errno));
            return false;
        }
        if (!engine::write_all(out.get(), job.check.bytes, error)) {
            ::unlinkat(job.folder.get(), name.c_str(), 0);
            return false;
        }
        job.temporary = std::move(name);
        job.copy = std::move(out);
        return true;
    }
    error = "no free name for a copy beside it";
    return false;
}

/// Reads what the main thread did not: the file past its first bytes.
void read_rest(image_job& job) {
    image_check& check = job.check;
    if (!job.input) {
        return;  // the main thread could not open it, or read it whole
    }
    const std::size_t head = check.bytes.size();
    check.bytes.resize(std::max<std::uint64_t>(job.file_size, head));
    std::size_t at = head;
    while (at < check.bytes.size()) {
        const ssize_t got = ::pread(job.input.get(), check.bytes.data() + at,
                                    check.bytes.size() - at, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            check.read = false;
            check.read_error =
                fmt::format("can't read {}: {}", job.source.string(), std::strerror(errno));
            check.bytes.clear();
            job.input = engine::unique_fd();
            return;
        }
        if (got == 0) {
            break;  // the file grew shorter since it was opened
        }
        at += static_cast<std::size_t>(got);
    }
    check.bytes.resize(at);
    job.input = engine::unique_fd();
    check.header = engine::read_picture_size(check.bytes);
    check.complete = check.header && engine::picture_is_complete(check.bytes);
}

/// Reads, decodes and writes the pictures on worker threads, each copy's write-back started as
/// it is written, while the main thread judges the entries ahead and syncs and renames finished
/// copies into place. A copy is written only once every picture before it has passed its check
/// and every file before it is copied, so no file of an entry past a picture that fails is ever
/// written; the copies are written side by side (one whose write fails stops the list, and the
/// copies after it are removed unrenamed).
/// Started on the first picture handed to it; the workers end with it.
class decoder_pool {
  public:
    explicit decoder_pool(const std::vector<FilesFetcher::SingleDataJson>& entries)
        : _entries(entries), _passed(entries.size(), false) {
        while (_cleared < _entries.size() && _entries[_cleared].type != "image" &&
               _entries[_cleared].type != "file") {
            ++_cleared;
        }
    }
    decoder_pool(const decoder_pool&) = delete;
    decoder_pool& operator=(const decoder_pool&) = delete;
    ~decoder_pool() { stop(); }

    /// Ends the workers: the queued pictures are dropped and a picture waiting for the ones
    /// before it (parked) is not written.
    void stop() {
        {
            const std::lock_guard lock(_mutex);
            _stopping = true;
        }
        _work.notify_all();
        _done.notify_all();
        for (std::thread& thread : _threads) {
            thread.join();
        }
        _threads.clear();
    }

    /// Queues the picture; it must stay in place until `wait` has returned for it.
    void submit(image_job& job) {
        if (_threads.empty()) {
            const std::size_t workers = std::min<std::size_t>(
                std::max(1u, std::thread::hardware_concurrency()), max_decode_threads);
            for (std::size_t t = 0; t < workers; ++t) {
                _threads.emplace_back([this] { run(); });
            }
        }
        {
            const std::lock_guard lock(_mutex);
            _queue.push_back(&job);
        }
        _work.notify_one();
    }

    /// Pictures handed over that no worker has taken up yet.
    std::size_t queued() {
        const std::lock_guard lock(_mutex);
        return _queue.size();
    }

    /// Returns once the picture is decoded and, when it passed, written.
    void wait(const image_job& job) {
        std::unique_lock lock(_mutex);
        _done.wait(lock, [&] { return job.check.checked; });
    }

    /// Whether the picture is checked (and written when it passed), without waiting.
    bool checked(const image_job& job) {
        const std::lock_guard lock(_mutex);
        return job.check.checked;
    }

    /// Records that every entry up to `index` is copied (or needs no copy), which lets the
    /// pictures after it be written.
    void copied_through(std::size_t index) {
        {
            const std::lock_guard lock(_mutex);
            pass(index);
        }
        _done.notify_all();
    }

  private:
    /// Records that the entry passed its checks (a picture) or is copied (a file); the
    /// pictures that waited for it and the ones before it are written next, before any decode.
    void pass(std::size_t index) {
        _passed[index] = true;
        // Entries of other types copy nothing and cannot fail.
        while (_cleared < _entries.size() &&
               (_passed[_cleared] ||
                (_entries[_cleared].type != "image" && _entries[_cleared].type != "file"))) {
            ++_cleared;
        }
        while (!_parked.empty() && _parked.begin()->first < _cleared) {
            _queue.push_front(_parked.begin()->second);
            _parked.erase(_parked.begin());
            _work.notify_one();
        }
    }

    void run() {
        for (;;) {
            image_job* job = nullptr;
            {
                std::unique_lock lock(_mutex);
                _work.wait(lock, [&] { return _stopping || !_queue.empty(); });
                if (_stopping) {
                    break;  // the list stopped: what is still queued is not needed
                }
                job = _queue.front();
                _queue.pop_front();
            }
            if (!job->decoded) {
                read_rest(*job);
                decode_image(job->check);
                job->decoded = true;
                if (!image_passes(*job->entry, job->check)) {
                    std::vector<unsigned char>().swap(job->check.bytes);
                    finish(*job, false);
                    continue;
                }
                // A picture that may be written only once an entry before it has passed waits
                // aside, so that this worker decodes the next one meanwhile instead of idling.
                const std::lock_guard lock(_mutex);
                pass(job->index);
                if (_cleared <= job->index) {
                    _parked.emplace(job->index, job);
                    continue;
                }
            }
            write_and_start_write_back(*job);
        }
        engine::end_picture_thread();
    }

    void write_and_start_write_back(image_job& job) {
        // The copies are written side by side, each worker touching its own file, and each
        // one's write-back starts at once: by its turn, its sync has little left to wait for,
        // and the worker decodes the next picture instead of waiting on the disk.
        const bool written = stage_copy(job);
        // Freed here, not on the main thread: the copy is in the page cache now.
        std::vector<unsigned char>().swap(job.check.bytes);
        if (written) {
            ::sync_file_range(job.copy.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
        }
        finish(job, written);
    }

    void finish(image_job& job, bool staged) {
        {
            const std::lock_guard lock(_mutex);
            job.staged = staged;
            job.check.checked = true;
        }
        _done.notify_all();
    }

    const std::vector<FilesFetcher::SingleDataJson>& _entries;
    std::mutex _mutex;
    std::condition_variable _work;
    std::condition_variable _done;
    std::deque<image_job*> _queue;              // pictures to decode; at the front, copies to write
    std::map<std::size_t, image_job*> _parked;  // passed, waiting for an entry before them
    std::vector<bool> _passed;  // pictures that passed, files copied, entry by entry
    std::size_t _cleared = 0;   // the first entry not known to have passed (or been copied)
    bool _stopping = false;
    std::vector<std::thread> _threads;
};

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
        if (!parts) {
            error = "it lies outside the data path " + data_path().string();
        }
        engine::log_error(replace_failure(source, dest, error));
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
        engine::log_error(replace_failure(source, dest, error));
        return false;
    }
    return true;
}

/// A fetch list worked through in order. This thread judges each entry (paths, links, the
/// picture's header from its first bytes) and hands the pictures ahead to the workers, which
/// read, decode and write them with their write-back started; at each picture's turn it syncs
/// the copy, by then mostly on the disk, and renames it into place, so nothing but syncs and
/// renames runs behind the workers, and the folders are synced at the end.
class list_fetch {
  public:
    list_fetch(const std::vector<FilesFetcher::SingleDataJson>& entries, const fs::path& cur_reskin)
        : _entries(entries),
          _roots(cur_reskin),
          _judged_sound(entries.size(), false),
          _pool(entries) {}
    list_fetch(const list_fetch&) = delete;
    list_fetch& operator=(const list_fetch&) = delete;
    ~list_fetch() {
        // The workers end first, so no copy is written after its temporary is looked for.
        _pool.stop();
        for (const auto& [index, job] : _jobs) {
            remove_temporary(*job);
        }
        for (const auto& job : _pending) {
            remove_temporary(*job);
        }
    }

    void run() {
        bool ok = true;
        for (std::size_t i = 0; i < _entries.size(); ++i) {
            const FilesFetcher::SingleDataJson& entry = _entries[i];
            const fs::path source = _roots.reskin / entry.source;
            const fs::path dest = data_path() / entry.dest;
            // An entry the look-ahead judged sound is not judged again: its source is open or
            // its checks were just made, and its copy is written without following links.
            if (const std::string problem =
                    _judged_sound[i] ? std::string() : entry_problem(i, entry, _roots);
                !problem.empty()) {
                ok = put_in_place() && ok;
                engine::log_error(problem);
                ok = false;
            }
            if (!ok) {
                break;
            }
            if (entry.type == "image") {
                ok = fetch_image(i);
            } else if (entry.type == "file") {
                ok = put_in_place() && FilesFetcher::FetchFile(source, dest, entry);
                if (ok) {
                    _pool.copied_through(i);
                }
            }
        }
        if (ok) {
            put_in_place();
        }
        sync_folders();
    }

  private:
    /// Makes the new names last: one fsync of each folder a copy was renamed in.
    void sync_folders() {
        for (const auto& [id, folder] : _renamed_in) {
            if (::fsync(folder.get()) != 0) {
                engine::log_error(fmt::format("can't sync the folder of the fetched copies: {}",
                                              std::strerror(errno)));
            }
        }
        _renamed_in.clear();
    }

    static void remove_temporary(const image_job& job) {
        if (job.folder && !job.temporary.empty()) {
            ::unlinkat(job.folder.get(), job.temporary.c_str(), 0);
        }
    }

    bool fetch_image(std::size_t i) {
        // The copies before it are synced and renamed when this thread would wait for this
        // picture anyway, a run of them at a time: the syncs of copies written back together
        // share one commit of the file system's journal, where a sync a copy between new writes
        // would each pay one. Their descriptors bound the run. Done before the look-ahead, so
        // that the memory they were counted in is free for it.
        if (const auto ahead = _jobs.find(i);
            !_pending.empty() &&
            (_pending.size() >= _ahead / 2 || ahead == _jobs.end() ||
             !_pool.checked(*ahead->second)) &&
            !put_in_place()) {
            return false;
        }
        look_ahead(i);
        const auto found = _jobs.find(i);
        image_job& job = *found->second;
        if (!job.check.queued) {
            submit(job);
        }
        _pool.wait(job);
        _pending_cost += job.check.cost;
        if (!image_passes(_entries[i], job.check)) {
            put_in_place();  // the copies before it stay, as when each is written at its turn
            log_image_failure(job.source, _entries[i], job.check);
            _jobs.erase(found);
            return false;
        }
        if (!job.staged) {
            put_in_place();
            engine::log_error(replace_failure(job.source, job.dest, job.stage_error));
            _jobs.erase(found);
            return false;
        }
        // Written back since its worker wrote it, the copy is synced and takes its name with
        // the run it ends up in.
        _pending.push_back(std::move(found->second));
        _jobs.erase(found);
        return true;
    }

    /// Syncs the written copies and renames them into place in list order; false with a line
    /// for each copy not put in place when a step fails. Their folders are synced once, at the
    /// end.
    bool put_in_place() {
        bool ok = true;
        std::size_t placed = 0;
        std::string why;
        for (; placed < _pending.size(); ++placed) {
            image_job& job = *_pending[placed];
            // Each copy is on the disk before its name replaces the old file.
            if (::fdatasync(job.copy.get()) != 0) {
                why = fmt::format("can't sync the copy: {}", std::strerror(errno));
                ok = false;
                break;
            }
            if (!job.copy.close(why)) {
                ok = false;
                break;
            }
            if (::renameat(job.folder.get(), job.temporary.c_str(), job.folder.get(),
                           job.leaf.c_str()) != 0) {
                why = fmt::format("can't rename its copy into place: {}", std::strerror(errno));
                ok = false;
                break;
            }
            job.temporary.clear();
            const std::pair<std::uint64_t, std::uint64_t> id{job.folder_device, job.folder_inode};
            if (!_renamed_in.contains(id)) {
                _renamed_in.emplace(id, std::move(job.folder));
            }
        }
        for (std::size_t k = placed; k < _pending.size(); ++k) {
            engine::log_error(replace_failure(_pending[k]->source, _pending[k]->dest, why));
            remove_temporary(*_pending[k]);
            // The copies after a failed one stay out, so the list stops with its order kept.
            why = "a copy before it in the list could not be put in place";
        }
        _pending.clear();
        _in_flight -= _pending_cost;
        _pending_cost = 0;
        return ok;
    }

    void submit(image_job& job) {
        job.check.queued = true;
        _in_flight += job.check.cost;
        _pool.submit(job);
    }

    /// Opens the picture and reads its first bytes, enough for the header of a PNG or of
    /// nearly every JPEG (one whose header lies further on is read on until it is found), and
    /// its last bytes, which hold the format's end mark unless the file is cut short.
    std::unique_ptr<image_job> open_image(std::size_t index, const fs::path& source) const {
        auto job = std::make_unique<image_job>();
        job->index = index;
        job->entry = &_entries[index];
        job->source = source;
        job->dest = data_path() / _entries[index].dest;
        image_check& check = job->check;
        job->input = engine::open_regular_file(source, check.read_error);
        struct stat info {};
        if (job->input && ::fstat(job->input.get(), &info) != 0) {
            check.read_error = std::strerror(errno);
            job->input = engine::unique_fd();
        }
        if (!job->input) {
            return job;
        }
        check.read = true;
        job->file_size = static_cast<std::uint64_t>(info.st_size);
        for (const std::size_t head : {std::size_t{4} << 10, std::size_t{64} << 10}) {
            read_head(*job, head);
            check.header = engine::read_picture_size(check.bytes);
            if (check.header || check.bytes.size() >= job->file_size) {
                break;
            }
        }
        if (!check.header && check.bytes.size() < job->file_size) {
            read_rest(*job);  // rare: the worker then has nothing left to read
        }
        check.cost = checking_cost(check, job->file_size);
        const FilesFetcher::SingleDataJson& entry = _entries[index];
        job->looks_sound = check.header && check.header->width == entry.width &&
                           check.header->height == entry.height &&
                           engine::picture_within_limits(*check.header) && ends_with_end_mark(*job);
        return job;
    }

    /// Reads the file's first `limit` bytes (or all of a shorter file) into its bytes.
    static void read_head(image_job& job, std::size_t limit) {
        std::vector<unsigned char>& bytes = job.check.bytes;
        std::size_t at = bytes.size();
        bytes.resize(
            std::max(at, static_cast<std::size_t>(std::min<std::uint64_t>(job.file_size, limit))));
        while (at < bytes.size()) {
            const ssize_t got = ::pread(job.input.get(), bytes.data() + at, bytes.size() - at,
                                        static_cast<off_t>(at));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                break;  // the worker reads on and reports what fails
            }
            at += static_cast<std::size_t>(got);
        }
        bytes.resize(at);
    }

    /// True when the file ends as a whole PNG (its IEND chunk) or JPEG (its EOI marker) does.
    static bool ends_with_end_mark(const image_job& job) {
        const std::vector<unsigned char>& bytes = job.check.bytes;
        if (!job.input) {
            return engine::picture_is_complete(bytes);  // read whole already
        }
        constexpr std::array<unsigned char, 12> png_end = {0,   0,   0,    0,    'I',  'E',
                                                           'N', 'D', 0xAE, 0x42, 0x60, 0x82};
        std::array<unsigned char, png_end.size()> tail{};
        if (job.file_size < tail.size() ||
            ::pread(job.input.get(), tail.data(), tail.size(),
                    static_cast<off_t>(job.file_size - tail.size())) !=
                static_cast<ssize_t>(tail.size())) {
            return false;
        }
        const bool png = bytes.size() >= 4 && bytes[0] == 0x89 && bytes[1] == 'P';
        return png ? tail == png_end : tail[10] == 0xFF && tail[11] == 0xD9;
    }

    /// Opens, judges by their headers and queues the pictures the list surely reaches from
    /// entry `from` on (never past an entry where it may stop), as many as the memory budget
    /// holds (one at least): a picture that would pass the budget is kept open, unread past
    /// its first bytes, until the copies before it are in place.
    void look_ahead(std::size_t from) {
        if (from < _resume_at) {
            return;  // everything up to the doubtful entry is queued already
        }
        std::size_t j = std::max(_next, from);
        for (; j < _entries.size() && j < from + _ahead; ++j) {
            // With work enough queued for every worker, this thread goes back to putting copies
            // in place, so that the renames keep pace with the workers instead of trailing them.
            if (j > from && _pool.queued() >= queued_per_worker * max_decode_threads) {
                break;
            }
            const FilesFetcher::SingleDataJson& entry = _entries[j];
            const fs::path source = _roots.reskin / entry.source;
            if (j > from && !_judged_sound[j]) {
                if (!entry_problem(j, entry, _roots).empty()) {
                    _resume_at = j;
                    break;
                }
                _judged_sound[j] = true;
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
            // A picture opened before, past the budget, is not opened again.
            auto kept = _jobs.find(j);
            if (kept == _jobs.end()) {
                kept = _jobs.emplace(j, open_image(j, source)).first;
            }
            image_job& job = *kept->second;
            if (j > from && _in_flight + job.check.cost > decode_memory_budget()) {
                break;
            }
            submit(job);
            if (!job.looks_sound) {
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
    std::map<std::size_t, std::unique_ptr<image_job>> _jobs;  // opened ahead, not yet at turn
    std::vector<bool> _judged_sound;                          // by the look-ahead, entry by entry
    const std::size_t _ahead = ahead_entries();
    std::size_t _next = 0;         // the first entry the look-ahead has not judged
    std::size_t _resume_at = 0;    // the look-ahead goes on once the list reaches this entry
    std::uint64_t _in_flight = 0;  // memory of the pictures read and not yet in place
    std::uint64_t _pending_cost = 0;
    std::vector<std::unique_ptr<image_job>> _pending;  // written, not yet in place
    // The folders copies were renamed in, by file system and inode, synced at the end.
    std::map<std::pair<std::uint64_t, std::uint64_t>, engine::unique_fd> _renamed_in;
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
        engine::log_error(replace_failure(source_full_path, dest_full_path, error));
        return false;
    }
    return write_destination(source_full_path, dest_full_path, [&](int fd, std::string& why) {
        return engine::copy_all(source.get(), fd, why);
    });
}

}  // namespace Core
