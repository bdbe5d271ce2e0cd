/*
 * Runs the native dialogs against small shell scripts that pose as zenity or kdialog, then
 * compares the arguments those scripts recorded and the result made from their output. The fixture
 * gives each test a temporary folder, and its bin folder is handed to native_file_dialogs as the
 * place to look for programs, so what the machine has installed plays no part. A script has to be
 * written before the dialog is opened, and its arguments are read afterwards. The scripted dialogs
 * are tested last, with no program at all.
 */
#include "engine/platform/file_dialog.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/log.hpp"

namespace {

namespace fs = std::filesystem;

// A file that can't be opened reads as empty text, so a program that never ran shows up as an
// empty argument list.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A line counts once its newline is read; anything after the last one is dropped. Empty lines are
// kept, so an empty argument still shows, while an argument with a newline inside would come out
// as two.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (const char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line.push_back(c);
        }
    }
    return lines;
}

/// A folder of stand-in dialog programs: each writes the arguments it got, one a line, and
/// answers as told.
class file_dialog : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "file_dialog_XXXXXX").string();
        // mkdtemp writes the unique name over the X's in place, so the pattern must be a writable
        // string and is the folder's path only after this call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        bin = root / "bin";
        fs::create_directories(bin);
        // Some tests cause errors on purpose. They are kept off the terminal here and counted
        // through the log capture instead; TearDown turns the output on again.
        engine::set_log_to_stderr(false);
    }
    void TearDown() override {
        engine::set_log_to_stderr(true);
        fs::remove_all(root);
    }

    /// A program `name` that records its arguments in `name`.args, prints `answer` and exits
    /// with `status`. The program itself is a script; what runs it is no concern of the game.
    void fake(const std::string& name, const std::string& answer, int status = 0) {
        const fs::path program = bin / name;
        std::ofstream out(program);
        // The quoted "$@" keeps an argument with spaces in one piece, and each run overwrites the
        // record, so it shows the latest call. The answer is printed without an added newline, so
        // a test must include the one a real dialog would print. It stands in single quotes and so
        // can't contain one.
        out << "#!/bin/sh\n"
            << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
            << (root / (name + ".args")).string() << "'\n"
            << "printf '%s' '" << answer << "'\n"
            << "exit " << status << "\n";
        // Closed before anything runs it: the text must be out of the buffer, and Linux refuses to
        // execute a file that is still open for writing.
        out.close();
        fs::permissions(program, fs::perms::owner_all);
    }
    std::vector<std::string> args_of(const std::string& name) {
        return lines_of(read_text(root / (name + ".args")));
    }

    fs::path root;
    fs::path bin;
    engine::log_capture log;
};

TEST_F(file_dialog, zenity_gets_the_request_as_arguments_and_its_answer_is_the_path) {
    fake("zenity", "/pictures/back.png\n");
    engine::native_file_dialogs dialogs(bin.string());
    engine::open_file_request request;
    request.title = "Open File";
    request.directory = root.string();
    request.filters = {{"Image Files", {"png", "jpg", "jpeg"}}};
    const engine::dialog_result result = dialogs.open_file(request);
    // The newline that ended the program's answer is not part of the path.
    EXPECT_EQ(result.paths, std::vector<std::string>{"/pictures/back.png"});
    // The start folder gets a trailing slash, so the dialog opens inside it instead of selecting
    // it by name. Each extension is listed in lower and upper case, png as *.png *.PNG, because
    // the patterns tell case apart.
    EXPECT_EQ(args_of("zenity"),
              (std::vector<std::string>{"--file-selection", "--title=Open File",
                                        "--filename=" + root.string() + "/",
                                        "--file-filter=Image Files | *.png *.PNG *.jpg *.JPG "
                                        "*.jpeg *.JPEG"}));

    fake("zenity", "/cards\n");
    EXPECT_EQ(dialogs.open_folder({"Choose folder", "", false}).paths,
              std::vector<std::string>{"/cards"});
    // An empty start folder leaves the --filename argument out altogether.
    EXPECT_EQ(args_of("zenity"), (std::vector<std::string>{"--file-selection", "--directory",
                                                           "--title=Choose folder"}));

    fake("zenity", "/out/2019-03-07-14-05-09.reskin\n");
    EXPECT_EQ(dialogs.save_file({"Export file", "", "2019-03-07-14-05-09", "reskin"}).paths,
              std::vector<std::string>{"/out/2019-03-07-14-05-09.reskin"});
    // The suggested name is joined with its extension, and the same extension makes the one
    // filter.
    EXPECT_EQ(args_of("zenity"), (std::vector<std::string>{
                                     "--file-selection", "--save", "--confirm-overwrite",
                                     "--title=Export file", "--filename=2019-03-07-14-05-09.reskin",
                                     "--file-filter=reskin | *.reskin *.RESKIN"}));
}

TEST_F(file_dialog, a_designer_s_text_reaches_the_dialog_as_it_is_and_runs_nothing) {
    fake("zenity", "");
    engine::native_file_dialogs dialogs(bin.string());
    // A name full of shell syntax: if the command were put together as one line for a shell, the
    // quote would break it or a touch would run.
    const fs::path odd = root / "it's $(touch pwned); `touch pwned2` | x";
    fs::create_directories(odd);
    engine::open_folder_request request{"Choose folder", odd.string(), false};
    const engine::dialog_result result = dialogs.open_folder(request);
    // Exit status 0 with no output counts as a cancel too.
    EXPECT_TRUE(result.cancelled());
    const auto args = args_of("zenity");
    ASSERT_EQ(args.size(), 4u);
    EXPECT_EQ(args[3], "--filename=" + odd.string() + "/");
    // Checked relative to the working directory, since that is where a shell started by the test
    // would have created the file.
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_FALSE(fs::exists(root / "pwned"));
    EXPECT_FALSE(fs::exists("pwned2"));
}

TEST_F(file_dialog, kdialog_stands_in_when_zenity_is_missing) {
    fake("kdialog", "/pictures/a.jpg\n");
    engine::native_file_dialogs dialogs(bin.string());
    engine::open_file_request request;
    request.title = "Open File";
    request.directory = "/tmp";
    request.filters = {{"Image Files", {"png"}}};
    EXPECT_EQ(dialogs.open_file(request).paths, std::vector<std::string>{"/pictures/a.jpg"});
    // kdialog takes the same request in another form: the title as a separate argument, the start
    // folder without an added slash, and the patterns in brackets after the filter's name.
    EXPECT_EQ(args_of("kdialog"),
              (std::vector<std::string>{"--title", "Open File", "--getopenfilename", "/tmp",
                                        "Image Files (*.png *.PNG)"}));
}

TEST_F(file_dialog, a_cancel_is_no_path_and_a_fault_or_no_program_is_one_error) {
    struct answer_case {
        const char* program;  // empty: none installed
        int status;
        bool cancelled;
        const char* error;
    };
    // Status 1 is the user's cancel and no error. Another status, 5 here, is a fault of the
    // program and gets a message, as does an empty folder with neither program in it.
    const answer_case cases[] = {
        {"zenity", 1, true, ""},
        {"zenity", 5, false, "the file dialog " /* … failed (status 5) */},
        {"", 0, false, "no file dialog can be shown: neither zenity nor kdialog is installed"},
    };
    for (const answer_case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + std::to_string(c.status));
        // Rebuilt for each case, or the script of the last one would still be found when none
        // should be.
        fs::remove_all(bin);
        fs::create_directories(bin);
        if (*c.program != '\0') {
            fake(c.program, "", c.status);
        }
        log.clear();
        engine::native_file_dialogs dialogs(bin.string());
        const engine::dialog_result result = dialogs.open_folder({"Choose folder", "", false});
        EXPECT_EQ(result.cancelled(), c.cancelled);
        EXPECT_TRUE(result.paths.empty());
        // Finding the text at position 0 means the message starts with it, so a case can give just
        // the opening words.
        EXPECT_EQ(result.error.rfind(c.error, 0), 0u) << result.error;
        EXPECT_EQ(log.errors().size(), c.cancelled ? 0u : 1u);
    }
}

TEST_F(file_dialog, scripted_dialogs_answer_in_turn_and_note_one_with_no_answer) {
    engine::scripted_file_dialogs dialogs;
    dialogs.queue_answer({"/a.png"});
    dialogs.queue_cancel();
    // Answers are used up in order whatever kind of dialog asks, and a cancel takes a turn as
    // well. Both paths come back even from the save dialog.
    dialogs.queue_answer({"/x", "/y"});
    EXPECT_EQ(dialogs.open_file({"Open File", "/start", {{"Image Files", {"png"}}}, false}).paths,
              std::vector<std::string>{"/a.png"});
    EXPECT_TRUE(dialogs.open_folder({"Choose folder", "", false}).cancelled());
    EXPECT_EQ(dialogs.save_file({"Export file", "", "name", "reskin"}).paths,
              (std::vector<std::string>{"/x", "/y"}));
    EXPECT_TRUE(dialogs.take_unanswered().empty());

    const engine::dialog_result none = dialogs.open_file({"Open File", "", {}, false});
    EXPECT_TRUE(none.failed());
    EXPECT_EQ(dialogs.take_unanswered(), std::vector<std::string>{"Open File"});
    // Taking the list also empties it, so an unanswered dialog is reported once.
    EXPECT_TRUE(dialogs.take_unanswered().empty());

    // The request that found no answer is recorded along with the other three.
    ASSERT_EQ(dialogs.requests().size(), 4u);
    EXPECT_EQ(dialogs.requests()[0].directory, "/start");
    EXPECT_EQ(dialogs.requests()[2].default_name, "name");
    EXPECT_EQ(dialogs.requests()[2].extension, "reskin");
}

}  // namespace
