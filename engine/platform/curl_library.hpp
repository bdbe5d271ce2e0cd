#pragma once

#include <curl/curl.h>

#include <string>

namespace engine {

/// The few libcurl functions the web requests call, resolved from the shared library at run
/// time. The game loads libcurl only when its first request starts, so the two dozen libraries
/// libcurl maps (TLS, Kerberos, LDAP, SSH, HTTP/2) stay out of its start-up.
struct curl_functions {
    decltype(&::curl_global_init) global_init = nullptr;
    decltype(&::curl_global_cleanup) global_cleanup = nullptr;
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_easy_perform) easy_perform = nullptr;
    decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&::curl_easy_strerror) easy_strerror = nullptr;
};

/// The name the desktop's libcurl is loaded by: the runtime library of Debian's libcurl4.
inline constexpr const char* default_curl_library = "libcurl.so.4";

/// Loads the shared library `name` and resolves every function of `curl_functions` from it.
/// Null when it cannot be loaded or lacks one of them; `error` then says why in one line
/// ("libcurl could not be loaded: <what the loader said>"). A library loaded once stays loaded
/// for the rest of the process: libcurl and its TLS library keep process-wide state and exit
/// handlers that must not outlive their code. Call from one thread at a time.
const curl_functions* load_curl_library(const char* name, std::string& error);

}  // namespace engine
