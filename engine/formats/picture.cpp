/*
 * Recognises PNG and JPEG data, finds its size and end by walking the container structure, and
 * decodes or encodes pixels through SDL2_image. Size and completeness queries use the walkers
 * alone and need no SDL function. Decoding goes through load_surface, where the walkers refuse
 * unusable or oversized input before codec() loads the libraries. Encoding goes through
 * encode_with, which writes into a byte vector by way of a custom stream. The SDL function table
 * is shared by the whole process, and handle deleters and stream callbacks read it directly, so
 * codec() must have succeeded before one of them runs.
 */
#include "engine/formats/picture.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include <fmt/format.h>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>

#ifndef __EMSCRIPTEN__
#include "engine/io/shared_library.hpp"
#endif

namespace engine {
namespace {

constexpr std::array<unsigned char, 8> png_signature = {0x89, 'P',  'N',  'G',
                                                        '\r', '\n', 0x1A, '\n'};

// The caller makes sure that four bytes exist from at. The casts come before the shifts because an
// int could not hold a top byte of 0x80 or more shifted by 24. The bytes 00 00 01 2C give 256 + 44
// = 300.
std::uint32_t read_be32(std::span<const unsigned char> bytes, std::size_t at) {
    return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
           (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
}

unsigned read_be16(std::span<const unsigned char> bytes, std::size_t at) {
    return (unsigned{bytes[at]} << 8) | unsigned{bytes[at + 1]};
}

/// What a walk over a file's chunks or markers found.
struct picture_layout {
    // Stays empty until a valid header is met. A JPEG can reach its end marker without a frame
    // header, so complete does not imply a size.
    std::optional<picture_size> size;
    bool complete = false;
};

// PNG: the signature, then chunks of length, type, data and CRC; IHDR comes first, IEND last.
picture_layout walk_png(std::span<const unsigned char> bytes) {
    picture_layout layout;
    std::size_t at = png_signature.size();
    bool first = true;
    // Twelve bytes are the length, type and CRC of a chunk without data, so the reads below stay
    // in range and the subtraction in the length test cannot wrap.
    while (at + 12 <= bytes.size()) {
        const std::uint32_t length = read_be32(bytes, at);
        const bool is_ihdr = std::memcmp(&bytes[at + 4], "IHDR", 4) == 0;
        const bool is_iend = std::memcmp(&bytes[at + 4], "IEND", 4) == 0;
        // Compared by subtraction because at + 12 + length could overflow where size_t has 32
        // bits. In a 33-byte prefix the IHDR at 8 leaves 33 - 8 - 12 = 13 bytes, just enough for
        // its data.
        if (length > bytes.size() - at - 12) {
            break;
        }
        if (first) {
            if (!is_ihdr || length != 13) {
                break;
            }
            const std::uint32_t width = read_be32(bytes, at + 8);
            const std::uint32_t height = read_be32(bytes, at + 12);
            // The upper bound keeps the casts to int below from overflowing.
            if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) {
                break;
            }
            layout.size = picture_size{static_cast<int>(width), static_cast<int>(height)};
            first = false;
        }
        if (is_iend) {
            layout.complete = true;
            break;
        }
        at += 12 + std::size_t{length};
    }
    return layout;
}

bool is_jpeg_frame_marker(unsigned marker) {
    // SOF0..SOF15, leaving out DHT (C4), JPG (C8) and DAC (CC), which share the range.
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// JPEG: SOI, then marker segments; entropy-coded data follows each SOS until the next marker;
// EOI ends the file. Thumbnails inside APPn segments are skipped with their segment.
picture_layout walk_jpeg(std::span<const unsigned char> bytes, bool stop_at_size) {
    picture_layout layout;
    std::size_t at = 2;
    while (at < bytes.size()) {
        if (bytes[at] != 0xFF) {
            break;
        }
        // A marker may be preceded by several 0xFF fill bytes; the first other byte is its code.
        while (at < bytes.size() && bytes[at] == 0xFF) {
            ++at;
        }
        if (at >= bytes.size()) {
            break;
        }
        const unsigned marker = bytes[at++];
        if (marker == 0xD9) {
            layout.complete = true;
            break;
        }
        // These markers stand alone, with no length field to skip.
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            continue;
        }
        if (marker == 0x00 || marker == 0xD8 || at + 2 > bytes.size()) {
            break;
        }
        const unsigned length = read_be16(bytes, at);
        // The length counts its own two bytes but not the marker, so a value below 2 is invalid.
        if (length < 2 || at + length > bytes.size()) {
            break;
        }
        // The first frame header decides the size. From at it holds length (2 bytes), sample
        // precision (1), height (2), width (2) and component count (1), hence the minimum of 8 and
        // the offsets 3 and 5.
        if (is_jpeg_frame_marker(marker) && !layout.size) {
            if (length < 8) {
                break;
            }
            const int height = static_cast<int>(read_be16(bytes, at + 3));
            const int width = static_cast<int>(read_be16(bytes, at + 5));
            if (width == 0 || height == 0) {
                break;
            }
            layout.size = picture_size{width, height};
            if (stop_at_size) {
                break;
            }
        }
        at += length;
        if (marker == 0xDA) {
            // Inside the entropy-coded data a 0xFF is stuffed (FF 00) or a restart marker.
            while (at + 1 < bytes.size()) {
                if (bytes[at] != 0xFF) {
                    ++at;
                    continue;
                }
                const unsigned next = bytes[at + 1];
                if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
                    at += 2;
                } else if (next == 0xFF) {
                    ++at;
                } else {
                    // A real marker: at stays on its 0xFF for the outer loop, so the further
                    // tables and scans of a progressive file are walked in the same way.
                    break;
                }
            }
            if (at + 1 >= bytes.size()) {
                break;
            }
        }
    }
    return layout;
}

// The functions of SDL2 and SDL2_image that the codec calls. On the desktop they are loaded
// at the first picture decoded or encoded, so that a program that only reads picture headers
// (the tool's fetch-graphics) starts without SDL's libraries and their dependencies.
struct codec_functions {
    // Order matters: the Emscripten build fills the struct by position, so a new field goes in the
    // same place in that list and also needs a lookup in the desktop version.
    SDL_RWops* (*rw_from_const_mem)(const void*, int);
    int (*rw_close)(SDL_RWops*);
    SDL_RWops* (*alloc_rw)();
    void (*free_rw)(SDL_RWops*);
    void (*free_surface)(SDL_Surface*);
    SDL_Surface* (*convert_surface_format)(SDL_Surface*, Uint32, Uint32);
    int (*lock_surface)(SDL_Surface*);
    void (*unlock_surface)(SDL_Surface*);
    SDL_Surface* (*create_surface_from)(void*, int, int, int, int, Uint32);
    const char* (*get_error)();
    int (*set_error)(const char*, ...);
    void (*tls_cleanup)();
    int (*img_init)(int);
    SDL_Surface* (*load_png)(SDL_RWops*);
    SDL_Surface* (*load_jpg)(SDL_RWops*);
    int (*save_png)(SDL_Surface*, SDL_RWops*, int);
    int (*save_jpg)(SDL_Surface*, SDL_RWops*, int, int);
};

// Written once, inside codec(), before functions_ready is set, and not changed afterwards, which
// is why threads read it without a lock.
codec_functions loaded_functions{};
// The release store in codec() pairs with the acquire loads, so a thread that sees true also sees
// the filled table. end_picture_thread can test it without triggering a load.
std::atomic<bool> functions_ready{false};

#ifdef __EMSCRIPTEN__
// The page links SDL into the program: nothing to load.
bool fill_functions(codec_functions& f, std::string&) {
    f = {SDL_RWFromConstMem, SDL_RWclose,       SDL_AllocRW,
         SDL_FreeRW,         SDL_FreeSurface,   SDL_ConvertSurfaceFormat,
         SDL_LockSurface,    SDL_UnlockSurface, SDL_CreateRGBSurfaceWithFormatFrom,
         SDL_GetError,       SDL_SetError,      SDL_TLSCleanup,
         IMG_Init,           IMG_LoadPNG_RW,    IMG_LoadJPG_RW,
         IMG_SavePNG_RW,     IMG_SaveJPG_RW};
    return true;
}
#else
// The runtime libraries of Debian's libsdl2-2.0-0 and libsdl2-image-2.0-0.
constexpr const char* sdl_soname = "libSDL2-2.0.so.0";
constexpr const char* sdl_image_soname = "libSDL2_image-2.0.so.0";

// Never closed once loaded: SDL keeps process-wide state, and a game has them loaded anyway.
bool fill_functions(codec_functions& f, std::string& error) {
    void* image = open_shared_library(sdl_image_soname, error);
    if (image == nullptr) {
        error = "SDL2_image could not be loaded: " + error;
        return false;
    }
    void* sdl = open_shared_library(sdl_soname, error);
    if (sdl == nullptr) {
        error = "SDL2 could not be loaded: " + error;
        return false;
    }
    library_symbols from_sdl(sdl);
    // The names are plain text, so the compiler cannot check that a symbol has the signature its
    // field declares; keep the two in step. The chain is checked once, by complete() after it.
    from_sdl.get("SDL_RWFromConstMem", f.rw_from_const_mem)
        .get("SDL_RWclose", f.rw_close)
        .get("SDL_AllocRW", f.alloc_rw)
        .get("SDL_FreeRW", f.free_rw)
        .get("SDL_FreeSurface", f.free_surface)
        .get("SDL_ConvertSurfaceFormat", f.convert_surface_format)
        .get("SDL_LockSurface", f.lock_surface)
        .get("SDL_UnlockSurface", f.unlock_surface)
        .get("SDL_CreateRGBSurfaceWithFormatFrom", f.create_surface_from)
        .get("SDL_GetError", f.get_error)
        .get("SDL_SetError", f.set_error)
        .get("SDL_TLSCleanup", f.tls_cleanup);
    if (!from_sdl.complete()) {
        error = "SDL2 could not be loaded: " + from_sdl.error();
        return false;
    }
    library_symbols from_image(image);
    from_image.get("IMG_Init", f.img_init)
        .get("IMG_LoadPNG_RW", f.load_png)
        .get("IMG_LoadJPG_RW", f.load_jpg)
        .get("IMG_SavePNG_RW", f.save_png)
        .get("IMG_SaveJPG_RW", f.save_jpg);
    if (!from_image.complete()) {
        error = "SDL2_image could not be loaded: " + from_image.error();
        return false;
    }
    return true;
}
#endif

/// The codec's functions, loaded on first use (with the decoders initialised); null with
/// `error` naming the library that could not be loaded.
const codec_functions* codec(std::string& error) {
    static std::once_flag loading;
    static std::string load_error;
    std::call_once(loading, [] {
        // Filled locally, so a table with missing entries is not published. The lambda returns
        // normally on failure, which uses up the once_flag: later calls report the same load_error
        // and do not try again.
        codec_functions f{};
        if (!fill_functions(f, load_error)) {
            return;
        }
        // The loaders initialise their library on first use without a lock; doing it once here
        // lets pictures be decoded on several threads at once.
        f.img_init(IMG_INIT_PNG | IMG_INIT_JPG);
        loaded_functions = f;
        functions_ready.store(true, std::memory_order_release);
    });
    if (!functions_ready.load(std::memory_order_acquire)) {
        error = load_error;
        return nullptr;
    }
    return &loaded_functions;
}

// Uses the global table because a unique_ptr deleter gets no further argument. unique_ptr skips
// its deleter for null, so an empty surface_handle can be returned before the libraries are
// loaded.
struct rw_closer {
    void operator()(SDL_RWops* rw) const { loaded_functions.rw_close(rw); }
};
struct surface_freer {
    void operator()(SDL_Surface* surface) const { loaded_functions.free_surface(surface); }
};
using surface_handle = std::unique_ptr<SDL_Surface, surface_freer>;

// A write-only SDL stream that appends to a byte vector, since SDL has no growing memory stream.
struct vector_stream {
    std::vector<unsigned char>* out;
    // Offset of the next write; after a seek it may lie before the end of the vector or past it.
    Sint64 position = 0;
};

vector_stream& stream_of(SDL_RWops* rw) {
    return *static_cast<vector_stream*>(rw->hidden.unknown.data1);
}

Sint64 vector_size(SDL_RWops* rw) {
    return static_cast<Sint64>(stream_of(rw).out->size());
}

// Moves the write offset without touching the vector; with 10 bytes stored, RW_SEEK_END and -4
// give 6. An offset past the end is accepted, and the vector grows at the next write.
Sint64 vector_seek(SDL_RWops* rw, Sint64 offset, int whence) {
    vector_stream& stream = stream_of(rw);
    const Sint64 base = whence == RW_SEEK_SET   ? 0
                        : whence == RW_SEEK_CUR ? stream.position
                                                : static_cast<Sint64>(stream.out->size());
    if (base + offset < 0) {
        // SDL_SetError returns -1, which is also the failure result of a seek.
        return loaded_functions.set_error("seek before the start");
    }
    stream.position = base + offset;
    return stream.position;
}

size_t vector_read(SDL_RWops*, void*, size_t, size_t) {
    return 0;
}

// Overwrites from the current offset and extends the vector when needed, so earlier bytes can be
// patched after a seek back. With 10 bytes stored, position 4 and 8 bytes to write, end is 12: the
// vector grows by 2 and bytes 4 to 11 are written.
size_t vector_write(SDL_RWops* rw, const void* data, size_t size, size_t count) {
    vector_stream& stream = stream_of(rw);
    const std::size_t bytes = size * count;
    const std::size_t end = static_cast<std::size_t>(stream.position) + bytes;
    if (stream.out->size() < end) {
        stream.out->resize(end);
    }
    if (bytes > 0) {
        std::memcpy(stream.out->data() + stream.position, data, bytes);
    }
    stream.position = static_cast<Sint64>(end);
    return count;
}

int vector_close(SDL_RWops* rw) {
    loaded_functions.free_rw(rw);
    return 0;
}

// The SDL stream keeps a pointer to stream, which must therefore live until the close callback has
// run. Closing frees the SDL_RWops but leaves the vector to its owner.
SDL_RWops* open_vector_writer(vector_stream& stream) {
    SDL_RWops* rw = loaded_functions.alloc_rw();
    if (rw == nullptr) {
        return nullptr;
    }
    rw->size = vector_size;
    rw->seek = vector_seek;
    rw->read = vector_read;
    rw->write = vector_write;
    rw->close = vector_close;
    rw->type = SDL_RWOPS_UNKNOWN;
    rw->hidden.unknown.data1 = &stream;
    return rw;
}

}  // namespace

picture_format detect_picture_format(std::span<const unsigned char> bytes) {
    if (bytes.size() >= png_signature.size() &&
        std::memcmp(bytes.data(), png_signature.data(), png_signature.size()) == 0) {
        return picture_format::png;
    }
    if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
        return picture_format::jpeg;
    }
    return picture_format::unknown;
}

// The product is formed as long long because two int sides can overflow int: 50000 x 50000 is
// 2,500,000,000. Upper bounds suffice for sizes from the walkers, which are positive.
bool picture_within_limits(picture_size size) {
    return size.width <= max_picture_side && size.height <= max_picture_side &&
           static_cast<long long>(size.width) * size.height <= max_picture_pixels;
}

std::optional<picture_size> read_picture_size(std::span<const unsigned char> bytes) {
    switch (detect_picture_format(bytes)) {
        case picture_format::png:
            // 33 bytes are the 8-byte signature plus an IHDR chunk of 12 + 13 bytes, so walk_png
            // stops after the header, however long the file is.
            return walk_png(bytes.first(std::min<std::size_t>(bytes.size(), 33))).size;
        case picture_format::jpeg:
            return walk_jpeg(bytes, true).size;
        case picture_format::unknown:
            break;
    }
    return std::nullopt;
}

// Checks structure without decoding: true means that the walk reached IEND or the end-of-image
// marker, not that the pixels can be decoded.
bool picture_is_complete(std::span<const unsigned char> bytes) {
    switch (detect_picture_format(bytes)) {
        case picture_format::png:
            return walk_png(bytes).complete;
        case picture_format::jpeg:
            return walk_jpeg(bytes, false).complete;
        case picture_format::unknown:
            break;
    }
    return false;
}

namespace {

// The header checks come first, so a file they refuse costs neither the loading of SDL nor memory
// for its pixels. On failure the result is null and error gives the reason.
surface_handle load_surface(std::span<const unsigned char> bytes, std::string& error) {
    const picture_format format = detect_picture_format(bytes);
    if (format == picture_format::unknown) {
        error = "it is neither a PNG nor a JPEG picture";
        return nullptr;
    }
    const picture_layout layout =
        format == picture_format::png ? walk_png(bytes) : walk_jpeg(bytes, false);
    if (!layout.size) {
        error = "its header cannot be read";
        return nullptr;
    }
    const picture_size size = *layout.size;
    if (!picture_within_limits(size)) {
        error = fmt::format("it is {}x{} pixels, larger than the limit of {} a side and {} in all",
                            size.width, size.height, max_picture_side, max_picture_pixels);
        return nullptr;
    }
    if (!layout.complete) {
        error = format == picture_format::png ? "it is truncated (no IEND chunk)"
                                              : "it is truncated (no end-of-image marker)";
        return nullptr;
    }
    // SDL takes the length as an int, so the cast below needs this bound.
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        error = "the file is too large";
        return nullptr;
    }
    const codec_functions* f = codec(error);
    if (f == nullptr) {
        return nullptr;
    }
    // The stream reads the caller's bytes in place. The two load functions used below leave it
    // open, so this handle closes it when the function returns.
    std::unique_ptr<SDL_RWops, rw_closer> rw(
        f->rw_from_const_mem(bytes.data(), static_cast<int>(bytes.size())));
    if (!rw) {
        error = fmt::format("it cannot be opened: {}", f->get_error());
        return nullptr;
    }
    surface_handle loaded(format == picture_format::png ? f->load_png(rw.get())
                                                        : f->load_jpg(rw.get()));
    if (!loaded) {
        error = fmt::format("it does not decode: {}", f->get_error());
        return nullptr;
    }
    return loaded;
}

}  // namespace

// Decodes the whole picture and takes the size from the surface, so unlike read_picture_size it
// also shows that SDL2_image can decode the file.
std::optional<picture_size> decode_picture_size(std::span<const unsigned char> bytes,
                                                std::string& error) {
    const surface_handle loaded = load_surface(bytes, error);
    if (!loaded) {
        return std::nullopt;
    }
    return picture_size{loaded->w, loaded->h};
}

std::optional<picture> decode_picture(std::span<const unsigned char> bytes, std::string& error) {
    surface_handle loaded = load_surface(bytes, error);
    if (!loaded) {
        return std::nullopt;
    }
    // Large pictures are copied as few times as possible: no conversion when the decoder already
    // gave R, G, B, A bytes, and the decoded copy goes before the pixels are taken.
    surface_handle converted;
    SDL_Surface* rgba = loaded.get();
    if (loaded->format->format != SDL_PIXELFORMAT_RGBA32) {
        converted.reset(
            loaded_functions.convert_surface_format(loaded.get(), SDL_PIXELFORMAT_RGBA32, 0));
        if (!converted) {
            error = fmt::format("its pixels cannot be converted: {}", loaded_functions.get_error());
            return std::nullopt;
        }
        // The converted surface has its own pixels, so the source can go; rgba must then be
        // repointed, as it still refers to the freed surface.
        loaded.reset();
        rgba = converted.get();
    }
    picture result;
    result.width = rgba->w;
    result.height = rgba->h;
    // Bytes of pixels in one line, 2560 for a width of 640. The pitch can be larger when lines are
    // padded, so the loop steps by pitch but copies row bytes.
    const std::size_t row = static_cast<std::size_t>(rgba->w) * 4;
    result.rgba.reserve(row * static_cast<std::size_t>(rgba->h));
    // Some surfaces have valid pixels only while locked, so the pointer below is taken after this.
    if (SDL_MUSTLOCK(rgba)) {
        loaded_functions.lock_surface(rgba);
    }
    const auto* pixels = static_cast<const unsigned char*>(rgba->pixels);
    for (int y = 0; y < rgba->h; ++y) {
        const auto* line =
            pixels + static_cast<std::size_t>(rgba->pitch) * static_cast<std::size_t>(y);
        result.rgba.insert(result.rgba.end(), line, line + row);
    }
    if (SDL_MUSTLOCK(rgba)) {
        loaded_functions.unlock_surface(rgba);
    }
    return result;
}

namespace {

bool encode_with(const picture& pic, std::vector<unsigned char>& out, std::string& error,
                 int (*save)(const codec_functions&, SDL_Surface*, SDL_RWops*, int quality),
                 int quality) {
    // create_surface_from gets no buffer length, so the size has to match exactly here: 2 x 2
    // pixels need 16 bytes. The sign tests come first, as a negative side would turn into a huge
    // size_t.
    if (pic.width <= 0 || pic.height <= 0 ||
        pic.rgba.size() !=
            static_cast<std::size_t>(pic.width) * static_cast<std::size_t>(pic.height) * 4) {
        error = "the pixels do not match the picture's size";
        return false;
    }
    const codec_functions* f = codec(error);
    if (f == nullptr) {
        return false;
    }
    // The surface borrows the pixels of pic without a copy, and freeing it leaves them alone. The
    // const_cast is needed because SDL takes a non-const pointer.
    surface_handle surface(f->create_surface_from(const_cast<unsigned char*>(pic.rgba.data()),
                                                  pic.width, pic.height, 32, pic.width * 4,
                                                  SDL_PIXELFORMAT_RGBA32));
    if (!surface) {
        error = fmt::format("the pixels cannot be wrapped: {}", f->get_error());
        return false;
    }
    // Failures above leave out untouched; from here on its old contents are gone.
    out.clear();
    vector_stream stream{&out};
    // Held as a raw pointer because both save wrappers tell SDL2_image to close the stream; an
    // owning handle would close it twice.
    SDL_RWops* rw = open_vector_writer(stream);
    if (rw == nullptr) {
        error = fmt::format("no stream for the output: {}", f->get_error());
        return false;
    }
    if (save(*f, surface.get(), rw, quality) != 0) {
        error = fmt::format("it does not encode: {}", f->get_error());
        out.clear();
        return false;
    }
    return true;
}

int save_png(const codec_functions& f, SDL_Surface* surface, SDL_RWops* rw, int) {
    // The 1 makes SDL2_image close rw. The unnamed quality parameter gives both wrappers the
    // signature that encode_with expects.
    return f.save_png(surface, rw, 1);
}

int save_jpeg(const codec_functions& f, SDL_Surface* surface, SDL_RWops* rw, int quality) {
    return f.save_jpg(surface, rw, 1, quality);
}

}  // namespace

bool encode_png(const picture& pic, std::vector<unsigned char>& out, std::string& error) {
    return encode_with(pic, out, error, save_png, 0);
}

bool encode_jpeg(const picture& pic, int quality, std::vector<unsigned char>& out,
                 std::string& error) {
    return encode_with(pic, out, error, save_jpeg, quality);
}

void end_picture_thread() {
    // A thread of a program that never loaded SDL has nothing of SDL's to free.
    if (functions_ready.load(std::memory_order_acquire)) {
        // Frees the SDL thread-local data of the calling thread, such as its error text, so a
        // worker thread has to make this call itself before it ends.
        loaded_functions.tls_cleanup();
    }
}

}  // namespace engine
