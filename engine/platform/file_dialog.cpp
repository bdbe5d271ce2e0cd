/*
 * Asks the player for files or folders, either by running zenity or kdialog as a child process or
 * by taking answers queued beforehand. The native backend builds the arguments for both programs
 * from one request, then a shared step picks the installed program, runs it and reads the chosen
 * paths from its output. The scripted backend records each request and takes the next queued
 * answer. Both report a choice as paths, a failure as an error text, and a cancel as neither.
 * Callers reach the current backend through one process-wide slot.
 */
#include "engine/platform/file_dialog.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <utility>

#include "engine/core/log.hpp"
#include "engine/io/child_process.hpp"

namespace engine {
namespace {

namespace fs = std::filesystem;

/// The first executable regular file called `name` in the PATH-style `search_path`. Empty
/// entries (which mean the current folder) are skipped: a dialog program is never taken from
/// wherever the game happens to run.
std::optional<std::string> find_program(const std::string& name, const std::string& search_path) {
    std::size_t begin = 0;
    // The last entry ends at the text's end, which puts `begin` one past the size and stops the
    // loop. For "/a:/b" (size 5) `begin` is 0, then 3, then 6. An empty path gives one empty
    // entry, which is skipped.
    while (begin <= search_path.size()) {
        const std::size_t end = std::min(search_path.find(':', begin), search_path.size());
        const std::string folder = search_path.substr(begin, end - begin);
        begin = end + 1;
        if (folder.empty()) {
            continue;
        }
        const std::string candidate = folder + "/" + name;
        struct stat info {};
        // Folders usually carry the execute bit too, so the execute check alone would accept a
        // folder of that name.
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return std::nullopt;
}

/// The lines of a program's answer, without empty ones.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(begin, end - begin);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.empty()) {
            lines.push_back(std::move(line));
        }
        begin = end + 1;
    }
    return lines;
}

/// The last line a program wrote to its error output that says something of its own, for the
/// error text: the toolkit's warnings (a missing settings daemon, say) are left out.
std::string last_line(const std::string& text) {
    const auto lines = lines_of(text);
    // Searched from the end, since the final message is the likeliest cause. With nothing but
    // toolkit warnings the result is empty.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        if (it->find("WARNING **") == std::string::npos &&
            it->find("Gtk-Message") == std::string::npos) {
            return *it;
        }
    }
    return {};
}

/// The patterns of a filter in both cases, since the dialogs match them case-sensitively.
std::string patterns_of(const file_filter& filter) {
    std::string patterns;
    for (const std::string& ext : filter.extensions) {
        std::string upper = ext;
        // Only ASCII letters change, whatever the locale. The extensions "png" and "001" give
        // "*.png *.PNG *.001": a text without lower-case letters is listed once.
        for (char& c : upper) {
            c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        }
        patterns += (patterns.empty() ? "*." : " *.") + ext;
        if (upper != ext) {
            patterns += " *." + upper;
        }
    }
    return patterns;
}

/// A start folder as an absolute path, so that it can never read as an option; empty when
/// none is wanted.
std::string absolute_folder(const std::string& directory) {
    if (directory.empty()) {
        return {};
    }
    std::error_code code;
    const fs::path absolute = fs::absolute(directory, code);
    // Normalising folds "." and ".." without asking the disk, so the folder need not exist. On an
    // error the dialog simply gets no start folder.
    return code ? std::string() : absolute.lexically_normal().string();
}

/// The start folder kdialog needs in any case: the given one, else the current folder.
std::string kdialog_folder(const std::string& directory) {
    std::string folder = absolute_folder(directory);
    if (folder.empty()) {
        std::error_code code;
        folder = fs::current_path(code).string();
    }
    // The root is the last resort when even the current folder cannot be read. An empty result
    // would leave kdialog without the argument that has to stand before its filter.
    return folder.empty() ? std::string("/") : folder;
}

// The closing slash makes zenity open the folder itself; without it, "/home/a" would mean the
// entry "a" inside "/home".
std::string with_slash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') {
        folder.push_back('/');
    }
    return folder;
}

// Returns the slot by reference, so that reading and replacing work on the same pointer. It is
// null until a backend is installed or first asked for.
std::unique_ptr<file_dialog_backend>& installed_backend() {
    static std::unique_ptr<file_dialog_backend> backend;
    return backend;
}

}  // namespace

native_file_dialogs::native_file_dialogs(std::string search_path)
    : _search_path(std::move(search_path)) {
    // An empty argument means the environment's PATH, and the fixed folders serve only when that
    // variable is not set at all.
    if (_search_path.empty()) {
        const char* path = std::getenv("PATH");
        _search_path = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    }
}

// Both argument lists come in ready, each starting with its program's name, and only the one that
// matches the program found is used. Waits for the program's answer before returning.
dialog_result native_file_dialogs::run(const std::vector<std::string>& zenity_args,
                                       const std::vector<std::string>& kdialog_args,
                                       bool multiple) {
    dialog_result result;
    const std::optional<std::string> zenity = find_program("zenity", _search_path);
    // zenity wins when both are installed; kdialog is looked up only without it, so exactly one of
    // the two is set below.
    const std::optional<std::string> kdialog =
        zenity ? std::nullopt : find_program("kdialog", _search_path);
    if (!zenity && !kdialog) {
        result.error = "no file dialog can be shown: neither zenity nor kdialog is installed";
        log_error(result.error);
        return result;
    }
    const std::string& program = zenity ? *zenity : *kdialog;
    const std::vector<std::string>& args = zenity ? zenity_args : kdialog_args;
    const program_result output = run_program(program, args, {});
    if (!output.start_error.empty()) {
        result.error =
            fmt::format("the file dialog {} cannot be started: {}", program, output.start_error);
        log_error(result.error);
        return result;
    }
    if (output.status == 0) {
        result.paths = lines_of(output.out);
        if (!multiple && result.paths.size() > 1) {
            result.paths.resize(1);
        }
        return result;
    }
    // Both programs answer a cancel with status 1 and nothing more; anything else is a fault.
    const std::string why = last_line(output.err);
    // A missing display also ends with status 1, so the message has to be checked, or a dialog
    // that never appeared would pass for a cancel.
    if (output.status == 1 && why.find("cannot open display") == std::string::npos) {
        return result;
    }
    if (output.status < 0) {
        result.error = fmt::format("the file dialog {} was stopped before it answered", program);
    } else {
        result.error = fmt::format("the file dialog {} failed (status {}){}{}", program,
                                   output.status, why.empty() ? "" : ": ", why);
    }
    log_error(result.error);
    return result;
}

// A filter "Images" with "png" becomes "Images | *.png *.PNG" for zenity, one option a filter, and
// "Images (*.png *.PNG)" for kdialog, where all filters share one argument, a line each.
dialog_result native_file_dialogs::open_file(const open_file_request& request) {
    std::vector<std::string> zenity{"zenity", "--file-selection", "--title=" + request.title};
    std::vector<std::string> kdialog{"kdialog", "--title", request.title};
    const std::string folder = absolute_folder(request.directory);
    if (!folder.empty()) {
        zenity.push_back("--filename=" + with_slash(folder));
    }
    std::string kde_filters;
    for (const file_filter& filter : request.filters) {
        zenity.push_back("--file-filter=" + filter.name + " | " + patterns_of(filter));
        kde_filters +=
            (kde_filters.empty() ? "" : "\n") + filter.name + " (" + patterns_of(filter) + ")";
    }
    if (request.multiple) {
        // zenity would otherwise join the paths with "|", and kdialog would put them on one line.
        // One path a line is what `lines_of` splits.
        zenity.insert(zenity.end(), {"--multiple", "--separator=\n"});
        kdialog.insert(kdialog.end(), {"--multiple", "--separate-output"});
    }
    // kdialog reads these by position: the start folder comes first and the filters, if there are
    // any, after it.
    kdialog.insert(kdialog.end(), {"--getopenfilename", kdialog_folder(request.directory)});
    if (!kde_filters.empty()) {
        kdialog.push_back(kde_filters);
    }
    return run(zenity, kdialog, request.multiple);
}

dialog_result native_file_dialogs::open_folder(const open_folder_request& request) {
    std::vector<std::string> zenity{"zenity", "--file-selection", "--directory",
                                    "--title=" + request.title};
    std::vector<std::string> kdialog{"kdialog", "--title", request.title};
    const std::string folder = absolute_folder(request.directory);
    if (!folder.empty()) {
        zenity.push_back("--filename=" + with_slash(folder));
    }
    if (request.multiple) {
        zenity.insert(zenity.end(), {"--multiple", "--separator=\n"});
        kdialog.insert(kdialog.end(), {"--multiple", "--separate-output"});
    }
    kdialog.insert(kdialog.end(), {"--getexistingdirectory", kdialog_folder(request.directory)});
    return run(zenity, kdialog, request.multiple);
}

dialog_result native_file_dialogs::save_file(const save_file_request& request) {
    const std::string name =
        request.default_name + (request.extension.empty() ? "" : "." + request.extension);
    std::string folder = absolute_folder(request.directory);
    std::vector<std::string> zenity{"zenity", "--file-selection", "--save", "--confirm-overwrite",
                                    "--title=" + request.title};
    // Folder and name form one path: "/home/a" with "map" and "sav" gives "/home/a/map.sav".
    // Without a folder the bare name is passed.
    if (!folder.empty() || !name.empty()) {
        zenity.push_back("--filename=" + (folder.empty() ? "" : with_slash(folder)) + name);
    }
    std::vector<std::string> kdialog{"kdialog", "--title", request.title, "--getsavefilename",
                                     with_slash(kdialog_folder(request.directory)) + name};
    if (!request.extension.empty()) {
        // The extension serves as the filter's name as well, so "sav" shows as "sav (*.sav *.SAV)"
        // in kdialog.
        const file_filter filter{request.extension, {request.extension}};
        zenity.push_back("--file-filter=" + filter.name + " | " + patterns_of(filter));
        kdialog.push_back(filter.name + " (" + patterns_of(filter) + ")");
    }
    return run(zenity, kdialog, false);
}

// Answers are used up in the order queued, one a dialog, whatever kind of dialog asks.
void scripted_file_dialogs::queue_answer(std::vector<std::string> paths) {
    _answers.push_back(std::move(paths));
}

// An empty list of paths stands for a cancel, just as the native dialogs report it.
void scripted_file_dialogs::queue_cancel() {
    _answers.emplace_back();
}

// Hands over the titles and empties the list, so each is reported once.
std::vector<std::string> scripted_file_dialogs::take_unanswered() {
    return std::exchange(_unanswered, {});
}

dialog_result scripted_file_dialogs::answer(request_record record) {
    dialog_result result;
    // Copied first, because the record is moved away on the next line and the error text still
    // needs the title.
    const std::string title = record.title;
    // Recorded before the queue is checked, so a request without an answer is kept too.
    _requests.push_back(std::move(record));
    if (_answers.empty()) {
        result.error = fmt::format("the dialog \"{}\" opened with no answer queued", title);
        _unanswered.push_back(title);
        log_error(result.error);
        return result;
    }
    result.paths = std::move(_answers.front());
    _answers.pop_front();
    return result;
}

dialog_result scripted_file_dialogs::open_file(const open_file_request& request) {
    // The record is filled by position; the last two fields, default name and extension, belong to
    // saving and stay empty here.
    return answer({"open file", request.title, request.directory, request.filters, {}, {}});
}

dialog_result scripted_file_dialogs::open_folder(const open_folder_request& request) {
    return answer({"open folder", request.title, request.directory, {}, {}, {}});
}

dialog_result scripted_file_dialogs::save_file(const save_file_request& request) {
    return answer({"save file",
                   request.title,
                   request.directory,
                   {},
                   request.default_name,
                   request.extension});
}

// The reference holds only until another backend is installed, which destroys this one.
file_dialog_backend& file_dialogs() {
    auto& backend = installed_backend();
    if (!backend) {
        backend = std::make_unique<native_file_dialogs>();
    }
    return *backend;
}

// Installing null drops the current backend, and the next `file_dialogs` call creates a native one
// again.
void set_file_dialogs(std::unique_ptr<file_dialog_backend> backend) {
    installed_backend() = std::move(backend);
}

}  // namespace engine
