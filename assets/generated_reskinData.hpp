/*
 * Holds colours as compile-time strings, each a # and eight hex digits, readable without an
 * instance.
 */
#pragma once
struct generated_reskinData {
static constexpr const char* MemmoryGameColor = "#EEE121FF";
// Same text as MemmoryGameColor, but == on these pointers compares addresses, so compare the
// characters instead.
static constexpr const char* EasyBtnColor = "#EEE121FF";
static constexpr const char* MediumBtnColor = "#A2C82BFF";
static constexpr const char* HardBtnColor = "#4E2E4AFF";
static constexpr const char* WonTextColor = "#EEE121FF";
static constexpr const char* ScoringColor = "#EAD848FF";
static constexpr const char* CardBackgroundColor = "#FAF7C6FF";
static constexpr const char* Level6BackCardColor = "#EAD848FF";
static constexpr const char* Level12BackCardColor = "#7F943DFF";
static constexpr const char* Level20BackCardColor = "#8F839EFF";
};
