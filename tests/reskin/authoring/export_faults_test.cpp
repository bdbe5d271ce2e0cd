// The export and the icon capture on a failing machine and under a hostile designer: a full
// disk, an export killed at chosen moments, card names no archive takes as they are, pictures
// replaced after they were accepted, save answers that name a folder, long and relative paths.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "authoring_fixture.hpp"
#include "engine/testing/program_runner.hpp"
#include "engine/testing/small_disk.hpp"
#include "reskin/authoring/MBGameIconEditor.hpp"

namespace {

using namespace authoring_testing;

std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

/// The staging folders an export leaves beside its package.
std::set<std::string> staging_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const std::string& name : names_in(folder)) {
        if (name.starts_with(".reskin-export-")) {
            names.insert(name);
        }
    }
    return names;
}

/// Fills a file system until a write fails, then frees `room` bytes: a disk that takes a
/// file's first part and not the rest.
void fill_up(const fs::path& folder, std::uintmax_t room) {
    const fs::path filler = folder / "filler";
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    ASSERT_GE(fd, 0);
    const std::vector<char> block(4096, 'x');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
    fs::resize_file(filler, fs::file_size(filler) - std::min(room, fs::file_size(filler)));
}

/// An export in its own process, stopped at `step` and waiting there to be killed.
class stopped_export {
  public:
    stopped_export(const fs::path& scratch, const fs::path& destination, const std::string& step,
                   const fs::path& cards, const std::vector<std::string>& pictures,
                   const std::string& name) {
        std::vector<std::string> args = {destination.string(), step, cards.string()};
        args.insert(args.end(), pictures.begin(), pictures.end());
        _child = test_programs::spawn(EXPORT_UNTIL_KILLED_PATH, args, scratch, {}, {}, name);
        // It prints each step as it ends; the wait is for the line of the chosen one.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (test_programs::read_all(_child.out_path).find(step + "\n") == std::string::npos) {
            if (std::chrono::steady_clock::now() > until) {
                ADD_FAILURE() << "the export never reached " << step << ": "
                              << test_programs::read_all(_child.err_path);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ~stopped_export() { kill(); }

    /// SIGKILL, as a crash or the task manager ends it: nothing of the export runs after it.
    void kill() {
        if (_child.pid() > 0) {
            ::kill(_child.pid(), SIGKILL);
            _child.wait();
        }
    }

  private:
    test_programs::child _child;
};

class export_faults : public authoring_test {
  protected:
    std::string export_to(const fs::path& chosen) {
        dialogs->queue_answer({chosen.string()});
        form().Export();
        return form().importErr->get_text();
    }

    /// The pictures of `a` as the helper takes them, each with its export path.
    static std::vector<std::string> picture_args(const art& a) {
        return {a.background.string() + "=Assets/game_backround.png",
                a.score.string() + "=Assets/score.png"};
    }

    /// reskin-tool's verdict on a package: its status, and its report.
    int check_package(const fs::path& package, std::string& report) {
        const test_programs::run_result r =
            test_programs::run(RESKIN_TOOL_PATH, {"check", package.string()}, root);
        report = r.out + r.err;
        return r.status;
    }
};

}  // namespace

TEST_F(export_faults, a_full_disk_is_named_by_the_export_and_by_the_icon_capture) {
    const fs::path disk = root / "disk";
    fs::create_directories(disk);
    engine::testing::small_tmpfs tmpfs(disk, 256 * 1024);
    if (!tmpfs.mounted()) {
        GTEST_SKIP() << "mounting a small tmpfs needs root (the mount capability)";
    }
    write_text(disk / "pack.reskin", "an earlier package");
    open_form();
    const art a = fill_form();
    // Room for half the first picture: its copy writes part of it and then fails.
    fill_up(disk, fs::file_size(a.background) / 2);
    ASSERT_GT(fs::file_size(a.background) / 2, 4096u) << "more than a page, or nothing is written";

    const std::string shown = export_to(disk / "pack");
    EXPECT_NE(shown.find("No space left on device"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Input/output error"), std::string::npos) << shown;
    EXPECT_EQ(read_text(disk / "pack.reskin"), "an earlier package");
    EXPECT_EQ(names_in(disk), (std::set<std::string>{"filler", "pack.reskin"}));

    // The icon preview's capture onto the same disk, full to the last byte.
    fill_up(disk, 0);
    ASSERT_TRUE(harness().load("GameIcon"));
    harness().step(2);
    dialogs->queue_answer({(disk / "512_512.png").string()});
    engine::object* button = harness().find("icon_canvas/TakeShootBtn");
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(harness().click(*button));
    harness().step(3);
    engine::object* message = harness().find("icon_canvas/Message");
    ASSERT_NE(message, nullptr);
    const std::string line = message->get_component<engine::text>()->get_text();
    EXPECT_EQ(line.rfind("Can't save the icon: ", 0), 0u) << line;
    EXPECT_NE(line.find("No space left on device"), std::string::npos) << line;
    EXPECT_EQ(names_in(disk), (std::set<std::string>{"filler", "pack.reskin"}));
}

TEST_F(export_faults, what_a_killed_export_left_goes_with_the_next_export_and_never_a_running_one) {
    open_form();
    const art a = fill_form();
    const fs::path out = root / "out";
    fs::create_directories(out);
    for (const std::string step : {"copied", "zipped", "synced"}) {
        SCOPED_TRACE(step);
        write_text(out / "pack.reskin", "an earlier package");
        // Another export runs in the same folder all along.
        stopped_export running(root, out / "other.reskin", "copied", a.cards, picture_args(a),
                               "running_");
        ASSERT_EQ(staging_in(out).size(), 1u);
        {
            stopped_export killed(root, out / "pack.reskin", step, a.cards, picture_args(a),
                                  "killed_");
            killed.kill();
        }
        const std::set<std::string> before = staging_in(out);
        ASSERT_EQ(before.size(), 2u) << "a killed export leaves its staging folder";
        EXPECT_EQ(read_text(out / "pack.reskin"), "an earlier package");

        EXPECT_EQ(export_to(out / "pack"), "");
        const std::set<std::string> left = staging_in(out);
        ASSERT_EQ(left.size(), 1u) << "only the running export's folder stays";
        EXPECT_TRUE(before.contains(*left.begin()));
        EXPECT_NE(read_text(out / "pack.reskin"), "an earlier package");
        std::string report;
        EXPECT_EQ(check_package(out / "pack.reskin", report), 0) << report;
        running.kill();
        fs::remove_all(out / *left.begin());
    }
}

TEST_F(export_faults, the_forms_start_removes_what_a_killed_export_left_in_its_last_folder) {
    open_form();
    const art a = fill_form();
    const fs::path out = root / "out";
    fs::create_directories(out);
    ASSERT_EQ(export_to(out / "pack"), "");
    stopped_export running(root, out / "other.reskin", "copied", a.cards, picture_args(a),
                           "running_");
    {
        stopped_export killed(root, out / "pack.reskin", "zipped", a.cards, picture_args(a),
                              "killed_");
        killed.kill();
    }
    const std::set<std::string> before = staging_in(out);
    ASSERT_EQ(before.size(), 2u);

    open_form();  // the form opens anew, as when the designer comes back to it

    const std::set<std::string> left = staging_in(out);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(before.contains(*left.begin()));
    EXPECT_TRUE(fs::exists(out / "pack.reskin"));
}

TEST_F(export_faults, card_names_no_archive_takes_as_they_are_are_made_safe_and_pass_the_check) {
    open_form();
    art a = make_art();
    // A name of 255 bytes that grows past the limit when ".png" is added, and one that is not
    // UTF-8; both are pictures of the right size, so the folder check accepts them.
    fs::rename(a.cards / "card_0.png", a.cards / std::string(255, 'c'));
    fs::rename(a.cards / "card_1.png", a.cards / "card_\xff\xfe.png");
    fill_form(a);
    EXPECT_EQ(shown_message(folder_input_of("game_reskin10").error_msg), "<hidden>");
    const fs::path out = root / "out";
    fs::create_directories(out);
    ASSERT_EQ(export_to(out / "pack"), "");
    std::string report;
    EXPECT_EQ(check_package(out / "pack.reskin", report), 0) << report;
    EXPECT_EQ(names_in(out), std::set<std::string>{"pack.reskin"});
}

TEST_F(export_faults, a_picture_replaced_after_it_was_accepted_stops_the_export) {
    const fs::path out = root / "out";
    fs::create_directories(out);
    struct replacement {
        const char* name;
        void (*replace)(const fs::path& picture);
        const char* why;  // what the message gives after the path
    };
    const std::vector<replacement> cases = {
        {"a text file", [](const fs::path& p) { write_text(p, "no picture at all"); },
         " no longer loads as a picture (it is neither a PNG nor a JPEG picture)"},
        // Its header still claims the right size; a file of 1 GiB is no honest picture of it.
        {"a sparse 1 GiB file", [](const fs::path& p) { fs::resize_file(p, 1ULL << 30); },
         " no longer loads as a picture (the file is far larger than a picture of its size)"},
        {"a picture of another size", [](const fs::path& p) { write_png(p, 100, 50); },
         " is now 100X50, not 2048X1000"},
    };
    for (const replacement& c : cases) {
        SCOPED_TRACE(c.name);
        open_form();
        const art a = fill_form();
        c.replace(a.background);
        EXPECT_EQ(export_to(out / "pack"),
                  "Error:Game Background image: changed since it was chosen: " +
                      a.background.string() + c.why + "; choose it again");
        EXPECT_TRUE(names_in(out).empty());
        fs::remove_all(root / "art");
    }
}

TEST_F(export_faults, a_save_answer_that_names_a_folder_is_refused_with_the_folders_name) {
    open_form();
    fill_form();
    const fs::path out = root / "out";
    fs::create_directories(out);
    for (const std::string& answer : {out.string() + "/", out.string() + "/."}) {
        SCOPED_TRACE(answer);
        EXPECT_EQ(export_to(answer), "Error:" + out.string() +
                                         " is a folder: give the package a "
                                         "name in it");
        EXPECT_TRUE(names_in(out).empty()) << "no hidden .reskin";
    }

    // The icon preview's capture, asked the same.
    ASSERT_TRUE(harness().load("GameIcon"));
    harness().step(2);
    engine::object* button = harness().find("icon_canvas/TakeShootBtn");
    ASSERT_NE(button, nullptr);
    dialogs->queue_answer({out.string() + "/"});
    ASSERT_TRUE(harness().click(*button));
    harness().step(3);
    engine::object* message = harness().find("icon_canvas/Message");
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->get_component<engine::text>()->get_text(),
              "Can't save the icon: " + out.string() + " is a folder: give the icon a name in it");
    EXPECT_TRUE(button->active_in_hierarchy()) << "the button comes back";
    EXPECT_TRUE(names_in(out).empty()) << "no hidden .png";
}

TEST_F(export_faults, a_long_saved_path_keeps_its_file_name_on_one_line) {
    open_form();
    fill_form();
    fs::path out = root;
    for (int i = 0; i < 6; ++i) {
        out /= "a_folder_with_a_rather_long_name_" + std::to_string(i);
    }
    fs::create_directories(out);
    ASSERT_EQ(export_to(out / "zoo"), "");
    const engine::text& info = *form().exportInfo;
    const std::string& line = info.get_text();
    EXPECT_EQ(line.rfind("Saved " + root.string().substr(0, 4), 0), 0u) << line;
    EXPECT_TRUE(line.ends_with("/zoo.reskin")) << line;
    EXPECT_NE(line.find("…"), std::string::npos) << line;
    EXPECT_LE(authoring::line_width(info, line), info.rect_of()->size.x) << line;
}

TEST_F(export_faults, a_colour_error_of_three_lines_stays_inside_its_box) {
    open_form();
    type_color("game_reskin2", "#zz");
    const engine::text& message = *color_picker_of("game_reskin2").ErrMsg;
    EXPECT_EQ(message.get_text(),
              "incorrect hex input.\ninsert correcrt hex format, for example : #f441c4.\nyou can "
              "try search in google 'hex color picker'");
    EXPECT_LE(authoring::text_height(message), message.rect_of()->size.y);
}

TEST_F(export_faults, a_relative_dialog_answer_is_remembered_as_the_full_path) {
    open_form();
    const art a = make_art();
    const fs::path here = fs::current_path();
    choose("game_reskin6", fs::relative(a.score, here));
    choose("game_reskin10", fs::relative(a.cards, here));
    EXPECT_EQ(authoring::remembered("img_inptgame_reskin6"), a.score.string());
    EXPECT_EQ(authoring::remembered("imgs_folder_inptgame_reskin10"), a.cards.string());
    EXPECT_TRUE(image_input_of("game_reskin6").shows_picture());
}
