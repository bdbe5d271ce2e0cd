// The file dialogs of a web page: the browser's own file picker (or what the designer dropped on
// the page) answers an open dialog between frames, and a saved file becomes a download. The
// page's side is web/studio.js; nothing a designer picks leaves the page.

#include <emscripten.h>

#include <fmt/format.h>

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/formats/picture.hpp"
#include "engine/platform/file_dialog.hpp"

// The page's picker: it answers through memory_studio_answer with the same ticket.
EM_JS(int, page_pick,
      (int ticket, int folder, int multiple, const char* keep_as, int width, int height), {
          if (!Module["memoryStudioPick"]) {
              return 0;
          }
          Module["memoryStudioPick"](ticket, !!folder, !!multiple, UTF8ToString(keep_as), width,
                                     height);
          return 1;
      });
// Hands a written file to the user as a download of its name, and removes it from the page.
EM_JS(void, page_download, (const char* path), {
    if (Module["memoryStudioDownload"]) {
        Module["memoryStudioDownload"](UTF8ToString(path));
    }
});

// Lets go of the files the page kept for an input's picks.
EM_JS(void, page_forget_pick, (const char* keep_as), {
    if (Module["memoryStudioForget"]) {
        Module["memoryStudioForget"](UTF8ToString(keep_as));
    }
});

namespace engine {
namespace {

// Where a saved file is written before the page hands it over as a download.
constexpr const char* downloads_folder = "/downloads";

class browser_file_dialogs final : public file_dialog_backend {
  public:
    dialog_result open_file(const open_file_request&) override { return blocked(); }
    dialog_result open_folder(const open_folder_request&) override { return blocked(); }

    dialog_result save_file(const save_file_request& request) override {
        // Nothing to ask: the browser saves a download where its user keeps them.
        dialog_result result;
        std::string name =
            request.default_name.empty() ? std::string("download") : request.default_name;
        if (!request.extension.empty()) {
            name += "." + request.extension;
        }
        result.paths.push_back(fmt::format("{}/{}", downloads_folder, name));
        return result;
    }

    void ask_open_file(const open_file_request& request, const pick_hints& hints,
                       dialog_answer answered) override {
        ask(false, request.multiple, hints, std::move(answered));
    }

    void ask_open_folder(const open_folder_request& request, const pick_hints& hints,
                         dialog_answer answered) override {
        ask(true, request.multiple, hints, std::move(answered));
    }

    void saved(const std::string& path) override { page_download(path.c_str()); }

    void forget_pick(const std::string& keep_as) override { page_forget_pick(keep_as.c_str()); }

    /// The page's answer to `ticket`; an unknown ticket (answered twice) is ignored.
    void answer(int ticket, dialog_result result) {
        auto found = _waiting.find(ticket);
        if (found == _waiting.end()) {
            return;
        }
        dialog_answer answered = std::move(found->second);
        _waiting.erase(found);
        answered(result);
    }

  private:
    static dialog_result blocked() {
        dialog_result result;
        result.error = "a page cannot wait for its file picker";
        return result;
    }

    void ask(bool folder, bool multiple, const pick_hints& hints, dialog_answer answered) {
        const int ticket = ++_last_ticket;
        _waiting.emplace(ticket, std::move(answered));
        if (page_pick(ticket, folder ? 1 : 0, multiple ? 1 : 0, hints.keep_as.c_str(),
                      hints.picture_width, hints.picture_height) == 0) {
            dialog_result result;
            result.error = "this page has no file picker";
            answer(ticket, std::move(result));
        }
    }

    int _last_ticket = 0;
    std::map<int, dialog_answer> _waiting;
};

std::unique_ptr<file_dialog_backend>& installed_backend() {
    static std::unique_ptr<file_dialog_backend> backend;
    return backend;
}

browser_file_dialogs* browser_backend() {
    return dynamic_cast<browser_file_dialogs*>(installed_backend().get());
}

}  // namespace

file_dialog_backend& file_dialogs() {
    auto& backend = installed_backend();
    if (!backend) {
        backend = std::make_unique<browser_file_dialogs>();
    }
    return *backend;
}

void set_file_dialogs(std::unique_ptr<file_dialog_backend> backend) {
    installed_backend() = std::move(backend);
}

}  // namespace engine

extern "C" {

/// The page's answer to a pick: `kind` 0 with the chosen path (a file, or the folder that holds
/// what was picked; a file's name may hold any character but '/'), 1 cancelled, 2 an error text
/// that the asking input shows.
EMSCRIPTEN_KEEPALIVE void memory_studio_answer(int ticket, int kind, const char* text) {
    engine::browser_file_dialogs* backend = engine::browser_backend();
    if (backend == nullptr) {
        return;
    }
    engine::dialog_result result;
    const std::string answer = text != nullptr ? text : "";
    if (kind == 2) {
        result.error = answer.empty() ? std::string("the file could not be read") : answer;
    } else if (kind == 0 && !answer.empty()) {
        result.paths.push_back(answer);
    }
    backend->answer(ticket, std::move(result));
}

/// How many bytes of a picked file the page reads first: as many as the picture check reads
/// to find a header.
EMSCRIPTEN_KEEPALIVE int memory_studio_head_bytes() {
    return static_cast<int>(engine::picture_header_window);
}

/// Whether a picked file must be read whole, judged from its first bytes as the picture check
/// judges it: only a PNG or JPEG whose header gives the required size (0 × 0: any) and whose
/// length suits a picture of that size is decoded; any other file is refused by what its start
/// shows, so the page keeps no more of it than that.
EMSCRIPTEN_KEEPALIVE int memory_studio_needs_whole(const unsigned char* head, int head_size,
                                                   int width, int height, double file_size) {
    const std::span<const unsigned char> bytes(head, static_cast<std::size_t>(head_size));
    if (engine::detect_picture_format(bytes) == engine::picture_format::unknown) {
        return 0;
    }
    const std::optional<engine::picture_size> size = engine::read_picture_size(bytes);
    if (!size) {
        return 0;
    }
    if (width > 0 && (size->width != width || size->height != height)) {
        return 0;
    }
    return file_size <= static_cast<double>(engine::largest_picture_file(size->width, size->height))
               ? 1
               : 0;
}

}  // extern "C"
