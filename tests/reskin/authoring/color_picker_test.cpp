/*
 * Drives the colour widgets of the game form and follows one text through everything it reaches:
 * the slot in RunTimeReskinData, the swatch, the message, the export record in the form's
 * stringsProps and the remembered preference. A valid text must fill these together, and a refused
 * or cleared one must empty them together. The slots are static and shared by the tests, so each
 * test relies on the fixture to clear them and opens the form before it touches a widget.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "authoring_fixture.hpp"

namespace {

using namespace authoring_testing;

constexpr const char* prompt =
    "Choose valid hex color, for example : #f441c4.\nyou can try search in google 'hex color "
    "picker'";
constexpr const char* incorrect =
    "incorrect hex input.\ninsert correcrt hex format, for example : #f441c4.\nyou can try "
    "search in google 'hex color picker'";

using color_picker = authoring_test;

TEST_F(color_picker, six_and_eight_digits_in_either_case_give_the_same_colour) {
    open_form();
    MBColorPicker& picker = color_picker_of("game_reskin2");
    EXPECT_EQ(shown_message(picker.ErrMsg), prompt);
    EXPECT_FALSE(picker.shows_swatch());
    type_color("game_reskin2", "#f441c4");
    // A copy, because the next text overwrites the slot. Equal values then show that six digits
    // mean full opacity, the same as a trailing FF.
    const engine::optional_color lower = RunTimeReskinData::MemmoryGameColor;
    type_color("game_reskin2", "#F441C4FF");
    ASSERT_TRUE(RunTimeReskinData::MemmoryGameColor.has_value);
    EXPECT_EQ(RunTimeReskinData::MemmoryGameColor.value, lower.value);
    EXPECT_TRUE(picker.shows_swatch());
    EXPECT_EQ(picker.DisplayColor->get_color(), lower.value);
    EXPECT_EQ(shown_message(picker.ErrMsg), "<hidden>");
    // The text typed last already has eight upper-case digits, so the record and the preference
    // read exactly as typed.
    EXPECT_EQ(form().stringsProps.find(&picker)->data, std::optional<std::string>("#F441C4FF"));
    EXPECT_EQ(authoring::remembered("clr_pckrgame_reskin2"), "#F441C4FF");
}

TEST_F(color_picker, an_empty_text_is_refused_and_leaves_nothing_remembered) {
    open_form();
    MBColorPicker& picker = color_picker_of("game_reskin3");
    // A valid colour goes in first, so that the refusal has a slot, a swatch and a preference to
    // take back.
    type_color("game_reskin3", "#00ff00");
    picker.HexInput->set_text("");
    press("game_reskin3", "Ok");
    EXPECT_EQ(shown_message(picker.ErrMsg), incorrect);
    EXPECT_FALSE(picker.shows_swatch());
    EXPECT_FALSE(RunTimeReskinData::EasyBtnColor.has_value);
    EXPECT_EQ(authoring::remembered("clr_pckrgame_reskin3"), "");
    EXPECT_FALSE(form().stringsProps.find(&picker)->data.has_value());
}

TEST_F(color_picker, clear_empties_the_field_the_swatch_and_the_slot) {
    open_form();
    MBColorPicker& picker = color_picker_of("game_reskin16");
    type_color("game_reskin16", "#8F839E");
    ASSERT_TRUE(RunTimeReskinData::Level20BackCardColor.has_value);
    press("game_reskin16", "Clear");
    EXPECT_EQ(picker.HexInput->get_text(), "");
    EXPECT_FALSE(picker.shows_swatch());
    // Clear brings back the prompt, whereas pressing Ok on an empty field reports an incorrect
    // text.
    EXPECT_EQ(shown_message(picker.ErrMsg), prompt);
    EXPECT_FALSE(RunTimeReskinData::Level20BackCardColor.has_value);
    EXPECT_EQ(authoring::remembered("clr_pckrgame_reskin16"), "");
}

TEST_F(color_picker, a_remembered_text_is_restored_and_an_invalid_one_reports_no_colour) {
    // Both texts must be stored before open_form, since the widgets read them while they start. G
    // is no hex digit, so the second is restored as a refused text.
    authoring::remember("clr_pckrgame_reskin12", "#EAD848");
    authoring::remember("clr_pckrgame_reskin13", "#GGGGGG");
    open_form();
    EXPECT_EQ(color_picker_of("game_reskin12").HexInput->get_text(), "#EAD848");
    EXPECT_TRUE(color_picker_of("game_reskin12").shows_swatch());
    EXPECT_TRUE(RunTimeReskinData::ScoringColor.has_value);
    EXPECT_EQ(shown_message(color_picker_of("game_reskin13").ErrMsg), incorrect);
    EXPECT_FALSE(RunTimeReskinData::CardBackgroundColor.has_value);
    EXPECT_FALSE(form().stringsProps.find(&color_picker_of("game_reskin13"))->data.has_value());
}

TEST_F(color_picker, a_colour_text_of_any_length_or_bytes_is_refused_calmly) {
    // The fixed seed gives the same megabyte of bytes in every run, so a failure can be repeated.
    std::mt19937 random(11);
    std::string junk(1 << 20, '\0');
    for (char& c : junk) {
        c = static_cast<char>(random());
    }
    authoring::remember("clr_pckrgame_reskin14", junk);
    open_form();
    MBColorPicker& remembered_junk = color_picker_of("game_reskin14");
    EXPECT_EQ(shown_message(remembered_junk.ErrMsg), incorrect);
    // At most 1024 bytes: 256 characters of up to four UTF-8 bytes each.
    EXPECT_LE(remembered_junk.HexInput->get_text().size(), 256u * 4u);
    EXPECT_FALSE(RunTimeReskinData::Level6BackCardColor.has_value);

    // The first widget got the junk from its preference; this one gets it through the keyboard
    // path.
    type_color("game_reskin15", junk.substr(0, 100000));
    EXPECT_EQ(shown_message(color_picker_of("game_reskin15").ErrMsg), incorrect);
    EXPECT_FALSE(RunTimeReskinData::Level12BackCardColor.has_value);
}

}  // namespace
