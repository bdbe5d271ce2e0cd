#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

/// A named group of file extensions an open or save dialog offers ("Image Files": png, jpg).
struct file_filter {
    std::string name;
    std::vector<std::string> extensions;  // without the dot, lower case
};

/// An open-file dialog: a title, a start folder (empty: the dialog's own default), the
/// filters, and whether several files may be chosen.
struct open_file_request {
    std::string title;
    std::string directory;
    std::vector<file_filter> filters;
    bool multiple = false;
};

/// An open-folder dialog.
struct open_folder_request {
    std::string title;
    std::string directory;
    bool multiple = false;
};

/// What a browser's picker needs beside a request, which the desktop's dialogs do without.
struct pick_hints {
    /// Where the page keeps what is picked (a name of the asking input's own, such as its
    /// remembered key), so that a reload finds it again.
    std::string keep_as;
    /// The size a picture must have, when the input knows it (pixels; 0 when it does not): the
    /// page then reads no more of a picked file of another size than its header.
    int picture_width = 0;
    int picture_height = 0;
};

/// A save dialog: the name it proposes and the extension it offers (without the dot).
struct save_file_request {
    std::string title;
    std::string directory;
    std::string default_name;
    std::string extension;
};

/// What a dialog gave: the chosen paths, none when the designer cancelled, or an error text
/// (no dialog program, no display) when no dialog could be shown.
struct dialog_result {
    std::vector<std::string> paths;
    std::string error;

    bool failed() const { return !error.empty(); }
    bool cancelled() const { return error.empty() && paths.empty(); }
};

/// What a dialog's answer is handed to once the dialog is closed.
using dialog_answer = std::function<void(const dialog_result&)>;

/// The file dialogs. The blocking calls return once the dialog is closed; the asking calls hand
/// the answer on when it comes: at once where dialogs block (the desktop), between frames where
/// a page's picker answers by itself (a browser).
class file_dialog_backend {
  public:
    virtual ~file_dialog_backend() = default;
    virtual dialog_result open_file(const open_file_request& request) = 0;
    virtual dialog_result open_folder(const open_folder_request& request) = 0;
    virtual dialog_result save_file(const save_file_request& request) = 0;

    virtual void ask_open_file(const open_file_request& request, const pick_hints& hints,
                               dialog_answer answered) {
        (void)hints;
        answered(open_file(request));
    }
    virtual void ask_open_folder(const open_folder_request& request, const pick_hints& hints,
                                 dialog_answer answered) {
        (void)hints;
        answered(open_folder(request));
    }
    /// Told once the file that a save dialog named is written whole: a browser hands it to the
    /// user as a download; the desktop's file is already where the user asked.
    virtual void saved(const std::string& path) { (void)path; }
    /// Told that the input that picked under `keep_as` forgot its choice: a browser lets go of
    /// the files it kept for it; the desktop's files were never the dialog's.
    virtual void forget_pick(const std::string& keep_as) { (void)keep_as; }
};

/// The Linux desktop's dialogs: zenity, or kdialog when zenity is not installed, each run as a
/// child process from an argument list, never through a shell, so no text of the designer's
/// (a remembered folder, a proposed name) is ever read as a command.
class native_file_dialogs final : public file_dialog_backend {
  public:
    /// `search_path` is a PATH-style list of folders to find the programs in; empty uses the
    /// environment's PATH.
    explicit native_file_dialogs(std::string search_path = {});

    dialog_result open_file(const open_file_request& request) override;
    dialog_result open_folder(const open_folder_request& request) override;
    dialog_result save_file(const save_file_request& request) override;

  private:
    dialog_result run(const std::vector<std::string>& zenity_args,
                      const std::vector<std::string>& kdialog_args, bool multiple);
    std::string _search_path;
};

/// Dialogs answered from a queue, for tests and the scripted mode: each dialog takes the oldest
/// queued answer; one that finds none fails and is noted, so that a script can stop on it.
class scripted_file_dialogs final : public file_dialog_backend {
  public:
    /// What a dialog was asked for, for checks.
    struct request_record {
        std::string kind;  // "open file", "open folder" or "save file"
        std::string title;
        std::string directory;
        std::vector<file_filter> filters;
        std::string default_name;
        std::string extension;
    };

    /// The next dialog returns these paths (one, or several).
    void queue_answer(std::vector<std::string> paths);
    /// The next dialog is cancelled.
    void queue_cancel();
    std::size_t pending() const { return _answers.size(); }

    /// Titles of the dialogs that opened with no answer queued, oldest first; taking them
    /// forgets them.
    std::vector<std::string> take_unanswered();
    const std::vector<request_record>& requests() const { return _requests; }

    dialog_result open_file(const open_file_request& request) override;
    dialog_result open_folder(const open_folder_request& request) override;
    dialog_result save_file(const save_file_request& request) override;

  private:
    dialog_result answer(request_record record);

    std::deque<std::vector<std::string>> _answers;  // an empty answer is a cancel
    std::vector<std::string> _unanswered;
    std::vector<request_record> _requests;
};

/// The process-wide dialogs: the native ones unless another back-end was installed.
file_dialog_backend& file_dialogs();
/// Installs a back-end for the whole process (tests, the scripted mode); null puts the native
/// dialogs back.
void set_file_dialogs(std::unique_ptr<file_dialog_backend> backend);

}  // namespace engine
