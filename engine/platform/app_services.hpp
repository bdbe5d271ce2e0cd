#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Process-wide settings and services of the application. The program sets the settings from
// its options at start-up; everything here is used from the main thread.

/// The folder the game's data is read from (`--data-path DIR`); "assets" until set.
const std::filesystem::path& data_path();
void set_data_path(std::filesystem::path path);
/// The bytes of a file (through SDL_RWops, which also reads a phone's packaged assets), or
/// nullopt when it cannot be read whole.
std::optional<std::vector<unsigned char>> read_file_bytes(const std::filesystem::path& path);
/// The bytes of a file under the data path, or nullopt.
std::optional<std::vector<unsigned char>> read_data_bytes(std::string_view relative_path);

/// The application's bundle identifier, as the app store knows it.
inline constexpr std::string_view default_bundle_identifier = "com.example.memorygame";
const std::string& bundle_identifier();
void set_bundle_identifier(std::string identifier);

/// The address the connectivity probe fetches: a page that answers a plain GET with an empty
/// 204 when the device is online.
inline constexpr std::string_view default_probe_url = "https://www.google.com/generate_204";
const std::string& probe_url();
void set_probe_url(std::string url);

/// The host of the app store's web pages.
inline constexpr std::string_view default_store_host = "play.google.com";
const std::string& store_host();
void set_store_host(std::string host);

/// The language code of a locale name: "ru_RU.UTF-8" gives "ru", "ar_EG" gives "ar", "en" gives
/// "en"; "C", "POSIX" and empty text give "" (no language named).
std::string language_of_locale(std::string_view locale);
/// The system language in lower case ("en", "ru", "ar", ...): the override when one is set
/// (`--lang`), else the first of LC_ALL, LC_MESSAGES and LANG that is set and not empty; ""
/// when none names a language.
std::string system_language();
/// Sets the language that `system_language` reports; empty text goes back to the environment.
void set_language_override(std::string language);

/// When on (the scripted mode and tests), `open_url` writes the info line "open url: " + url
/// instead of opening anything.
void set_log_urls_instead(bool enabled);
bool log_urls_instead();

/// Opens an https address in the system's browser or store app (SDL_OpenURL). Any other
/// address (another scheme, a control character or space in it) is refused with an error
/// line. False when refused or when the system could not open it.
bool open_url(std::string_view url);

/// The store page of an app: "https://<store host>/store/apps/details?id=<bundle id>", with
/// the identifier percent-encoded.
std::string store_page_url(std::string_view bundle_id);
/// Percent-encodes every byte but the unreserved characters A-Z a-z 0-9 - . _ ~ (upper-case
/// hexadecimal digits).
std::string percent_encode(std::string_view text);

/// Asks the frame loop to end the program after the current frame.
void request_quit();
/// True once a quit was requested; the frame loop reads it every frame.
bool quit_requested();
/// Forgets a quit request (tests, or a frame loop that starts again).
void clear_quit_request();

/// Width and height of the window, in pixels.
using window_size_handler = std::function<void(int width, int height)>;
/// The window back-end installs the function that resizes its window; an empty function removes
/// it.
void set_window_size_handler(window_size_handler handler);
/// Asks for a window of `width` × `height` pixels; false (and nothing happens) when no window
/// back-end has installed a handler, as in headless runs.
bool request_window_size(int width, int height);

/// The text on the desktop's clipboard (SDL's, while a window's video system runs); without one
/// (headless runs, tests) a clipboard that lives in this process. Empty when it holds no text.
std::string clipboard_text();
/// Puts text on the clipboard of `clipboard_text`; false (with an error line) when the desktop
/// refused it.
bool set_clipboard_text(std::string_view text);

/// Puts every setting and service above back to its default (tests).
void reset_app_services();

}  // namespace engine
