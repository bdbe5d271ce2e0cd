/*
 * Holds the process-wide settings in one lazily built object and wraps the SDL and C library calls
 * that depend on them: file reading, language lookup, opening addresses, window resizing and the
 * clipboard. The setters overwrite fields of that object and the other functions read them at call
 * time, so a change takes effect from the next call. The settings have no lock and belong to one
 * thread; the quit flag stands apart as an atomic. Resizing and the clipboard both have a path for
 * runs without a window.
 */
#include "engine/platform/app_services.hpp"

#include <SDL.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif
#include <fmt/format.h>

#include <atomic>
#include <cstdlib>

#include "engine/core/log.hpp"

namespace engine {
namespace {

// The member initializers are the defaults: a freshly built value is what `reset_app_services`
// assigns, so a new setting needs its default here to be reset properly.
struct app_settings {
    std::filesystem::path data_path = "assets";
    std::string bundle_identifier{default_bundle_identifier};
    std::string probe_url{default_probe_url};
    std::string store_host{default_store_host};
    std::string language_override;
    bool log_urls_instead = false;
    window_size_handler resize_window;
    std::string clipboard;  // used when no video system runs
};

// Built on the first call, so code that runs during static initialization in another source file
// can already use it.
app_settings& settings() {
    static app_settings instance;
    return instance;
}

// Read by the frame loop every frame; atomic so that any thread may ask to quit.
std::atomic<bool> quit_flag{false};

// Leaves bytes outside A-Z alone and, unlike `tolower`, does not depend on the C locale.
char lower_ascii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

// The reference is to the stored setting itself, so a later set or reset changes what the caller
// sees; copy it to keep the old value.
const std::filesystem::path& data_path() {
    return settings().data_path;
}
void set_data_path(std::filesystem::path path) {
    settings().data_path = std::move(path);
}

std::optional<std::vector<unsigned char>> read_file_bytes(const std::filesystem::path& path) {
    SDL_RWops* rw = SDL_RWFromFile(path.string().c_str(), "rb");
    if (rw == nullptr) {
        return std::nullopt;
    }
    const Sint64 size = SDL_RWsize(rw);
    // A negative size means SDL could not tell the length; it becomes 0 here so that the cast
    // cannot ask for a huge buffer, and is reported as a failure after the close.
    std::vector<unsigned char> bytes(size > 0 ? static_cast<std::size_t>(size) : 0);
    const std::size_t got = bytes.empty() ? 0 : SDL_RWread(rw, bytes.data(), 1, bytes.size());
    SDL_RWclose(rw);
    // A short read counts as failure, while an empty file succeeds with an empty vector.
    if (size < 0 || got != bytes.size()) {
        return std::nullopt;
    }
    return bytes;
}

std::optional<std::vector<unsigned char>> read_data_bytes(std::string_view relative_path) {
    return read_file_bytes(data_path() / relative_path);
}

const std::string& bundle_identifier() {
    return settings().bundle_identifier;
}
void set_bundle_identifier(std::string identifier) {
    settings().bundle_identifier = std::move(identifier);
}

const std::string& probe_url() {
    return settings().probe_url;
}
void set_probe_url(std::string url) {
    settings().probe_url = std::move(url);
}

const std::string& store_host() {
    return settings().store_host;
}
void set_store_host(std::string host) {
    settings().store_host = std::move(host);
}

std::string language_of_locale(std::string_view locale) {
    // A locale reads language[_territory][.codeset][@modifier].
    const std::string_view language = locale.substr(0, locale.find_first_of("_.@"));
    // The length test turns away "C" (one letter) and "POSIX" (five), while "pt_BR.UTF-8" is cut
    // to "pt" and passes.
    if (language.size() < 2 || language.size() > 3) {
        return {};
    }
    std::string code;
    for (const char c : language) {
        if (!is_letter(c)) {
            return {};
        }
        code.push_back(lower_ascii(c));
    }
    return code;
}

std::string system_language() {
    if (!settings().language_override.empty()) {
        return settings().language_override;
    }
    // The first variable that is set decides, as in the C library's own lookup.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        // A variable that is set but names no language still ends the search: LC_ALL=C with
        // LANG=ru_RU.UTF-8 gives "".
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return language_of_locale(value);
        }
    }
    return {};
}

// Only the case is changed; the text does not go through `language_of_locale`, so a territory or
// codeset in it would be kept.
void set_language_override(std::string language) {
    for (char& c : language) {
        c = lower_ascii(c);
    }
    settings().language_override = std::move(language);
}

void set_log_urls_instead(bool enabled) {
    settings().log_urls_instead = enabled;
}
bool log_urls_instead() {
    return settings().log_urls_instead;
}

bool open_url(std::string_view url) {
    constexpr std::string_view scheme = "https://";
    bool acceptable = url.size() > scheme.size();
    for (std::size_t i = 0; acceptable && i < scheme.size(); ++i) {
        acceptable = lower_ascii(url[i]) == scheme[i];
    }
    for (const char c : url) {
        // Where char is signed, bytes from 0x80 up are negative and would pass for control
        // characters without this cast.
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F) {
            acceptable = false;
        }
    }
    if (!acceptable) {
        // The {:?} format quotes the address and escapes its control characters, so a line break
        // in it cannot split the log line.
        log_error(fmt::format("open url: refused {:?}: only https addresses are opened", url));
        return false;
    }
    if (settings().log_urls_instead) {
        log_info(fmt::format("open url: {}", url));
        return true;
    }
    // A string_view need not end in a NUL, which SDL's C interface requires.
    const std::string text(url);
    if (SDL_OpenURL(text.c_str()) != 0) {
        log_error(fmt::format("open url: cannot open {} ({})", text, SDL_GetError()));
        return false;
    }
    return true;
}

std::string percent_encode(std::string_view text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (const char c : text) {
        // Works byte by byte, so a UTF-8 character becomes several escapes: "é" (C3 A9) gives
        // "%C3%A9". Unsigned, so that the shift below yields an index from 0 to 15.
        const auto byte = static_cast<unsigned char>(c);
        if (is_letter(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
            c == '~') {
            encoded.push_back(c);
        } else {
            encoded.push_back('%');
            encoded.push_back(digits[byte >> 4]);
            encoded.push_back(digits[byte & 0xF]);
        }
    }
    return encoded;
}

std::string store_page_url(std::string_view bundle_id) {
    return fmt::format("https://{}/store/apps/details?id={}", store_host(),
                       percent_encode(bundle_id));
}

void request_quit() {
    quit_flag.store(true);
}
bool quit_requested() {
    return quit_flag.load();
}
void clear_quit_request() {
    quit_flag.store(false);
}

void set_window_size_handler(window_size_handler handler) {
    settings().resize_window = std::move(handler);
}

bool request_window_size(int width, int height) {
    // Calling an empty std::function would throw, so its absence is tested first.
    if (!settings().resize_window) {
        return false;
    }
    settings().resize_window(width, height);
    return true;
}

std::string clipboard_text() {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        return settings().clipboard;
    }
    // SDL allocates this text, so it is copied and then released with SDL_free, not free or
    // delete.
    char* text = SDL_GetClipboardText();
    if (text == nullptr) {
        return {};
    }
    std::string copy(text);
    SDL_free(text);
    return copy;
}

#ifdef __EMSCRIPTEN__
// SDL keeps a page's clipboard to itself: the browser's own clipboard gets the text too, so that
// another program can paste it (the page asks while the key that copied still counts as the
// user's gesture).
EM_JS(void, page_clipboard_write, (const char* text), {
    if (navigator.clipboard && navigator.clipboard.writeText) {
        // The write finishes later and its rejection is swallowed, so a browser's refusal does not
        // reach the result of `set_clipboard_text`.
        navigator.clipboard.writeText(UTF8ToString(text)).catch(function(){});
    }
});
#endif

bool set_clipboard_text(std::string_view text) {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        settings().clipboard = std::string(text);
        return true;
    }
    const std::string copy(text);
    if (SDL_SetClipboardText(copy.c_str()) != 0) {
        log_error(fmt::format("clipboard: cannot copy the text ({})", SDL_GetError()));
        return false;
    }
#ifdef __EMSCRIPTEN__
    page_clipboard_write(copy.c_str());
#endif
    return true;
}

void reset_app_services() {
    // Also drops the installed window handler and the in-process clipboard text; the quit flag
    // lives outside the settings and needs its own call.
    settings() = app_settings{};
    clear_quit_request();
}

}  // namespace engine
