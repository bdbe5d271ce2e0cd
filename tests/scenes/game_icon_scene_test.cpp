// The icon preview "GameIcon": its quarters from the icon record, its 512 × 512 window and
// canvas, the back key, and captures through the scripted save dialog.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "../reskin/authoring/authoring_fixture.hpp"
#include "engine/formats/html_color.hpp"
#include "reskin/authoring/MBGameIconEditor.hpp"

namespace {

// Reads in binary so the text compares byte for byte. A file that can't be opened gives an empty
// string, so a comparison with expected text then fails by itself.
std::string test_read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using namespace authoring_testing;

// The tests share one order: fill the icon record, load the scene, queue the dialog's answer,
// press the button, then decode the saved file and read single pixels back. The colour slots are
// set before the load, and the scene's objects can be looked up only after it.
class icon_preview : public authoring_test {
  protected:
    // The handler keeps a pointer to this fixture and asks for harness() at each request, so a
    // resize reaches whatever harness is current at that moment.
    void SetUp() override {
        authoring_test::SetUp();
        // As the program does: the preview's window requests reach the back-end.
        engine::set_window_size_handler(
            [this](int width, int height) { harness().resize(width, height); });
    }

    // Runs two frames after the load, by which time the window and canvas sizes that the tests
    // read have settled. The load is checked with EXPECT because ASSERT can't be used in a
    // function that returns a value.
    MBGameIconEditor& open_preview() {
        EXPECT_TRUE(harness().load("GameIcon"));
        harness().step(2);
        return editor();
    }
    // Looks the component up afresh at each call and dereferences it unchecked, so GameIcon must
    // be the loaded scene.
    MBGameIconEditor& editor() {
        return *harness().find("icon_canvas")->get_component<MBGameIconEditor>();
    }
    engine::object& button() { return *harness().find("icon_canvas/TakeShootBtn"); }

    /// Presses the capture button as a pointer does; the capture ends in that frame.
    void press_capture() { ASSERT_TRUE(harness().click(button())); }

    // A file that can't be read or decoded fails the test with the engine's error text and gives
    // an empty picture, which has no pixels for pixel() to index.
    engine::picture read_png(const fs::path& path) {
        std::string error;
        const auto bytes = engine::read_file_bytes(path, error);
        EXPECT_TRUE(bytes) << error;
        auto pic = bytes ? engine::decode_picture(*bytes, error) : std::nullopt;
        EXPECT_TRUE(pic) << error;
        return pic ? *pic : engine::picture{};
    }
    // Rows run from the top, four bytes a pixel, with no bounds check: in a 512-wide picture (16,
    // 128) starts at byte (128 * 512 + 16) * 4 = 262208.
    static std::array<int, 4> pixel(const engine::picture& p, int x, int y) {
        const std::size_t i = (static_cast<std::size_t>(y) * p.width + x) * 4;
        return {p.rgba[i], p.rgba[i + 1], p.rgba[i + 2], p.rgba[i + 3]};
    }
    // Takes the value without asking whether the parse succeeded, so the text must be a valid
    // colour.
    static engine::color colour(const char* text) { return engine::parse_html_color(text).value; }
    /// The entries of the test's folder but the preferences store.
    int files_written() const {
        int n = 0;
        for (const auto& entry : fs::directory_iterator(root)) {
            // rfind with position 0 matches only at the start of the name, so anything beginning
            // with "prefs" is skipped. A folder counts as one entry, and its contents are not
            // visited.
            n += entry.path().filename().string().rfind("prefs", 0) == 0 ? 0 : 1;
        }
        return n;
    }
};

TEST_F(icon_preview, holds_the_window_at_512_by_512_with_a_canvas_of_the_same_size) {
    open_preview();
    EXPECT_EQ(harness().get_world().screen_width(), 512);
    EXPECT_EQ(harness().get_world().screen_height(), 512);
    EXPECT_EQ(harness().get_world().design_size().x, 512.0f);
    EXPECT_EQ(harness().get_world().design_size().y, 512.0f);
    // A designer who makes it larger gets the icon's size back in the next frame.
    harness().resize(900, 700);
    harness().step();
    EXPECT_EQ(harness().get_world().screen_width(), 512);
    EXPECT_EQ(harness().capture().width, 512);
}

TEST_F(icon_preview, a_quarter_with_a_colour_but_no_picture_changes_only_its_colour_element) {
    IconRunTimeData::BottomLeftColor = {true, colour("#2B6CC8")};
    // Loads without open_preview() so that the built picture and colour can be read before the two
    // steps below, and compared after them.
    EXPECT_TRUE(harness().load("GameIcon"));
    const engine::sprite_ptr built_picture = editor().LeftBottomSprite->get_sprite();
    const engine::color built_top_left = editor().LeftTopColor->get_color();
    harness().step(2);
    EXPECT_EQ(engine::format_html_color(editor().LeftBottomColor->get_color()), "#2B6CC8FF");
    EXPECT_EQ(editor().LeftBottomSprite->get_sprite(), built_picture);
    // Without this, two empty pictures would pass the comparison above.
    EXPECT_FALSE(engine::is_empty(built_picture));
    EXPECT_EQ(editor().LeftTopColor->get_color(), built_top_left);
}

TEST_F(icon_preview, each_quarters_colour_lands_in_its_own_corner_of_the_saved_file) {
    IconRunTimeData::TopLeftColor = {true, colour("#FF0000")};
    IconRunTimeData::TopRightColor = {true, colour("#00FF00")};
    IconRunTimeData::BottomLeftColor = {true, colour("#0000FF")};
    IconRunTimeData::BottomRightColor = {true, colour("#FFFFFF")};
    open_preview();
    // The answer has to be queued before the press, since the dialog is asked and the file written
    // within the click's own frame.
    dialogs->queue_answer({(root / "icon.png").string()});
    press_capture();
    const engine::picture icon = read_png(root / "icon.png");
    ASSERT_EQ(icon.width, 512);
    ASSERT_EQ(icon.height, 512);
    // Beside each quarter's picture, inside the mask's rounded square.
    EXPECT_EQ(pixel(icon, 16, 128), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(pixel(icon, 496, 128), (std::array<int, 4>{0, 255, 0, 255}));
    EXPECT_EQ(pixel(icon, 16, 384), (std::array<int, 4>{0, 0, 255, 255}));
    EXPECT_EQ(pixel(icon, 496, 384), (std::array<int, 4>{255, 255, 255, 255}));
    // The mask's corners are the key colour, which the file holds as transparent black.
    for (const auto& [x, y] : {std::pair{0, 0}, {511, 0}, {0, 511}, {511, 511}}) {
        EXPECT_EQ(pixel(icon, x, y), (std::array<int, 4>{0, 0, 0, 0})) << x << "," << y;
    }
    EXPECT_TRUE(button().active_self());
    EXPECT_EQ(editor().lastSavedPath(), (root / "icon.png").string());
    // The last request is this capture's. The dialog is offered the name and the extension
    // separately, so the default name carries no ".png".
    const auto& request = dialogs->requests().back();
    EXPECT_EQ(request.title, "Export file");
    EXPECT_EQ(request.default_name, "512_512");
    EXPECT_EQ(request.extension, "png");
}

TEST_F(icon_preview, a_colour_one_step_off_the_key_stays_and_the_key_itself_goes) {
    // Three quarters each differ from the key #FF00FF by one step in one channel: red 254, green
    // 1, blue 254. Even a tolerance of 1 in the key match would make them transparent.
    IconRunTimeData::TopLeftColor = {true, colour("#FE00FF")};
    IconRunTimeData::TopRightColor = {true, colour("#FF01FF")};
    IconRunTimeData::BottomLeftColor = {true, colour("#FF00FE")};
    IconRunTimeData::BottomRightColor = {true, colour("#FF00FF")};
    open_preview();
    dialogs->queue_answer({(root / "keyed").string()});
    press_capture();
    const engine::picture icon = read_png(root / "keyed.png");  // the extension is added
    EXPECT_EQ(pixel(icon, 16, 128), (std::array<int, 4>{254, 0, 255, 255}));
    EXPECT_EQ(pixel(icon, 496, 128), (std::array<int, 4>{255, 1, 255, 255}));
    EXPECT_EQ(pixel(icon, 16, 384), (std::array<int, 4>{255, 0, 254, 255}));
    EXPECT_EQ(pixel(icon, 496, 384), (std::array<int, 4>{0, 0, 0, 0}));
}

TEST_F(icon_preview, with_every_slot_empty_a_capture_still_saves_the_window_without_the_button) {
    open_preview();
    // Taken before the press, while the button is still drawn, to compare with the saved icon at
    // the button's centre.
    const engine::picture shown = harness().capture();
    dialogs->queue_answer({(root / "plain.png").string()});
    press_capture();
    const engine::picture icon = read_png(root / "plain.png");
    // Stops here if the file could not be decoded, before any pixel is indexed.
    ASSERT_EQ(icon.rgba.size(), 512u * 512u * 4u);
    // The button's centre shows in the window, and the saved icon has the quarters there.
    EXPECT_NE(pixel(shown, 256, 256), pixel(icon, 256, 256));
    EXPECT_EQ(pixel(icon, 256, 256)[3], 255);
    EXPECT_TRUE(button().active_self());
}

TEST_F(icon_preview, a_cancelled_dialog_writes_nothing_and_brings_the_button_back) {
    open_preview();
    dialogs->queue_cancel();
    press_capture();
    EXPECT_TRUE(button().active_self());
    EXPECT_TRUE(editor().lastSavedPath().empty());
    // The preferences store may already be in the folder, which is why files_written() leaves it
    // out.
    EXPECT_EQ(files_written(), 0);
    // And the next capture works.
    dialogs->queue_answer({(root / "again.png").string()});
    press_capture();
    EXPECT_TRUE(fs::is_regular_file(root / "again.png"));
}

TEST_F(icon_preview, a_name_without_png_gets_it_but_never_replaces_a_file_the_dialog_did_not_name) {
    open_preview();
    dialogs->queue_answer({(root / "logo").string()});
    press_capture();
    ASSERT_TRUE(fs::is_regular_file(root / "logo.png"));
    const auto saved = fs::file_size(root / "logo.png");

    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before the capture looks for it.
    std::ofstream(root / "kept.png") << "the designer's own file";
    // The dialog answers "kept", so the user was never asked about replacing "kept.png", the name
    // that results once the extension is added. The save must refuse, and must not fall back to
    // the bare name either.
    dialogs->queue_answer({(root / "kept").string()});
    press_capture();
    EXPECT_EQ(test_read(root / "kept.png"), "the designer's own file");
    EXPECT_FALSE(fs::exists(root / "kept"));
    EXPECT_TRUE(button().active_self());
    EXPECT_EQ(editor().Message->get_text().rfind("Can't save the icon: ", 0), 0u);
    EXPECT_EQ(fs::file_size(root / "logo.png"), saved);
}

TEST_F(icon_preview, a_failed_write_shows_one_line_leaves_no_file_and_brings_the_button_back) {
    open_preview();
    // The parent folder does not exist, so the write fails, and the save must not create the
    // folder to make it succeed.
    const fs::path missing = root / "no such folder" / "icon.png";
    dialogs->queue_answer({missing.string()});
    press_capture();
    EXPECT_TRUE(button().active_self());
    EXPECT_FALSE(fs::exists(missing.parent_path()));
    const engine::text* message = editor().Message;
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->owner().active_in_hierarchy());
    EXPECT_EQ(message->get_text().rfind("Can't save the icon: can't write " + missing.string(), 0),
              0u)
        << message->get_text();
    EXPECT_EQ(message->get_text().find('\n'), std::string::npos);

    // An earlier file stays whole when the new one cannot replace it (a folder in its way).
    fs::create_directories(root / "taken.png");
    // Here the answer already ends in ".png", so the name is the one the dialog gave, and it is
    // the folder that stops the write.
    dialogs->queue_answer({(root / "taken.png").string()});
    press_capture();
    EXPECT_TRUE(fs::is_directory(root / "taken.png"));
    // The one entry is the folder itself; a leftover from either failed save would make it two.
    EXPECT_EQ(files_written(), 1) << "no temporary file is left beside it";
    // The next capture hides the message, so it is not saved in the icon.
    dialogs->queue_answer({(root / "clean.png").string()});
    press_capture();
    EXPECT_FALSE(message->get_text().rfind("Can't", 0) == 0);
}

TEST_F(icon_preview, the_back_key_returns_to_the_icon_form_only_in_reskin_mode) {
    open_preview();
    harness().press_back();
    harness().step();
    EXPECT_EQ(harness().get_world().active_scene_name(), "GameIcon");

    // The same key press that left the scene in place above now leads back to the form; the flag
    // is all that changed.
    ReskinRunTimeManager::IsInReskinMode = true;
    harness().press_back();
    harness().step();
    EXPECT_EQ(harness().get_world().active_scene_name(), "GameIconGenerator");
    // The scene has already changed after one step; the window's width is checked two frames
    // later.
    harness().step(2);
    EXPECT_EQ(harness().get_world().screen_width(), 1280) << "the form gets its room again";
}

}  // namespace
