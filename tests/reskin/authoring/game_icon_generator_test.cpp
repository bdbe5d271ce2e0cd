// The icon form of the scene "GameIconGenerator": its generated widgets, its package and its
// round trip through the icon preview.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "authoring_fixture.hpp"
#include "engine/formats/html_color.hpp"
#include "engine/formats/json_record.hpp"
#include "engine/formats/zip_archive.hpp"
#include "reskin/authoring/MBGameIconEditor.hpp"

namespace {

using namespace authoring_testing;

// Fixture for the icon scene, which uses the same MBPropsToFiles form as the game scene but with
// ids that begin with mem_icon. Opening comes first, since filling looks the widgets up by id.
class icon_form : public authoring_test {
  protected:
    MBPropsToFiles& open_icon_form() {
        // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
        // function that returns a reference. The two steps let the form generate its widgets
        // before it is handed out.
        EXPECT_TRUE(harness().load("GameIconGenerator"));
        harness().step(2);
        return form();
    }

    /// Four pictures of 300 × 300 and four colours, through the widgets' own buttons.
    std::map<std::string, fs::path> fill_icon_form() {
        std::map<std::string, fs::path> pictures;
        for (int i = 0; i < 4; ++i) {
            // Pictures take the odd ids and colours the even ones, as the record alternates them:
            // i = 0 gives mem_icon1 and i = 3 gives mem_icon7.
            const std::string id = "mem_icon" + std::to_string(2 * i + 1);
            pictures[id] = write_png(root / "icon_art" / (id + ".png"), 300, 300, 40 + i);
            choose(id, pictures[id]);
        }
        for (const auto& [id, text] : icon_colours()) {
            type_color(id, text);
        }
        return pictures;
    }

    static std::vector<std::pair<std::string, std::string>> icon_colours() {
        // The last colour has eight digits, with an alpha of 80, so it shows that a given alpha
        // survives. The other three have six digits and come out with FF added.
        return {{"mem_icon2", "#F441C4"},
                {"mem_icon4", "#EEE121"},
                {"mem_icon6", "#2B6CC8"},
                {"mem_icon8", "#4E2E4A80"}};
    }
};

TEST_F(icon_form, generates_mem_icon1_to_mem_icon8_with_the_icon_records_titles) {
    MBPropsToFiles& f = open_icon_form();
    struct expected_widget {
        const char* id;
        bool picture;
        const char* title;
    };
    const expected_widget table[] = {
        {"mem_icon1", true, "Top left sprite:"},     {"mem_icon2", false, "Top left: color"},
        {"mem_icon3", true, "Top right sprite:"},    {"mem_icon4", false, "Top right color:"},
        {"mem_icon5", true, "Bottom right sprite:"}, {"mem_icon6", false, "Bottom right color:"},
        {"mem_icon7", true, "Bottom left sprite:"},  {"mem_icon8", false, "Bottom left color:"},
    };
    ASSERT_EQ(f.widgets().size(), 8u);
    for (const expected_widget& w : table) {
        SCOPED_TRACE(w.id);
        if (w.picture) {
            EXPECT_EQ(image_input_of(w.id).title->get_text(), w.title);
            // An untouched picture widget already shows its hint, built from the size in the
            // field's annotation.
            EXPECT_EQ(shown_message(image_input_of(w.id).error_msg),
                      "Choose image,\nThe image size is 300X300");
        } else {
            EXPECT_EQ(color_picker_of(w.id).Title->get_text(), w.title);
        }
    }
    EXPECT_EQ(f._out_put_ext, "icon");
    EXPECT_EQ(f._play_scene, "GameIcon");
    EXPECT_TRUE(ReskinRunTimeManager::IsInReskinMode);
}

TEST_F(icon_form, choices_fill_the_icon_record_and_are_kept_under_img_inptmem_icon_keys) {
    open_icon_form();
    const auto pictures = fill_icon_form();
    EXPECT_FALSE(engine::is_empty(IconRunTimeData::TopLeftdSprite));
    EXPECT_FALSE(engine::is_empty(IconRunTimeData::TopRightSprite));
    EXPECT_FALSE(engine::is_empty(IconRunTimeData::BottomRightSprite));
    EXPECT_FALSE(engine::is_empty(IconRunTimeData::BottomLeftSprite));
    EXPECT_EQ(engine::format_html_color(IconRunTimeData::TopRightColor.value), "#EEE121FF");
    // The preference key is a prefix for the widget kind followed by the id: img_inpt for
    // pictures, clr_pckr for colours. A picture is kept as its path, not its content, so restoring
    // it needs the file to be still there.
    EXPECT_EQ(engine::preferences::instance().get_text("img_inptmem_icon1", ""),
              pictures.at("mem_icon1").string());
    EXPECT_EQ(engine::preferences::instance().get_text("clr_pckrmem_icon8", ""), "#4E2E4A80");
}

TEST_F(icon_form, export_writes_an_icon_package_with_the_pictures_and_the_four_colours) {
    open_icon_form();
    fill_icon_form();
    // The answer must be queued before the click, because the export asks for its destination
    // while the click is handled. It has no extension, and the package appears as zoo.icon.
    dialogs->queue_answer({(root / "zoo").string()});
    ASSERT_TRUE(harness().click(*harness().find("reskin_canvas/actions/Export")));
    EXPECT_EQ(form().importErr->get_text(), "");
    const fs::path package = root / "zoo.icon";
    ASSERT_TRUE(fs::is_regular_file(package));
    ASSERT_EQ(dialogs->requests().back().extension, "icon");

    engine::zip_reader reader;
    std::string error;
    ASSERT_TRUE(reader.open(package, {}, error)) << error;
    std::vector<std::string> files;
    std::string props;
    for (const engine::zip_entry& entry : reader.entries()) {
        // Folder entries are left out so that the list below compares files alone.
        if (entry.is_folder) {
            continue;
        }
        files.push_back(entry.name);
        if (entry.name == "props.json") {
            // The bytes are appended rather than assigned, so the text comes out whole even if the
            // reader delivers it in several pieces.
            ASSERT_TRUE(reader.read(
                entry,
                [&props](std::span<const unsigned char> bytes, std::string&) {
                    props.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
                    return true;
                },
                error));
        }
    }
    // The order of files in the archive is left open here, whereas the colours further down must
    // follow the order of the fields.
    EXPECT_THAT(files, ::testing::UnorderedElementsAre("Assets/GameIcon/Pics/TopLeftdSprite.png",
                                                       "Assets/GameIcon/Pics/TopRightSprite.png",
                                                       "Assets/GameIcon/Pics/BottomRightSprite.png",
                                                       "Assets/GameIcon/Pics/BottomLeftSprite.png",
                                                       "props.json"));
    const engine::json parsed = engine::json::parse(props);
    std::vector<std::pair<std::string, std::string>> colours;
    for (const auto& p : parsed["string_props"]) {
        colours.emplace_back(p["prop_name"].get<std::string>(), p["value"].get<std::string>());
    }
    // Names are the annotations' prop_name values, hence RightLeftColor for the top right. The
    // six-digit colours have gained FF, and the last keeps its own 80.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"TopLeftColor", "#F441C4FF"},
        {"RightLeftColor", "#EEE121FF"},
        {"BottomRightColor", "#2B6CC8FF"},
        {"BottomLeftColor", "#4E2E4A80"}};
    EXPECT_EQ(colours, expected);
}

// The doubled punctuation in the message comes from the title, which itself ends in a colon. The
// missing picture is reported before a dialog is opened.
TEST_F(icon_form, export_of_an_empty_form_names_the_first_missing_picture) {
    open_icon_form();
    form().Export();
    EXPECT_EQ(form().importErr->get_text(), "Error:Top left sprite: is missing");
    EXPECT_TRUE(dialogs->requests().empty());
}

TEST_F(icon_form, play_and_import_open_the_preview_and_escape_comes_back_with_every_choice) {
    // Both buttons must lead to the same preview. The second round starts from a form that already
    // has choices in the preferences and fills it again.
    for (const char* action : {"Play", "Import"}) {
        SCOPED_TRACE(action);
        open_icon_form();
        fill_icon_form();
        // Emptying the slots before reopening is what makes the check meaningful: the sprites and
        // colours seen in the preview can then have come only from the remembered choices.
        clear_reskin_slots();
        open_icon_form();  // the choices come back from the preferences
        ASSERT_TRUE(
            harness().click(*harness().find(std::string("reskin_canvas/actions/") + action)));
        harness().step(2);
        ASSERT_EQ(harness().get_world().active_scene_name(), "GameIcon");
        auto* editor = harness().find("icon_canvas")->get_component<MBGameIconEditor>();
        ASSERT_NE(editor, nullptr);
        // This compares sprite pointers, so the preview has to show the very sprite held by the
        // slot, not an equal copy.
        EXPECT_EQ(editor->LeftTopSprite->get_sprite(), IconRunTimeData::TopLeftdSprite);
        EXPECT_EQ(engine::format_html_color(editor->RightTopColor->get_color()), "#EEE121FF");

        harness().press_back();
        harness().step(2);
        // Going back must lead to the icon form, not to the game's form, and the widgets are
        // generated anew there.
        ASSERT_EQ(harness().get_world().active_scene_name(), "GameIconGenerator");
        EXPECT_EQ(form().widgets().size(), 8u);
        EXPECT_TRUE(image_input_of("mem_icon5").shows_picture());
        EXPECT_EQ(color_picker_of("mem_icon8").HexInput->get_text(), "#4E2E4A80");
    }
}

}  // namespace
