#include "reskin/authoring/picture_check.hpp"

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <system_error>
#include <thread>

#include "engine/core/result.hpp"
#include "engine/formats/picture.hpp"

namespace authoring {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t header_window = engine::picture_header_window;
std::uint64_t largest_file(int w, int h) {
    return engine::largest_picture_file(w, h);
}
// How far, in pictures a thread, the workers may decode ahead of the main thread.
constexpr std::size_t pictures_per_thread_batch = 8;

/// What a worker finds; turned into sprites on the main thread, which owns the textures.
struct raw_verdict {
    picture_verdict::kind result = picture_verdict::kind::missing;
    int width = 0;
    int height = 0;
    std::string reason;
    std::vector<unsigned char> pixels;  // kept when asked
    int thumb_w = 0;
    int thumb_h = 0;
    std::vector<unsigned char> thumb;
};

/// Up to `limit` bytes from the start of a regular file, read straight into their buffer, or
/// the verdict's reason when it cannot be read.
result<std::vector<unsigned char>> read_start(const fs::path& path, std::uint64_t limit) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        return fail_with("it cannot be read");
    }
    const std::streamoff size = in.tellg();
    if (size < 0) {
        return fail_with("it cannot be read");
    }
    std::vector<unsigned char> bytes(
        static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(size), limit)));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (static_cast<std::size_t>(in.gcount()) != bytes.size()) {
        return fail_with("it cannot be read");
    }
    return bytes;
}

/// A copy of the picture whose longer side is `side` texels. Each texel is the mean of four
/// samples spread over the pixels it covers (alpha weighted, so that transparent edges do not
/// darken): a thumbnail is small on screen, and a full box filter would cost as much as the
/// decoding itself.
void shrink(const engine::picture& pic, int side, raw_verdict& out) {
    const int longer = std::max(pic.width, pic.height);
    if (side >= longer) {
        out.thumb_w = pic.width;
        out.thumb_h = pic.height;
        out.thumb = pic.rgba;
        return;
    }
    const int tw = std::max(1, pic.width * side / longer);
    const int th = std::max(1, pic.height * side / longer);
    out.thumb_w = tw;
    out.thumb_h = th;
    out.thumb.assign(static_cast<std::size_t>(tw) * static_cast<std::size_t>(th) * 4, 0);
    // Sample columns and rows at a quarter and three quarters of each texel.
    std::vector<int> xs(static_cast<std::size_t>(tw) * 2), ys(static_cast<std::size_t>(th) * 2);
    for (int i = 0; i < tw * 2; ++i) {
        xs[static_cast<std::size_t>(i)] =
            std::min(pic.width - 1, (2 * i + 1) * pic.width / (tw * 4));
    }
    for (int i = 0; i < th * 2; ++i) {
        ys[static_cast<std::size_t>(i)] =
            std::min(pic.height - 1, (2 * i + 1) * pic.height / (th * 4));
    }
    const auto stride = static_cast<std::size_t>(pic.width) * 4;
    unsigned char* q = out.thumb.data();
    for (int ty = 0; ty < th; ++ty) {
        const unsigned char* rows[2] = {
            &pic.rgba[static_cast<std::size_t>(ys[2 * static_cast<std::size_t>(ty)]) * stride],
            &pic.rgba[static_cast<std::size_t>(ys[2 * static_cast<std::size_t>(ty) + 1]) * stride]};
        for (int tx = 0; tx < tw; ++tx, q += 4) {
            unsigned r = 0, g = 0, b = 0, a = 0;
            for (const unsigned char* row : rows) {
                for (int k = 0; k < 2; ++k) {
                    const unsigned char* p =
                        row +
                        static_cast<std::size_t>(
                            xs[2 * static_cast<std::size_t>(tx) + static_cast<std::size_t>(k)]) *
                            4;
                    r += unsigned{p[0]} * p[3];
                    g += unsigned{p[1]} * p[3];
                    b += unsigned{p[2]} * p[3];
                    a += p[3];
                }
            }
            if (a > 0) {
                q[0] = static_cast<unsigned char>(r / a);
                q[1] = static_cast<unsigned char>(g / a);
                q[2] = static_cast<unsigned char>(b / a);
            }
            q[3] = static_cast<unsigned char>(a / 4);
        }
    }
}

/// Thread-safe: reads and judges one file.
raw_verdict judge(const fs::path& path, engine::vec2 required, int thumbnail_side) {
    raw_verdict v;
    std::error_code code;
    const fs::file_status status = fs::status(path, code);
    if (code || !fs::exists(status)) {
        v.result = picture_verdict::kind::missing;
        return v;
    }
    v.result = picture_verdict::kind::unloadable;
    if (!fs::is_regular_file(status)) {
        v.reason = "it is not a regular file";
        return v;
    }
    const int want_w = static_cast<int>(required.x), want_h = static_cast<int>(required.y);
    auto head = read_start(path, header_window);
    if (!head) {
        v.reason = head.error();
        return v;
    }
    if (engine::detect_picture_format(*head) == engine::picture_format::unknown) {
        v.reason = "it is neither a PNG nor a JPEG picture";
        return v;
    }
    const std::optional<engine::picture_size> size = engine::read_picture_size(*head);
    if (!size) {
        v.reason = "its header cannot be read";
        return v;
    }
    // The header decides a wrong size: nothing of such a file is decoded, whatever it claims.
    if (size->width != want_w || size->height != want_h) {
        v.result = picture_verdict::kind::wrong_size;
        v.width = size->width;
        v.height = size->height;
        return v;
    }
    const std::uint64_t file_size = fs::file_size(path, code);
    if (code || file_size > largest_file(want_w, want_h)) {
        v.reason = "the file is far larger than a picture of its size";
        return v;
    }
    if (file_size > head->size()) {
        head = read_start(path, file_size);
        if (!head) {
            v.reason = head.error();
            return v;
        }
    }
    std::string error;
    std::optional<engine::picture> pic = engine::decode_picture(*head, error);
    if (!pic) {
        v.reason = error;
        return v;
    }
    if (pic->width != want_w || pic->height != want_h) {
        v.result = picture_verdict::kind::wrong_size;
        v.width = pic->width;
        v.height = pic->height;
        return v;
    }
    v.result = picture_verdict::kind::accepted;
    v.width = pic->width;
    v.height = pic->height;
    if (thumbnail_side > 0) {
        shrink(*pic, thumbnail_side, v);
    }
    // Handed to the texture as they are, so that the main thread copies and clears nothing.
    v.pixels = std::move(pic->rgba);
    return v;
}

/// The pixels of a picture file read again, or transparent pixels of the size when the file
/// changed or went since it was checked.
std::vector<unsigned char> reload(const fs::path& path, int w, int h) {
    std::string ignored;
    auto bytes = read_start(path, largest_file(w, h));
    auto decoded = bytes ? engine::decode_picture(*bytes, ignored) : std::nullopt;
    if (!decoded || decoded->width != w || decoded->height != h) {
        return std::vector<unsigned char>(
            static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4, 0);
    }
    return std::move(decoded->rgba);
}

/// Main thread: the sprites of a verdict.
picture_verdict finish(const fs::path& path, raw_verdict raw,
                       const picture_check_options& options) {
    picture_verdict v;
    v.result = raw.result;
    v.width = raw.width;
    v.height = raw.height;
    v.reason = std::move(raw.reason);
    if (v.result != picture_verdict::kind::accepted) {
        return v;
    }
    const int w = raw.width, h = raw.height;
    auto tex = std::make_shared<engine::texture>(w, h, std::move(raw.pixels), path.stem().string());
    // Once uploaded the drawn copy is the renderer's; the file gives the pixels again if needed.
    tex->set_reloadable([path, w, h] { return reload(path, w, h); });
    if (!options.keep_pixels) {
        tex->drop_pixels();
    }
    v.sprite = std::make_shared<engine::sprite>(std::move(tex));
    if (!raw.thumb.empty()) {
        v.thumbnail = engine::make_sprite(raw.thumb_w, raw.thumb_h, std::move(raw.thumb),
                                          path.stem().string() + " thumbnail");
    }
    return v;
}

}  // namespace

picture_verdict check_picture(const fs::path& path, engine::vec2 required,
                              const picture_check_options& options) {
    return finish(path, judge(path, required, options.thumbnail_side), options);
}

unsigned picture_check_threads(std::size_t files) {
#ifdef __EMSCRIPTEN__
    // A page has one thread: the main thread judges every file itself.
    (void)files;
    return 0;
#else
    constexpr unsigned most_threads = 8;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(
        std::min<std::size_t>({cores, most_threads, std::max<std::size_t>(files, 1)}));
#endif
}

folder_verdict check_pictures(const std::vector<fs::path>& files, engine::vec2 required,
                              const picture_check_options& options) {
    folder_verdict out;
    const unsigned threads = picture_check_threads(files.size());
    // Workers decode ahead of the main thread, which turns each picture into sprites in file
    // order as soon as it is ready; they stay at most a window ahead, which bounds the memory
    // of the decoded pictures waiting, and stop at the first file that fails.
    const std::size_t window = static_cast<std::size_t>(threads) * pictures_per_thread_batch;
    std::vector<raw_verdict> raw(files.size());
    std::vector<char> ready(files.size(), 0);
    std::mutex lock;
    std::condition_variable changed;
    std::size_t next = 0;      // the next file a worker takes
    std::size_t consumed = 0;  // files the main thread has finished
    bool stop = false;
    auto work = [&] {
        std::unique_lock<std::mutex> held(lock);
        for (;;) {
            changed.wait(held,
                         [&] { return stop || next >= files.size() || next < consumed + window; });
            if (stop || next >= files.size()) {
                held.unlock();
                engine::end_picture_thread();
                return;
            }
            const std::size_t i = next++;
            held.unlock();
            raw_verdict verdict = judge(files[i], required, options.thumbnail_side);
            held.lock();
            raw[i] = std::move(verdict);
            ready[i] = 1;
            changed.notify_all();
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
        try {
            pool.emplace_back(work);
        } catch (const std::system_error&) {
            break;
        }
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        raw_verdict verdict;
        {
            std::unique_lock<std::mutex> held(lock);
            if (pool.empty() && !ready[i]) {
                // No worker could be started: the main thread judges the file itself.
                held.unlock();
                verdict = judge(files[i], required, options.thumbnail_side);
                held.lock();
            } else {
                changed.wait(held, [&] { return ready[i] != 0; });
                verdict = std::move(raw[i]);
            }
        }
        const bool accepted = verdict.result == picture_verdict::kind::accepted;
        out.verdicts.push_back(finish(files[i], std::move(verdict), options));
        std::lock_guard<std::mutex> held(lock);
        consumed = i + 1;
        if (!accepted) {
            out.first_failure = i;
            stop = true;
        }
        changed.notify_all();
        if (stop) {
            break;
        }
    }
    {
        std::lock_guard<std::mutex> held(lock);
        stop = true;
        changed.notify_all();
    }
    for (std::thread& t : pool) {
        t.join();
    }
    return out;
}

}  // namespace authoring
