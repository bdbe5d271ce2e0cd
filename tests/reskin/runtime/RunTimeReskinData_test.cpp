#include "reskin/runtime/RunTimeReskinData.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

bool every_slot_is_empty() {
    using R = RunTimeReskinData;
    using I = IconRunTimeData;
    for (const engine::sprite_ptr* s :
         {&R::BackgroundSprite, &R::ScoreBackground, &R::RateUsBackground, &R::YouWonBackground,
          &R::CardBackStamp, &I::TopLeftdSprite, &I::TopRightSprite, &I::BottomRightSprite,
          &I::BottomLeftSprite}) {
        if (!engine::is_empty(*s)) {
            return false;
        }
    }
    for (const engine::optional_color* c :
         {&R::MemmoryGameColor, &R::EasyBtnColor, &R::MediumBtnColor, &R::HardBtnColor,
          &R::WonTextColor, &R::ScoringColor, &R::CardBackgroundColor, &R::Level6BackCardColor,
          &R::Level12BackCardColor, &R::Level20BackCardColor, &I::TopLeftColor, &I::TopRightColor,
          &I::BottomRightColor, &I::BottomLeftColor}) {
        if (c->has_value) {
            return false;
        }
    }
    return !R::Cards.has_value();
}

// Taken during static initialisation, before any test of the program can write a slot.
const bool empty_at_process_start = every_slot_is_empty();

}  // namespace

TEST(RunTimeReskinData, every_slot_of_both_records_is_empty_at_process_start) {
    EXPECT_TRUE(empty_at_process_start);
}

TEST(RunTimeReskinData, a_destroyed_sprite_makes_its_slot_empty_again) {
    RunTimeReskinData::BackgroundSprite = engine::make_solid_sprite(4, 4, engine::white, "bg");
    EXPECT_FALSE(engine::is_empty(RunTimeReskinData::BackgroundSprite));
    RunTimeReskinData::BackgroundSprite->destroy();
    EXPECT_TRUE(engine::is_empty(RunTimeReskinData::BackgroundSprite));
    clear_reskin_slots();
}

TEST(RunTimeReskinData, a_card_list_with_no_entries_counts_as_set) {
    RunTimeReskinData::Cards = std::vector<engine::sprite_ptr>{};
    EXPECT_TRUE(RunTimeReskinData::Cards.has_value());
    EXPECT_TRUE(RunTimeReskinData::Cards->empty());
    clear_reskin_slots();
    EXPECT_FALSE(RunTimeReskinData::Cards.has_value());
}

TEST(RunTimeReskinData, clearing_empties_every_slot_that_was_written) {
    using R = RunTimeReskinData;
    using I = IconRunTimeData;
    const auto pic = engine::make_solid_sprite(4, 4, engine::white, "pic");
    const engine::optional_color red{true, {1.0f, 0.0f, 0.0f, 1.0f}};
    R::BackgroundSprite = R::ScoreBackground = R::RateUsBackground = R::YouWonBackground =
        R::CardBackStamp = pic;
    I::TopLeftdSprite = I::TopRightSprite = I::BottomRightSprite = I::BottomLeftSprite = pic;
    R::MemmoryGameColor = R::EasyBtnColor = R::MediumBtnColor = R::HardBtnColor = R::WonTextColor =
        R::ScoringColor = R::CardBackgroundColor = R::Level6BackCardColor =
            R::Level12BackCardColor = R::Level20BackCardColor = red;
    I::TopLeftColor = I::TopRightColor = I::BottomRightColor = I::BottomLeftColor = red;
    R::Cards = std::vector<engine::sprite_ptr>{pic};
    EXPECT_FALSE(every_slot_is_empty());
    clear_reskin_slots();
    EXPECT_TRUE(every_slot_is_empty());
}
