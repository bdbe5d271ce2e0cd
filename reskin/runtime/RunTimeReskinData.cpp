/*
 * Returns the static fields of both reskin records to their empty state: pictures are reset and
 * colours get a default value.
 */
#include "reskin/runtime/RunTimeReskinData.hpp"

// Statics outlive a scene, so values stay set until something clears them. A field added to a
// record needs its own line here.
void clear_reskin_slots() {
    RunTimeReskinData::BackgroundSprite.reset();
    RunTimeReskinData::MemmoryGameColor = {};
    RunTimeReskinData::EasyBtnColor = {};
    RunTimeReskinData::MediumBtnColor = {};
    RunTimeReskinData::HardBtnColor = {};
    RunTimeReskinData::ScoreBackground.reset();
    RunTimeReskinData::RateUsBackground.reset();
    RunTimeReskinData::YouWonBackground.reset();
    RunTimeReskinData::WonTextColor = {};
    RunTimeReskinData::Cards.reset();
    RunTimeReskinData::CardBackStamp.reset();
    RunTimeReskinData::ScoringColor = {};
    RunTimeReskinData::CardBackgroundColor = {};
    RunTimeReskinData::Level6BackCardColor = {};
    RunTimeReskinData::Level12BackCardColor = {};
    RunTimeReskinData::Level20BackCardColor = {};

    // The icon record is cleared in the same call, so neither record can be emptied alone through
    // this function.
    IconRunTimeData::TopLeftdSprite.reset();
    IconRunTimeData::TopLeftColor = {};
    IconRunTimeData::TopRightSprite.reset();
    IconRunTimeData::TopRightColor = {};
    IconRunTimeData::BottomRightSprite.reset();
    IconRunTimeData::BottomRightColor = {};
    IconRunTimeData::BottomLeftSprite.reset();
    IconRunTimeData::BottomLeftColor = {};
}
