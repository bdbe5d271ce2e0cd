/*
 * Checks the static slots that carry a look from the form or a package into the game: empty at
 * start, filled by kind, emptied together. The helpers walk the records' own field lists and look
 * through each field's target at the real storage. The last test ties those storages to the
 * annotation rows, by order, name and kind. Tests that write slots clear them before they end,
 * since the slots are shared by the whole program.
 */
#include "reskin/runtime/RunTimeReskinData.hpp"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "reskin/authoring/reskin_fields.hpp"
#include "reskin/runtime/reskin_slot_table.hpp"

namespace {

// The slots are those the records describe of themselves, so a slot added to a record is
// checked here without a second list to keep.
bool is_empty(const FieldTarget& target) {
    return std::visit(
        [](auto* slot) {
            using slot_type = std::remove_pointer_t<decltype(slot)>;
            // The choice has to be made at compile time, because each kind tells emptiness
            // differently: a sprite through the engine, a list through its optional, a colour
            // through a plain has_value member. A branch for another kind would not compile.
            if constexpr (std::is_same_v<slot_type, engine::sprite_ptr>) {
                return engine::is_empty(*slot);
            } else if constexpr (std::is_same_v<slot_type, SpriteList>) {
                return !slot->has_value();
            } else {
                return !slot->has_value;
            }
        },
        target);
}

/// The names of the slots that are not empty, as "Record::Field".
std::vector<std::string> filled_slots() {
    std::vector<std::string> filled;
    for (const ReskinRecordInfo& record : reskin_records()) {
        for (const ReskinFieldInfo& field : record.Fields) {
            if (!is_empty(field.Target)) {
                filled.push_back(record.Name + "::" + field.Name);
            }
        }
    }
    return filled;
}

// Taken during static initialisation, before any test of the program can write a slot.
const std::vector<std::string> filled_at_process_start = filled_slots();

}  // namespace

TEST(RunTimeReskinData, every_slot_of_both_records_is_empty_at_process_start) {
    ASSERT_EQ(reskin_records().size(), 2u);
    EXPECT_EQ(reskin_records()[0].Name, "RunTimeReskinData");
    EXPECT_EQ(reskin_records()[1].Name, "IconRunTimeData");
    EXPECT_EQ(filled_at_process_start, std::vector<std::string>{});
}

// The slot still holds its pointer after destroy, so a test against null would call it filled;
// engine::is_empty also sees the destroyed state.
TEST(RunTimeReskinData, a_destroyed_sprite_makes_its_slot_empty_again) {
    RunTimeReskinData::BackgroundSprite = engine::make_solid_sprite(4, 4, engine::white, "bg");
    EXPECT_FALSE(engine::is_empty(RunTimeReskinData::BackgroundSprite));
    RunTimeReskinData::BackgroundSprite->destroy();
    EXPECT_TRUE(engine::is_empty(RunTimeReskinData::BackgroundSprite));
    clear_reskin_slots();
}

// Emptiness of the Cards slot is about the optional, not the number of cards, so code that reads
// it must cope with a list of length zero.
TEST(RunTimeReskinData, a_card_list_with_no_entries_counts_as_set) {
    RunTimeReskinData::Cards = std::vector<engine::sprite_ptr>{};
    EXPECT_TRUE(RunTimeReskinData::Cards.has_value());
    EXPECT_TRUE(RunTimeReskinData::Cards->empty());
    clear_reskin_slots();
    EXPECT_FALSE(RunTimeReskinData::Cards.has_value());
}

TEST(RunTimeReskinData, clearing_empties_every_slot_that_was_written) {
    const auto pic = engine::make_solid_sprite(4, 4, engine::white, "pic");
    const engine::optional_color red{true, {1.0f, 0.0f, 0.0f, 1.0f}};
    std::size_t slots = 0;
    for (const ReskinRecordInfo& record : reskin_records()) {
        for (const ReskinFieldInfo& field : record.Fields) {
            // set refuses a value of another kind, so the chain stops at the one that fits. For a
            // colour field the sprite and the list are refused and red is written.
            const bool written = field.set(pic) || field.set(SpriteList{{pic}}) || field.set(red);
            EXPECT_TRUE(written) << record.Name << "::" << field.Name;
            ++slots;
        }
    }
    // Equal counts show that each field has really been filled, so the clearing that follows has
    // something to empty in every slot.
    EXPECT_EQ(filled_slots().size(), slots);
    clear_reskin_slots();
    EXPECT_EQ(filled_slots(), std::vector<std::string>{});
}

TEST(RunTimeReskinData, the_storage_table_has_a_field_of_its_rows_kind_for_every_row_in_order) {
    const auto storages = reskin_slot_storages();
    std::size_t at = 0;
    for (const reskinScripts::record_annotation& record : reskinScripts::slot_records) {
        for (const reskinScripts::slot_annotation& slot : record.fields) {
            // Checked before the index is used, so a table that is too short ends the test instead
            // of being read past its end.
            ASSERT_LT(at, storages.size()) << record.name << "::" << slot.name;
            const reskin_slot_storage& s = storages[at++];
            EXPECT_EQ(s.record, record.name);
            EXPECT_EQ(s.field, slot.name);
            // The numbers are positions in the target variant: sprite 0, sprite list 1, colour 2.
            // Reordering its alternatives would break this mapping.
            const std::size_t kind = slot.kind == reskinScripts::slot_kind::sprite           ? 0
                                     : slot.kind == reskinScripts::slot_kind::sprites_folder ? 1
                                                                                             : 2;
            EXPECT_EQ(s.target.index(), kind) << s.record << "::" << s.field;
            ASSERT_TRUE(reskin_slot_of(record.name, slot.name).has_value());
            EXPECT_EQ(*reskin_slot_of(record.name, slot.name), s.target);
        }
    }
    // The loop alone would miss surplus storages at the end of the table.
    EXPECT_EQ(at, storages.size());
    // TopLeftColor exists, but in the icon record, so the lookup must respect the record name.
    // Cards exists too, but is not a colour, so the colour lookup gives null.
    EXPECT_FALSE(reskin_slot_of("RunTimeReskinData", "TopLeftColor").has_value());
    EXPECT_EQ(reskin_color_slot("Level6BackCardColor"), &RunTimeReskinData::Level6BackCardColor);
    EXPECT_EQ(reskin_color_slot("Cards"), nullptr);
}
