/*
 * Drives the form's export with queued dialog answers and checks three things: the message shown,
 * the names left on disk and the content of the finished package. A test opens and fills the form
 * first, then exports, because the export works on what the form holds at that moment. The
 * finished package is examined both by listing its zip entries and by letting the reskin tool
 * unpack it into a small project. The failing exports check that a file already at the target
 * survives and that the target folder gains no extra names. The last test needs no form and calls
 * the naming rule for card pictures directly.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zip.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "authoring_fixture.hpp"
#include "engine/io/child_process.hpp"
#include "engine/platform/clock.hpp"
#include "engine/testing/small_disk.hpp"
#include "reskin/authoring/reskin_package.hpp"

namespace {

using namespace authoring_testing;

/// Every entry name of a zip archive.
std::vector<std::string> entries_of(const fs::path& archive) {
    std::vector<std::string> names;
    int error = 0;
    // Opened read-only, so that listing a package can't alter it. A file that is no zip archive
    // records a failure and gives an empty list, and the calling test goes on.
    zip_t* z = zip_open(archive.c_str(), ZIP_RDONLY, &error);
    if (z == nullptr) {
        ADD_FAILURE() << "not a zip archive: " << archive;
        return names;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        // The name returned belongs to the archive, so it is copied into a string here, before
        // zip_close frees it.
        names.emplace_back(zip_get_name(z, static_cast<zip_uint64_t>(i), 0));
    }
    zip_close(z);
    return names;
}

/// The names in a folder, without descending.
std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    // The iterator skips "." and "..", but hidden names are included, so a leftover staging folder
    // shows up in the comparisons. A folder that doesn't exist throws.
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

/// Runs a program without a shell; its exit status, its error output in `err`.
int run(const std::vector<std::string>& argv, const fs::path& scratch, std::string& err) {
    engine::program_launch launch;
    // The program is also the first argument, as programs expect, so argv must not be empty: at(0)
    // throws if it is.
    launch.program = argv.at(0);
    launch.argv = argv;
    launch.stderr_file = scratch / "stderr.txt";
    std::string error;
    engine::running_program process = engine::running_program::start(launch, error);
    if (!process.started()) {
        // A program that could not be started gives -1 and leaves err untouched, so a caller that
        // prints err sees its earlier content.
        return -1;
    }
    const int status = process.wait();
    // Read only after wait has returned, when the program has written everything it will write.
    err = read_text(launch.stderr_file);
    return status;
}

// Tests fill the form themselves before they call export_to, so that each can leave out or change
// a value in between.
class reskin_export : public authoring_test {
  protected:
    /// Fills the form and exports to `chosen`; the message the form shows.
    std::string export_to(const fs::path& chosen) {
        // The answer has to be queued before Export, which asks for the path while it runs. A
        // successful export leaves the message empty, so tests compare the result with "".
        dialogs->queue_answer({chosen.string()});
        form().Export();
        return form().importErr->get_text();
    }
};

TEST_F(reskin_export, the_first_missing_value_stops_the_export_before_the_dialog) {
    open_form();
    const art a = make_art();
    choose("game_reskin1", a.background);
    choose("game_reskin6", a.score);
    choose("game_reskin7", a.rate_us);
    choose("game_reskin8", a.you_won);
    choose("game_reskin11", a.stamp);
    form().Export();
    EXPECT_EQ(form().importErr->get_text(), "Error:Cards folder: is missing");
    choose("game_reskin10", a.cards);
    for (const auto& [id, text] : colours()) {
        // Text that is no colour counts as missing: "#nothing" in game_reskin3 is reported below
        // as the missing Easy button color.
        type_color(id, id == "game_reskin3" ? "#nothing" : text);
    }
    // Counted after the last picture and folder were chosen, so that a save dialog opened by
    // either of the next two exports would change the number.
    const std::size_t asked = dialogs->requests().size();
    form().Export();
    EXPECT_EQ(form().importErr->get_text(), "Error:Easy button color is missing");
    // game_reskin3 is still wrong here, yet the message moves to game_reskin2: the fields are
    // checked in order and the first bad one is named.
    type_color("game_reskin2", "#zz");
    form().Export();
    // A title with a line break spans two lines behind "Error:".
    EXPECT_EQ(form().importErr->get_text(), "Error:Start scene\nGame name text color: is missing");
    EXPECT_EQ(dialogs->requests().size(), asked);
}

TEST_F(reskin_export, a_cancelled_save_dialog_writes_nothing_and_clears_the_message) {
    open_form();
    fill_form();
    // An earlier error is put in place so that the empty text checked below proves the export
    // cleared it.
    form().importErr->set_text("Error:earlier");
    // 2019-03-07 14:05:09, local time.
    engine::set_clock_override(636'875'643'090'000'000);
    dialogs->queue_cancel();
    form().Export();
    // The override is global, so it is taken back before the checks, and later tests read the real
    // clock.
    engine::reset_clock();
    EXPECT_EQ(form().importErr->get_text(), "");
    EXPECT_EQ(form()._lastExportPath, "");
    const auto& asked = dialogs->requests().back();
    EXPECT_EQ(asked.kind, "save file");
    EXPECT_EQ(asked.title, "Export file");
    EXPECT_EQ(asked.directory, "");
    EXPECT_EQ(asked.default_name, "2019-03-07-14-05-09");
    EXPECT_EQ(asked.extension, "reskin");
    // The two files with the suffixes -shm and -wal belong to the open SQLite preferences
    // database. Any other name here would be something the cancelled export wrote.
    EXPECT_EQ(names_in(root), (std::set<std::string>{"art", "prefs.sqlite3", "prefs.sqlite3-shm",
                                                     "prefs.sqlite3-wal"}));
}

TEST_F(reskin_export, the_package_is_what_reskin_tool_fetch_graphics_unpacks_into_the_project) {
    open_form();
    const art a = fill_form();
    const fs::path out = root / "out";
    fs::create_directories(out);
    // The chosen name has no extension; the export adds ".reskin" itself.
    EXPECT_EQ(export_to(out / "zoo"), "");
    const fs::path package = out / "zoo.reskin";
    EXPECT_EQ(form()._lastExportPath, package.string());
    EXPECT_EQ(names_in(out), std::set<std::string>{"zoo.reskin"}) << "nothing else stays behind";
    std::vector<std::string> entries = entries_of(package);
    std::vector<std::string> expected = {"Assets/",
                                         "Assets/Resources/",
                                         "Assets/Resources/cards_front/",
                                         "Assets/foot_print.png",
                                         "Assets/game_backround.png",
                                         "Assets/rate_us.png",
                                         "Assets/score.png",
                                         "Assets/you_won.png",
                                         "props.json"};
    for (int i = 0; i < 12; ++i) {
        expected.push_back("Assets/Resources/cards_front/card_" + std::to_string(i) + ".png");
    }
    // Both lists are sorted because the order of entries inside the archive is not part of what is
    // tested.
    std::sort(entries.begin(), entries.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries, expected);

    // A project whose card folder holds a picture of its own, and a reskin holding the package.
    const fs::path data = root / "project" / "assets";
    // This card is not in the package. It must be gone after the unpacking, which shows that the
    // card folder is replaced and not merged.
    write_png(data / "Resources" / "cards_front" / "old_card.png", 300, 300, 99);
    const fs::path reskin = root / "reskins" / "zoo";
    fs::create_directories(reskin / "graphix");
    fs::copy_file(package, reskin / "graphix" / "zoo.reskin");
    std::string err;
    ASSERT_EQ(
        run({RESKIN_TOOL_PATH, "--data-path", data.string(), "fetch-graphics", reskin.string()},
            root, err),
        0)
        << err;
    EXPECT_EQ(read_text(data / "game_backround.png"), read_text(a.background));
    EXPECT_EQ(read_text(data / "score.png"), read_text(a.score));
    EXPECT_EQ(read_text(data / "rate_us.png"), read_text(a.rate_us));
    EXPECT_EQ(read_text(data / "you_won.png"), read_text(a.you_won));
    EXPECT_EQ(read_text(data / "foot_print.png"), read_text(a.stamp));
    std::set<std::string> cards;
    for (const auto& entry : fs::directory_iterator(data / "Resources" / "cards_front")) {
        cards.insert(entry.path().filename().string());
        // Each unpacked card is compared byte for byte with the designer's file of the same name,
        // so a renamed or re-encoded picture fails.
        EXPECT_EQ(read_text(entry.path()), read_text(a.cards / entry.path().filename()));
    }
    EXPECT_EQ(cards.size(), 12u);
    EXPECT_EQ(cards.count("old_card.png"), 0u);
    // The whole text is compared, so the order of the constants and the capital hex digits count
    // too. The last colour keeps its alpha of 80, while the others end in FF.
    EXPECT_EQ(read_text(data / "generated_reskinData.hpp"),
              "#pragma once\n"
              "struct generated_reskinData {\n"
              "static constexpr const char* MemmoryGameColor = \"#F441C4FF\";\n"
              "static constexpr const char* EasyBtnColor = \"#EEE121FF\";\n"
              "static constexpr const char* MediumBtnColor = \"#A2C82BFF\";\n"
              "static constexpr const char* HardBtnColor = \"#4E2E4AFF\";\n"
              "static constexpr const char* WonTextColor = \"#FFFFFFFF\";\n"
              "static constexpr const char* ScoringColor = \"#EAD848FF\";\n"
              "static constexpr const char* CardBackgroundColor = \"#FAF7C6FF\";\n"
              "static constexpr const char* Level6BackCardColor = \"#D94FD0FF\";\n"
              "static constexpr const char* Level12BackCardColor = \"#7F943DFF\";\n"
              "static constexpr const char* Level20BackCardColor = \"#8F839E80\";\n"
              "};\n");
}

TEST_F(reskin_export, an_export_beside_a_temp_folder_and_an_earlier_package_replaces_only_it) {
    open_form();
    fill_form();
    const fs::path out = root / "out";
    write_text(out / "temp" / "designer_notes.txt", "mine");
    write_text(out / "pack.reskin", "an earlier package");
    // The answer already ends in ".reskin", and the extension is not added a second time.
    EXPECT_EQ(export_to(out / "pack.reskin"), "");
    EXPECT_EQ(read_text(out / "temp" / "designer_notes.txt"), "mine");
    EXPECT_EQ(names_in(out / "temp"), std::set<std::string>{"designer_notes.txt"});
    EXPECT_EQ(names_in(out), (std::set<std::string>{"pack.reskin", "temp"}));
    // Three folders, five pictures, props.json and twelve cards make 21 entries.
    EXPECT_EQ(entries_of(out / "pack.reskin").size(), 21u);
}

TEST_F(reskin_export, a_failed_export_says_why_and_leaves_the_earlier_file_as_it_was) {
    open_form();
    fill_form();
    const fs::path out = root / "out";
    write_text(out / "pack.reskin", "an earlier package");
    write_text(root / "a_file", "in the way");
    struct failure_case {
        const char* name;
        fs::path chosen;
        // Left empty for the case whose expected text is written out in the loop below.
        std::string message;
    };
    const std::vector<failure_case> cases = {
        {"a folder that is not there", root / "missing" / "pack",
         "Error:can't write " + (root / "missing" / "pack.reskin").string() + ": the folder " +
             (root / "missing").string() + " does not exist"},
        {"a file where the folder should be", root / "a_file" / "pack",
         "Error:can't write " + (root / "a_file" / "pack.reskin").string() + ": the folder " +
             (root / "a_file").string() + " does not exist"},
        {"a folder where the package should be", out, ""},
    };
    // The third case chooses root/out, which becomes root/out.reskin once the extension is added.
    // This folder stands at exactly that path, so the export meets a folder where its file should
    // go.
    fs::create_directories(root / "out.reskin");
    std::vector<failure_case> all = cases;
    if (::geteuid() != 0) {
        // A folder the designer may not write in (the superuser may write anywhere).
        fs::create_directories(root / "locked");
        // Read and execute without write: the folder can be entered and listed, but nothing can be
        // created in it, so the export already fails at its staging folder.
        fs::permissions(root / "locked", fs::perms::owner_read | fs::perms::owner_exec);
        all.push_back({"a folder without write access", root / "locked" / "pack",
                       "Error:can't create a staging folder in " + (root / "locked").string() +
                           ": Permission denied"});
    }
    for (const failure_case& c : all) {
        SCOPED_TRACE(c.name);
        const std::string shown = export_to(c.chosen);
        if (!c.message.empty()) {
            EXPECT_EQ(shown, c.message);
        } else {
            EXPECT_EQ(shown,
                      "Error:can't write " + (root / "out.reskin").string() + ": it is a folder");
        }
    }
    EXPECT_EQ(read_text(out / "pack.reskin"), "an earlier package");

    // A full disk: every write past two kilobytes fails (the package is larger), as on a file
    // system with no room left.
    std::string shown;
    {
        // The limit is held to this block, so the checks after it run without it; shown is
        // declared outside to outlive the block.
        const engine::testing::write_limit full(2 * 1024);
        shown = export_to(out / "pack.reskin");
    }
    // Only the start of the message is compared, so the test does not depend on which step runs
    // out of room.
    EXPECT_EQ(shown.rfind("Error:can't ", 0), 0u) << shown;
    EXPECT_EQ(read_text(out / "pack.reskin"), "an earlier package");
    EXPECT_EQ(names_in(out), std::set<std::string>{"pack.reskin"}) << "nothing half-written stays";
}

TEST_F(reskin_export, a_card_folder_that_gained_a_file_since_its_check_stops_the_export) {
    open_form();
    const art a = fill_form();
    // Written after fill_form, when the folder had already been accepted, so only a second look
    // during the export can find it.
    write_text(a.cards / "readme.txt", "added later");
    const fs::path out = root / "out";
    fs::create_directories(out);
    EXPECT_EQ(export_to(out / "pack"), "Error:" + (a.cards / "readme.txt").string() +
                                           " is not a PNG or JPEG picture: choose the folder " +
                                           a.cards.string() + " again");
    EXPECT_TRUE(names_in(out).empty());
}

TEST(reskin_package, a_card_picture_s_name_is_made_safe_for_the_package) {
    struct name_case {
        const char* in;
        bool jpeg;
        const char* out;
    };
    // The jpeg flag decides the extension only where the name brings no usable one: "card" becomes
    // "card.png", and "card.webp" with the flag set becomes "card.webp.jpg", keeping its old
    // ending. Single unsuitable characters turn into "_", while ".." and "C:photo.png" are dropped
    // whole for "card", so the latter takes ".jpg" from the flag.
    const name_case cases[] = {
        {"01_octopus.png", false, "01_octopus.png"},
        {"Photo.JPG", true, "Photo.JPG"},
        {"card", false, "card.png"},
        {"card.webp", true, "card.webp.jpg"},
        {"back\\slash.png", false, "back_slash.png"},
        {"line\nbreak.png", false, "line_break.png"},
        {"..", false, "card.png"},
        {"C:photo.png", true, "card.jpg"},  // read as a drive's path where the package is unpacked
    };
    for (const name_case& c : cases) {
        EXPECT_EQ(authoring::package_picture_name(c.in, c.jpeg), c.out) << c.in;
    }
}

}  // namespace
