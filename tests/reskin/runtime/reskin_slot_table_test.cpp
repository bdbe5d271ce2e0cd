/*
 * Holds the compile-time slot table against the rest of the project. The colour names of the game
 * record are compared with the constants found by reading the shipped header as text, and the
 * remaining tests walk the records to check sizes, export paths, order and counts. Adding,
 * renaming or moving a slot therefore needs a matching change here and, for a game colour, in the
 * header.
 */
#include "reskin/runtime/reskin_slot_table.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace {

using reskinScripts::slot_kind;

// Collects the property names of the colour slots. The result is a set, so order does not matter
// when it is compared, and two slots sharing a name would count once.
std::set<std::string> colour_props(const reskinScripts::record_annotation& record) {
    std::set<std::string> props;
    for (const auto& slot : record.fields) {
        if (slot.kind == slot_kind::color) {
            props.emplace(slot.prop_name);
        }
    }
    return props;
}

}  // namespace

TEST(reskin_slot_table, the_game_colours_are_the_members_of_the_shipped_generated_defaults) {
    // The game compiles each colour of the form in by name: a colour the table has and the
    // header lacks would not build, and one the header has and the table lacks is never checked.
    std::ifstream in(MEMORY_SOURCE_ASSETS "/generated_reskinData.hpp");
    // Reads the whole file into one string. If it can't be opened the string is empty, no member
    // is found, and the count of ten below fails.
    const std::string header{std::istreambuf_iterator<char>(in), {}};
    const std::string_view lead = "static constexpr const char* ";
    std::set<std::string> members;
    for (std::size_t at = header.find(lead); at != std::string::npos;
         at = header.find(lead, at + 1)) {
        // The name runs from the end of the lead to the next space: "static constexpr const char*
        // ScoringColor = ..." gives "ScoringColor".
        const std::size_t name = at + lead.size();
        members.insert(header.substr(name, header.find(' ', name) - name));
    }
    EXPECT_EQ(members.size(), 10u);
    EXPECT_EQ(colour_props(reskinScripts::game_record), members);
}

TEST(reskin_slot_table, every_picture_has_a_size_and_an_export_path_of_its_own_below_assets) {
    // Declared outside the loop, so export paths must be unique across all records, while field
    // names need to be unique within their own record only.
    std::set<std::string_view> paths;
    for (const auto& record : reskinScripts::slot_records) {
        std::set<std::string_view> names;
        for (const auto& slot : record.fields) {
            EXPECT_TRUE(names.insert(slot.name).second) << slot.name;
            if (slot.kind == slot_kind::color) {
                EXPECT_FALSE(slot.prop_name.empty()) << slot.name;
                EXPECT_TRUE(slot.export_path.empty()) << slot.name;
                // Colours are not exported as files, so the size and path checks below don't apply
                // to them.
                continue;
            }
            EXPECT_GT(slot.width, 0) << slot.name;
            EXPECT_GT(slot.height, 0) << slot.name;
            EXPECT_TRUE(slot.export_path.starts_with("Assets/")) << slot.name;
            EXPECT_TRUE(paths.insert(slot.export_path).second) << slot.export_path;
            // Holds both ways: a folder slot must ask for at least one picture, and a single
            // picture must not carry a minimum.
            EXPECT_EQ(slot.least_count > 0, slot.kind == slot_kind::sprites_folder) << slot.name;
        }
    }
}

TEST(reskin_slot_table, the_records_keep_their_form_order_and_exported_names) {
    ASSERT_EQ(reskinScripts::game_record.fields.size(), 16u);
    ASSERT_EQ(reskinScripts::icon_record.fields.size(), 8u);
    EXPECT_EQ(reskinScripts::game_record.annotation, reskinScripts::record_class::reskin);
    EXPECT_EQ(reskinScripts::icon_record.annotation, reskinScripts::record_class::icon);
    EXPECT_EQ(reskinScripts::game_record.fields.front().name, "BackgroundSprite");
    EXPECT_EQ(reskinScripts::game_record.fields.back().name, "Level20BackCardColor");
    // The board deals up to ten pairs, so the card folder needs ten pictures at least.
    const auto& cards = reskinScripts::game_record.fields[9];
    EXPECT_EQ(cards.name, "Cards");
    EXPECT_EQ(cards.least_count, 10);
    EXPECT_EQ(colour_props(reskinScripts::icon_record),
              (std::set<std::string>{"TopLeftColor", "RightLeftColor", "BottomRightColor",
                                     "BottomLeftColor"}));
}
