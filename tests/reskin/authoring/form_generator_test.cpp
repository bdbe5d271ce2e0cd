/*
 * Checks the annotation tables of the two reskin records and the form generated from them. The
 * first tests work on plain data: the tables, the kind check behind a field's set, and the map
 * that keeps insertion order. The form tests then open the scene through the fixture, where each
 * annotated field becomes one widget with a numbered id and one export record that starts without
 * a value. A value given to a widget goes both to the static slot and to the export record, and
 * export refuses while a record lacks its value.
 */
#include <gtest/gtest.h>

#include <string>
#include <typeindex>
#include <vector>

#include "authoring_fixture.hpp"
#include "engine/ui/ui_element.hpp"
#include "reskin/authoring/insertion_ordered_map.hpp"
#include "reskin/authoring/reskin_fields.hpp"

namespace {

using namespace authoring_testing;
using reskinScripts::FieldColor;
using reskinScripts::FieldSprite;
using reskinScripts::FieldSpritesFolder;

/// One row of an annotation table, written out for comparison.
std::string row_of(const ReskinFieldInfo& field) {
    // The three checks below are independent, so a field with two annotations would give one
    // longer row, and a field with none gives just its name and a colon. Sizes are cut to whole
    // numbers, so 2048 by 1000 reads "2048x1000" without decimals.
    std::string row = field.Name + ":";
    if (const auto* s = field.attribute<FieldSprite>()) {
        row += " sprite \"" + s->title + "\" " + std::to_string(static_cast<int>(s->size.x)) + "x" +
               std::to_string(static_cast<int>(s->size.y)) + " " + s->export_;
    }
    if (const auto* f = field.attribute<FieldSpritesFolder>()) {
        row += " folder \"" + f->title + "\" " + std::to_string(static_cast<int>(f->size.x)) + "x" +
               std::to_string(static_cast<int>(f->size.y)) + " min " +
               std::to_string(f->sprites_count_min) + " " + f->export_;
    }
    if (const auto* c = field.attribute<FieldColor>()) {
        row += " color \"" + c->title + "\" " + c->prop_name;
    }
    return row;
}

TEST(reskin_fields, the_records_hold_the_annotation_tables_in_declaration_order) {
    const auto& records = reskin_records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].Name, "RunTimeReskinData");
    EXPECT_TRUE(records[0].carries(typeid(reskinScripts::ReskinClass)));
    EXPECT_FALSE(records[0].carries(typeid(IconRunTimeDataClassAtt)));
    EXPECT_EQ(records[1].Name, "IconRunTimeData");
    EXPECT_TRUE(records[1].carries(typeid(IconRunTimeDataClassAtt)));
    EXPECT_FALSE(records[1].carries(typeid(reskinScripts::ReskinClass)));

    const std::vector<std::string> game = {
        "BackgroundSprite: sprite \"Game Background image:\" 2048x1000 Assets/game_backround.png",
        "MemmoryGameColor: color \"Start scene\nGame name text color:\" MemmoryGameColor",
        "EasyBtnColor: color \"Easy button color\" EasyBtnColor",
        "MediumBtnColor: color \"Medium button color\" MediumBtnColor",
        "HardBtnColor: color \"Hard button color\" HardBtnColor",
        "ScoreBackground: sprite \"Score background:\" 345x150 Assets/score.png",
        "RateUsBackground: sprite \"Rateus popup background:\" 400x760 Assets/rate_us.png",
        "YouWonBackground: sprite \"You won popup background:\" 600x600 Assets/you_won.png",
        "WonTextColor: color \"You won text color\" WonTextColor",
        "Cards: folder \"Cards folder:\" 300x300 min 10 Assets/Resources/cards_front",
        "CardBackStamp: sprite \"Card back stamp:\" 250x250 Assets/foot_print.png",
        "ScoringColor: color \"Score text color:\" ScoringColor",
        "CardBackgroundColor: color \"Cards background color:\" CardBackgroundColor",
        "Level6BackCardColor: color \"6 cards game,\nCard back color:\" Level6BackCardColor",
        "Level12BackCardColor: color \"12 cards game,\nCard back color:\" Level12BackCardColor",
        "Level20BackCardColor: color \"20 cards game,\nCard back color:\" Level20BackCardColor",
    };
    // The last word of a colour row is the annotation's prop_name, which need not equal the field
    // name: TopRightColor carries RightLeftColor. That name is what the exported props.json holds,
    // so changing it changes the package format.
    const std::vector<std::string> icon = {
        "TopLeftdSprite: sprite \"Top left sprite:\" 300x300 "
        "Assets/GameIcon/Pics/TopLeftdSprite.png",
        "TopLeftColor: color \"Top left: color\" TopLeftColor",
        "TopRightSprite: sprite \"Top right sprite:\" 300x300 "
        "Assets/GameIcon/Pics/TopRightSprite.png",
        "TopRightColor: color \"Top right color:\" RightLeftColor",
        "BottomRightSprite: sprite \"Bottom right sprite:\" 300x300 "
        "Assets/GameIcon/Pics/BottomRightSprite.png",
        "BottomRightColor: color \"Bottom right color:\" BottomRightColor",
        "BottomLeftSprite: sprite \"Bottom left sprite:\" 300x300 "
        "Assets/GameIcon/Pics/BottomLeftSprite.png",
        "BottomLeftColor: color \"Bottom left color:\" BottomLeftColor",
    };
    // Pointers keep the records and tables from being copied into the list. The rows are compared
    // as whole vectors, so a missing, extra or moved field fails as well as a changed one.
    for (const auto& [record, expected] : {std::pair{&records[0], &game}, {&records[1], &icon}}) {
        std::vector<std::string> rows;
        for (const ReskinFieldInfo& field : record->Fields) {
            rows.push_back(row_of(field));
            // Exactly one annotation per field is what lets the form choose a single widget kind
            // for it.
            EXPECT_EQ(field.Attributes.size(), 1u) << field.Name;
        }
        EXPECT_EQ(rows, *expected);
    }
}

TEST(reskin_fields, a_field_is_written_only_with_a_value_of_its_own_kind) {
    const ReskinFieldInfo& background = reskin_records()[0].Fields[0];
    const auto sprite = engine::make_solid_sprite(2, 2, engine::white, "x");
    EXPECT_TRUE(background.set(sprite));
    EXPECT_EQ(RunTimeReskinData::BackgroundSprite, sprite);
    // A colour offered to a sprite field is refused through the return value, not by an exception.
    EXPECT_FALSE(background.set(engine::optional_color{true, engine::white}));
    // A null sprite is still a value of the sprite kind, so it is accepted and empties the slot.
    // This also leaves the slot null for the tests that follow.
    EXPECT_TRUE(background.set(engine::sprite_ptr{}));
    EXPECT_EQ(RunTimeReskinData::BackgroundSprite, nullptr);
}

// The keys are chosen to tell three behaviours apart. Replacing in place gives 3, 1, 2, while
// sorting by key, or erasing and appending on the second set of 3, would both give 1, 2, 3. The
// form relies on this order to keep export records in the order of their fields.
TEST(insertion_ordered_map, a_new_value_keeps_its_key_s_place) {
    insertion_ordered_map<int, std::string> map;
    map.set(3, "c");
    map.set(1, "a");
    map.set(2, "b");
    map.set(3, "C");
    std::vector<std::pair<int, std::string>> seen(map.begin(), map.end());
    EXPECT_EQ(seen, (std::vector<std::pair<int, std::string>>{{3, "C"}, {1, "a"}, {2, "b"}}));
}

using form_generator = authoring_test;

TEST_F(form_generator, the_game_form_has_sixteen_widgets_with_ids_in_table_order) {
    MBPropsToFiles& f = open_form();
    EXPECT_TRUE(ReskinRunTimeManager::IsInReskinMode);
    EXPECT_TRUE(f.IfStarted());
    EXPECT_EQ(f._out_put_ext, "reskin");
    EXPECT_EQ(f._play_scene, "start_scene");
    const auto& fields = reskin_records()[0].Fields;
    // The loop runs over the fields but also indexes the widgets, so a wrong count has to end the
    // test here, before an index can run past the end.
    ASSERT_EQ(f.widgets().size(), 16u);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // Ids count from 1 while fields count from 0: field 0 is game_reskin1, and Cards, field 9,
        // is game_reskin10. Other tests use these ids as literals, so inserting a field shifts the
        // ones after it.
        const std::string id = "game_reskin" + std::to_string(i + 1);
        SCOPED_TRACE(id);
        engine::object& w = widget(id);
        EXPECT_EQ(f.widgets()[i], &w);
        if (fields[i].attribute<FieldSprite>() != nullptr) {
            ASSERT_NE(w.get_component<MBImageInput>(), nullptr);
            EXPECT_EQ(w.get_component<MBImageInput>()->id(), id);
            EXPECT_EQ(w.get_component<MBImageInput>()->title->get_text(),
                      fields[i].attribute<FieldSprite>()->title);
        } else if (fields[i].attribute<FieldSpritesFolder>() != nullptr) {
            ASSERT_NE(w.get_component<MBImagesFolderInput>(), nullptr);
            EXPECT_EQ(w.get_component<MBImagesFolderInput>()->id(), id);
        } else {
            ASSERT_NE(w.get_component<MBColorPicker>(), nullptr);
            EXPECT_EQ(w.get_component<MBColorPicker>()->id(), id);
            EXPECT_EQ(w.get_component<MBColorPicker>()->Title->get_text(),
                      fields[i].attribute<FieldColor>()->title);
        }
    }
    // 5 pictures, 1 folder and 10 colours make up the 16 widgets; each widget has its record in
    // just one of the three maps.
    EXPECT_EQ(f.imagesPathes.size(), 5u);
    EXPECT_EQ(f.folderPathes.size(), 1u);
    EXPECT_EQ(f.stringsProps.size(), 10u);
    // Sixteen ids are used up, so the next one handed out is number 17.
    EXPECT_EQ(f.getIdForSaving(), "game_reskin17");
}

TEST_F(form_generator, widgets_stack_down_from_the_marker_and_the_panel_holds_them_all) {
    MBPropsToFiles& f = open_form();
    // The positions below are written as absolute numbers, which holds only while the marker sits
    // at y = 0.
    ASSERT_EQ(f.startPosition->local_position().y, 0.0f);
    auto height = [](const engine::object* o) {
        return o->get_component<engine::ui_rect>()->size.y;
    };
    const auto& widgets = f.widgets();
    // The first widget sits 50 below the marker, and the next one lies lower by the first one's
    // height plus a gap of 10. With a first height of 100, the second would be at -160.
    EXPECT_FLOAT_EQ(widgets[0]->local_position().y, -50.0f);
    EXPECT_FLOAT_EQ(widgets[1]->local_position().y, -60.0f - height(widgets[0]));
    EXPECT_FLOAT_EQ(widgets[0]->local_position().x, f.startPosition->local_position().x);
    float sum = 0.0f;
    for (const engine::object* w : widgets) {
        sum += height(w) + 10.0f;
    }
    EXPECT_FLOAT_EQ(height(f.generatedPanel), 150.0f + sum);
    // The generated panel is taller than the window: the view scrolls.
    auto* view = harness().find("reskin_canvas/form_view")->get_component<engine::scroll_view>();
    EXPECT_GT(view->max_offset(), 720.0f);
}

TEST_F(form_generator, a_record_without_annotated_fields_yields_an_empty_form) {
    // Each record fails for a different reason. The first carries the class attribute of the game
    // form, but its field has no annotation; the second has an annotated field, but carries the
    // icon attribute.
    const std::vector<ReskinRecordInfo> empty = {
        {"Plain",
         {reskinScripts::ReskinClass("data")},
         {{"Nothing", {}, &RunTimeReskinData::WonTextColor}}},
        {"Other",
         {IconRunTimeDataClassAtt("icon")},
         {{"NotHere", {FieldColor("Not here", "NotHere")}, &RunTimeReskinData::WonTextColor}}},
    };
    // The scene is loaded by hand instead of with open_form, because the records and the marker
    // must be replaced before the steps that generate the widgets. The form keeps a pointer to the
    // local vector, which therefore has to outlive those steps.
    ASSERT_TRUE(harness().load("reskin_scene"));
    MBPropsToFiles& f = form();
    f.records = &empty;
    f.startPosition->set_local_position({-390.0f, -20.0f, 0.0f});
    harness().step(2);
    EXPECT_TRUE(f.widgets().empty());
    EXPECT_TRUE(f.stringsProps.empty());
    // With no widgets to add, the height is the fixed 150 plus the marker's distance of 20 below
    // zero.
    EXPECT_FLOAT_EQ(f.generatedPanel->get_component<engine::ui_rect>()->size.y, 150.0f + 20.0f);
    EXPECT_EQ(f.getIdForSaving(), "game_reskin1");
}

TEST_F(form_generator, right_after_generation_no_export_record_holds_a_value) {
    MBPropsToFiles& f = open_form();
    for (const auto& [widget, record] : f.imagesPathes) {
        EXPECT_FALSE(record.from.has_value()) << record.title;
    }
    for (const auto& [widget, record] : f.folderPathes) {
        EXPECT_FALSE(record.from.has_value()) << record.title;
    }
    for (const auto& [widget, record] : f.stringsProps) {
        EXPECT_FALSE(record.data.has_value()) << record.title;
    }
    // The refusal names the first record without a value, in table order. Export wraps the same
    // text with "Error:" and shows it on the form; the empty request list proves that the check
    // runs before the destination is asked for.
    const auto refused = f.tryExport();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Game Background image: is missing");
    f.Export();
    EXPECT_EQ(f.importErr->get_text(), "Error:Game Background image: is missing");
    EXPECT_TRUE(dialogs->requests().empty()) << "no dialog before every slot holds a value";
}

TEST_F(form_generator, a_colour_reaches_its_slot_and_its_export_record_as_eight_digits) {
    MBPropsToFiles& f = open_form();
    // Six digits mean full opacity: FF gives 1, 80 gives 128/255, 00 gives 0, and the alpha
    // becomes 1. The export text spells that alpha out as a final FF.
    type_color("game_reskin3", "#FF8000");
    EXPECT_TRUE(RunTimeReskinData::EasyBtnColor.has_value);
    EXPECT_EQ(RunTimeReskinData::EasyBtnColor.value,
              (engine::color{1.0f, 128.0f / 255.0f, 0.0f, 1.0f}));
    // Records are keyed by the address of the widget's component. EasyBtnColor comes second in
    // this map, although its widget is the third, because the map holds colours alone and
    // MemmoryGameColor is the one before it.
    const ExportStringPropData* record = f.stringsProps.find(&color_picker_of("game_reskin3"));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->prop_name, "EasyBtnColor");
    EXPECT_EQ(record->data, std::optional<std::string>("#FF8000FF"));
    // Its place among the records stays that of the widget's field.
    EXPECT_EQ(std::next(f.stringsProps.begin())->second.prop_name, "EasyBtnColor");

    // Text that is no colour does not leave the previous colour standing: the slot and the
    // record's data are both emptied, while the record itself stays in the map.
    type_color("game_reskin3", "no colour");
    EXPECT_FALSE(RunTimeReskinData::EasyBtnColor.has_value);
    EXPECT_FALSE(f.stringsProps.find(&color_picker_of("game_reskin3"))->data.has_value());
}

}  // namespace
