#include "reskin/authoring/reskin_fields.hpp"

#include "reskin/runtime/RunTimeReskinData.hpp"

namespace {

using reskinScripts::FieldColor;
using reskinScripts::FieldSprite;
using reskinScripts::FieldSpritesFolder;

template <class T, class V>
bool set_target(const FieldTarget& target, const V& value) {
    T* const* field = std::get_if<T*>(&target);
    if (field == nullptr || *field == nullptr) {
        return false;
    }
    **field = value;
    return true;
}

std::vector<ReskinRecordInfo> make_records() {
    using R = RunTimeReskinData;
    using I = IconRunTimeData;
    std::vector<ReskinRecordInfo> records;
    records.push_back(
        {"RunTimeReskinData",
         {reskinScripts::ReskinClass("data")},
         {
             {"BackgroundSprite",
              {FieldSprite("Game Background image:", 2048, 1000, "Assets/game_backround.png")},
              &R::BackgroundSprite},
             {"MemmoryGameColor",
              {FieldColor("Start scene\nGame name text color:", "MemmoryGameColor")},
              &R::MemmoryGameColor},
             {"EasyBtnColor", {FieldColor("Easy button color", "EasyBtnColor")}, &R::EasyBtnColor},
             {"MediumBtnColor",
              {FieldColor("Medium button color", "MediumBtnColor")},
              &R::MediumBtnColor},
             {"HardBtnColor", {FieldColor("Hard button color", "HardBtnColor")}, &R::HardBtnColor},
             {"ScoreBackground",
              {FieldSprite("Score background:", 345, 150, "Assets/score.png")},
              &R::ScoreBackground},
             {"RateUsBackground",
              {FieldSprite("Rateus popup background:", 400, 760, "Assets/rate_us.png")},
              &R::RateUsBackground},
             {"YouWonBackground",
              {FieldSprite("You won popup background:", 600, 600, "Assets/you_won.png")},
              &R::YouWonBackground},
             {"WonTextColor", {FieldColor("You won text color", "WonTextColor")}, &R::WonTextColor},
             {"Cards",
              {FieldSpritesFolder("Cards folder:", 10, 300, 300, "Assets/Resources/cards_front")},
              &R::Cards},
             {"CardBackStamp",
              {FieldSprite("Card back stamp:", 250, 250, "Assets/foot_print.png")},
              &R::CardBackStamp},
             {"ScoringColor", {FieldColor("Score text color:", "ScoringColor")}, &R::ScoringColor},
             {"CardBackgroundColor",
              {FieldColor("Cards background color:", "CardBackgroundColor")},
              &R::CardBackgroundColor},
             {"Level6BackCardColor",
              {FieldColor("6 cards game,\nCard back color:", "Level6BackCardColor")},
              &R::Level6BackCardColor},
             {"Level12BackCardColor",
              {FieldColor("12 cards game,\nCard back color:", "Level12BackCardColor")},
              &R::Level12BackCardColor},
             {"Level20BackCardColor",
              {FieldColor("20 cards game,\nCard back color:", "Level20BackCardColor")},
              &R::Level20BackCardColor},
         }});
    records.push_back(
        {"IconRunTimeData",
         {IconRunTimeDataClassAtt("icon generator")},
         {
             {"TopLeftdSprite",
              {FieldSprite("Top left sprite:", 300, 300,
                           "Assets/GameIcon/Pics/TopLeftdSprite.png")},
              &I::TopLeftdSprite},
             {"TopLeftColor", {FieldColor("Top left: color", "TopLeftColor")}, &I::TopLeftColor},
             {"TopRightSprite",
              {FieldSprite("Top right sprite:", 300, 300,
                           "Assets/GameIcon/Pics/TopRightSprite.png")},
              &I::TopRightSprite},
             // The exported name differs from the field's: the props file has always used it.
             {"TopRightColor",
              {FieldColor("Top right color:", "RightLeftColor")},
              &I::TopRightColor},
             {"BottomRightSprite",
              {FieldSprite("Bottom right sprite:", 300, 300,
                           "Assets/GameIcon/Pics/BottomRightSprite.png")},
              &I::BottomRightSprite},
             {"BottomRightColor",
              {FieldColor("Bottom right color:", "BottomRightColor")},
              &I::BottomRightColor},
             {"BottomLeftSprite",
              {FieldSprite("Bottom left sprite:", 300, 300,
                           "Assets/GameIcon/Pics/BottomLeftSprite.png")},
              &I::BottomLeftSprite},
             {"BottomLeftColor",
              {FieldColor("Bottom left color:", "BottomLeftColor")},
              &I::BottomLeftColor},
         }});
    return records;
}

}  // namespace

bool ReskinFieldInfo::set(const engine::sprite_ptr& value) const {
    return set_target<engine::sprite_ptr>(Target, value);
}

bool ReskinFieldInfo::set(const SpriteList& value) const {
    return set_target<SpriteList>(Target, value);
}

bool ReskinFieldInfo::set(const engine::optional_color& value) const {
    return set_target<engine::optional_color>(Target, value);
}

bool ReskinRecordInfo::carries(std::type_index class_type) const {
    for (const ClassAnnotation& a : ClassAttributes) {
        const bool same = std::visit(
            [&](const auto& annotation) {
                return std::type_index(typeid(annotation)) == class_type;
            },
            a);
        if (same) {
            return true;
        }
    }
    return false;
}

const std::vector<ReskinRecordInfo>& reskin_records() {
    static const std::vector<ReskinRecordInfo> records = make_records();
    return records;
}
