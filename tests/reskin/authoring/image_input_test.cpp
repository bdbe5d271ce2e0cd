/*
 * Drives the form's single-picture widgets through their own buttons and checks what a choice
 * leaves behind: the message, the preview, the sprite slot in RunTimeReskinData and the form's
 * record of the file to copy. A chosen path is remembered under the widget's key whether or not
 * the file passes, and opening the form again checks that path afresh. An accepted file fills the
 * slot and the record together; a refused one leaves both empty and shows a reason. The slots
 * outlive a form, so tests that imitate a restart and look at them must clear them before
 * reopening.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "authoring_fixture.hpp"

namespace {

using namespace authoring_testing;

// Ends each refusal of a file by game_reskin1, the widget that demands 2048 × 1000; the reason
// itself comes before it.
constexpr const char* suffix = "\nshould be image with size (2048X1000)";
constexpr const char* prompt = "Choose image,\nThe image size is 2048X1000";

/// A PNG whose header claims a size and that holds nothing after it.
std::vector<unsigned char> png_header_only(std::uint32_t width, std::uint32_t height) {
    // The eight signature bytes are followed by the first chunk's length, 13, as a big-endian
    // number and by its type, IHDR.
    std::vector<unsigned char> bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n',
                                        0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    // PNG stores sizes with the highest byte first: 2048 is 0x00000800 and becomes 0, 0, 8, 0.
    for (const std::uint32_t v : {width, height}) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes.push_back(static_cast<unsigned char>(v >> shift));
        }
    }
    // Five bytes complete the 13 of the header after the two sizes; the other four fill the CRC's
    // place with zeros and are not computed from the data.
    bytes.insert(bytes.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0});  // depth, colour type, …, CRC
    return bytes;
}

/// One background-sized picture, encoded once for the whole suite.
const std::vector<unsigned char>& background_png() {
    // Built on first use and kept until the program ends, so the returned reference stays valid
    // for every test that asks for it.
    static const std::vector<unsigned char> bytes = png_bytes(2048, 1000);
    return bytes;
}

// A failed ASSERT leaves only this helper, not the test that called it. The macro also needs a
// function that returns void, so the bytes cannot be handed back from here.
void write_bytes(const fs::path& p, const std::vector<unsigned char>& bytes) {
    std::string error;
    ASSERT_TRUE(engine::write_file_bytes(p, bytes, error)) << error;
}

using image_input = authoring_test;

// All cases go through one widget in turn. The two accepted pictures come first, so the refusal
// after them must also remove a picture that was already showing, not merely decline a new one.
TEST_F(image_input, each_picture_is_checked_and_a_refusal_names_its_reason) {
    struct picture_case {
        const char* name;
        std::function<void(const fs::path&)> make;
        std::string message;  // empty: accepted
    };
    const std::vector<picture_case> cases = {
        {"a picture of the right size", [](const fs::path& p) { write_png(p, 2048, 1000); }, ""},
        {"a JPEG of the right size, whatever its name",
         [](const fs::path& p) {
             // Four bytes for each of 2048 × 1000 pixels, all set to 90: the content is
             // irrelevant, only the format and the size count.
             engine::picture pic{2048, 1000, std::vector<unsigned char>(2048 * 1000 * 4, 90)};
             std::vector<unsigned char> bytes;
             std::string error;
             ASSERT_TRUE(engine::encode_jpeg(pic, 80, bytes, error));
             ASSERT_TRUE(engine::write_file_bytes(p, bytes, error));
         },
         ""},
        {"both sides wrong", [](const fs::path& p) { write_png(p, 1024, 768); },
         "Fix image, given width: 1024. Fix image, given height: 768"},
        // The header decides a wrong size, so these need no pixels behind it.
        {"only the height wrong",
         [](const fs::path& p) { write_bytes(p, png_header_only(2048, 999)); },
         "Fix image, given height: 999"},
        {"only the width wrong",
         [](const fs::path& p) { write_bytes(p, png_header_only(2047, 1000)); },
         "Fix image, given width: 2047. "},
        {"a header claiming 60000 x 60000, judged by it alone",
         [](const fs::path& p) { write_bytes(p, png_header_only(60000, 60000)); },
         "Fix image, given width: 60000. Fix image, given height: 60000"},
        {"a text file", [](const fs::path& p) { write_text(p, "not a picture"); },
         "can't load file as image at {}"},
        {"an empty file", [](const fs::path& p) { write_text(p, ""); },
         "can't load file as image at {}"},
        {"a picture cut short",
         [](const fs::path& p) {
             // An IEND chunk is 12 bytes long: four for the length, four for the type, no data and
             // four for the CRC. The header and all pixel data remain, so the size is right and
             // only the missing end can cause the refusal.
             const std::vector<unsigned char>& whole = background_png();
             ASSERT_GT(whole.size(), 12u);
             // All but the last chunk, IEND.
             write_bytes(p, std::vector<unsigned char>(whole.begin(), whole.end() - 12));
         },
         "can't load file as image at {}"},
        {"a pipe, which is never read (it would wait for a writer)",
         [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         "can't load file as image at {}"},
        {"a folder", [](const fs::path& p) { fs::create_directories(p); },
         "can't load file as image at {}"},
        {"nothing there", [](const fs::path&) {}, "can't find the file: {}"},
    };
    open_form();
    MBImageInput& input = image_input_of("game_reskin1");
    int n = 0;
    for (const picture_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own path, since a folder or a pipe left by one case could not be
        // overwritten by the next, and the last case needs a path where nothing exists.
        const fs::path file = root / ("picture_" + std::to_string(++n) + ".png");
        c.make(file);
        choose("game_reskin1", file);
        // The record is found by the widget's address and exists for refused files too; what
        // changes is whether it has a source.
        const ExportCopyData& record = *form().imagesPathes.find(&input);
        // Checked before the cases split, because an accepted and a refused path are remembered
        // alike.
        EXPECT_EQ(authoring::remembered(input.getSavingKey()), file.string());
        if (c.message.empty()) {
            EXPECT_EQ(shown_message(input.error_msg), "<hidden>");
            EXPECT_TRUE(input.shows_picture());
            // Stops the test before the next line would dereference an empty sprite.
            ASSERT_FALSE(engine::is_empty(RunTimeReskinData::BackgroundSprite));
            EXPECT_EQ(RunTimeReskinData::BackgroundSprite->size(),
                      (engine::vec2{2048.0f, 1000.0f}));
            // The source is the user's own file and the destination is a fixed path; the chosen
            // name, picture_1.png for instance, does not carry over.
            EXPECT_EQ(record.from, std::optional<std::string>(file.string()));
            EXPECT_EQ(record.to, "Assets/game_backround.png");
            continue;
        }
        std::string expected = c.message;
        // Messages that quote the path hold {} in the table, as the path is known only while the
        // test runs. Size messages hold none and stay as they are.
        if (const auto at = expected.find("{}"); at != std::string::npos) {
            expected.replace(at, 2, file.string());
        }
        EXPECT_EQ(shown_message(input.error_msg), expected + suffix);
        EXPECT_FALSE(input.shows_picture());
        EXPECT_TRUE(engine::is_empty(RunTimeReskinData::BackgroundSprite));
        // With no source there is nothing to copy, so a refusal cannot leave the file of an
        // earlier case behind.
        EXPECT_FALSE(record.from.has_value());
    }
}

TEST_F(image_input, a_cancelled_dialog_keeps_the_picture_and_the_dialog_starts_in_its_folder) {
    open_form();
    MBImageInput& input = image_input_of("game_reskin6");
    const fs::path first = write_png(root / "pictures" / "score.png", 345, 150);
    choose("game_reskin6", first);
    ASSERT_TRUE(input.shows_picture());
    // Kept to compare pointers later: after the cancelled dialog the slot must hold this same
    // sprite, not one loaded again.
    const engine::sprite_ptr accepted = RunTimeReskinData::ScoreBackground;

    dialogs->queue_cancel();
    press("game_reskin6", "OpenFile");
    EXPECT_TRUE(input.shows_picture());
    EXPECT_EQ(RunTimeReskinData::ScoreBackground, accepted);
    EXPECT_EQ(shown_message(input.error_msg), "<hidden>");
    EXPECT_EQ(*form().imagesPathes.find(&input)->from, first.string());

    // The first request came from choosing the picture and the second from the cancelled dialog.
    // The count is asserted first because the next line indexes the list.
    ASSERT_EQ(dialogs->requests().size(), 2u);
    const auto& asked = dialogs->requests()[1];
    EXPECT_EQ(asked.kind, "open file");
    EXPECT_EQ(asked.title, "Open File");
    // The start folder is the parent of the remembered file, not the file itself.
    EXPECT_EQ(asked.directory, (root / "pictures").string());
    ASSERT_EQ(asked.filters.size(), 1u);
    EXPECT_EQ(asked.filters[0].name, "Image Files");
    EXPECT_EQ(asked.filters[0].extensions, (std::vector<std::string>{"png", "jpg", "jpeg"}));
    // A fresh widget's dialog opens where the dialog itself likes.
    EXPECT_EQ(dialogs->requests()[0].directory, "");
}

TEST_F(image_input, a_deleted_remembered_file_is_reported_at_the_next_start) {
    open_form();
    const fs::path file = root / "bg" / "background.png";
    fs::create_directories(file.parent_path());
    write_bytes(file, background_png());
    choose("game_reskin1", file);
    ASSERT_FALSE(engine::is_empty(RunTimeReskinData::BackgroundSprite));
    // The whole folder goes, not just the picture, because the dialog's start folder is derived
    // from the remembered path and must be missing as well.
    fs::remove_all(root / "bg");
    // Without this the sprite loaded before the deletion would still fill the slot, and the check
    // for an empty slot below would fail.
    clear_reskin_slots();

    open_form();
    MBImageInput& input = image_input_of("game_reskin1");
    EXPECT_EQ(shown_message(input.error_msg), "can't find the file: " + file.string() + suffix);
    EXPECT_TRUE(engine::is_empty(RunTimeReskinData::BackgroundSprite));
    EXPECT_FALSE(form().imagesPathes.find(&input)->from.has_value());
    // Its folder went too: the next dialog opens at its own default.
    dialogs->queue_cancel();
    // The dialog is cancelled, so this press serves only to record which start folder was asked
    // for.
    press("game_reskin1", "OpenFile");
    EXPECT_EQ(dialogs->requests().back().directory, "");
}

// Clearing undoes every trace of a choice: sprite, slot, copy source and remembered path. The
// preview's object stays active with no sprite, and the message returns to the prompt instead of
// being hidden.
TEST_F(image_input, clear_forgets_the_picture_and_keeps_the_empty_preview_in_place) {
    open_form();
    MBImageInput& input = image_input_of("game_reskin11");
    choose("game_reskin11", write_png(root / "stamp.png", 250, 250));
    ASSERT_TRUE(input.shows_picture());
    press("game_reskin11", "Clear");
    EXPECT_TRUE(input.image->owner().active_in_hierarchy());
    EXPECT_TRUE(engine::is_empty(input.image->get_sprite()));
    EXPECT_EQ(shown_message(input.error_msg), "Choose image,\nThe image size is 250X250");
    EXPECT_TRUE(engine::is_empty(RunTimeReskinData::CardBackStamp));
    EXPECT_FALSE(form().imagesPathes.find(&input)->from.has_value());
    // The key is spelled out here, prefix and id, so a change to how keys are formed would show up
    // as well.
    EXPECT_EQ(authoring::remembered("img_inptgame_reskin11"), "");
}

// The first opening shows the plain prompt because nothing is remembered. After the refusal the
// path is kept, so the second opening checks the file again and gives the same reason, with no
// dialog involved.
TEST_F(image_input, a_refused_choice_is_remembered_and_shown_again_at_the_next_start) {
    open_form();
    EXPECT_EQ(shown_message(image_input_of("game_reskin1").error_msg), prompt);
    const fs::path small = write_png(root / "small.png", 20, 10);
    choose("game_reskin1", small);
    EXPECT_EQ(authoring::remembered("img_inptgame_reskin1"), small.string());
    open_form();
    EXPECT_EQ(shown_message(image_input_of("game_reskin1").error_msg),
              std::string("Fix image, given width: 20. Fix image, given height: 10") + suffix);
}

TEST_F(image_input, without_a_dialog_program_the_widget_says_so_and_keeps_its_state) {
    open_form();
    // The real dialogs are given a folder that does not exist as the place to look for programs,
    // so the outcome does not depend on what the machine has installed.
    engine::set_file_dialogs(
        std::make_unique<engine::native_file_dialogs>((root / "no_programs_here").string()));
    // The fixture's pointer belonged to the scripted dialogs just replaced; it is cleared so that
    // nothing uses it after them.
    dialogs = nullptr;
    MBImageInput& input = image_input_of("game_reskin1");
    press("game_reskin1", "OpenFile");
    // This message stands without the size suffix, since no file was judged. The prompt gives way
    // to it, but no path is remembered.
    EXPECT_EQ(shown_message(input.error_msg),
              "no file dialog can be shown: neither zenity nor kdialog is installed");
    EXPECT_EQ(authoring::remembered(input.getSavingKey()), "");
    // The whole list is compared, so the failure must be logged exactly once and nothing else may
    // be logged as an error.
    EXPECT_EQ(log.errors(),
              std::vector<std::string>{"no file dialog can be shown: neither zenity nor kdialog is "
                                       "installed"});
}

}  // namespace
