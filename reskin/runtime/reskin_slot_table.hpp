#pragma once

#include <array>
#include <span>
#include <string_view>

// The annotation table of the reskin slots: for each record, its class annotation and, in
// declaration order, each annotated field with its kind, title, size, least count, export path
// or property name. Plain constants with no engine type, so that the authoring form (which adds
// the storage each field writes) and the build tooling's package check read the same rules.

namespace reskinScripts {

/// What a slot holds, as its annotation says.
enum class slot_kind { sprite, sprites_folder, color };

/// Which class annotation a record carries.
enum class record_class { reskin, icon };

/// One annotated static field of a record.
struct slot_annotation {
    std::string_view name;  // the field's name in its record
    slot_kind kind;
    std::string_view title;        // shown as the widget's title
    int width = 0;                 // pixels, pictures and folders only
    int height = 0;                // pixels, pictures and folders only
    int least_count = 0;           // pictures a folder needs at least, folders only
    std::string_view export_path;  // relative, below "Assets/"; pictures and folders only
    std::string_view prop_name;    // the colour's key in a props file, colours only
};

/// One record of the program with its annotated fields.
struct record_annotation {
    std::string_view name;        // the record's name
    record_class annotation;      // the class annotation it carries
    std::string_view class_name;  // that annotation's name text (read by nothing)
    std::span<const slot_annotation> fields;
};

constexpr slot_annotation sprite_slot(std::string_view name, std::string_view title, int width,
                                      int height, std::string_view export_path) {
    return {name, slot_kind::sprite, title, width, height, 0, export_path, {}};
}

constexpr slot_annotation folder_slot(std::string_view name, std::string_view title,
                                      int least_count, int width, int height,
                                      std::string_view export_path) {
    return {name, slot_kind::sprites_folder, title, width, height, least_count, export_path, {}};
}

constexpr slot_annotation color_slot(std::string_view name, std::string_view title,
                                     std::string_view prop_name) {
    return {name, slot_kind::color, title, 0, 0, 0, {}, prop_name};
}

/// The game form's fields, in the declaration order of `RunTimeReskinData`.
inline constexpr std::array game_slot_annotations = {
    sprite_slot("BackgroundSprite", "Game Background image:", 2048, 1000,
                "Assets/game_backround.png"),
    color_slot("MemmoryGameColor", "Start scene\nGame name text color:", "MemmoryGameColor"),
    color_slot("EasyBtnColor", "Easy button color", "EasyBtnColor"),
    color_slot("MediumBtnColor", "Medium button color", "MediumBtnColor"),
    color_slot("HardBtnColor", "Hard button color", "HardBtnColor"),
    sprite_slot("ScoreBackground", "Score background:", 345, 150, "Assets/score.png"),
    sprite_slot("RateUsBackground", "Rateus popup background:", 400, 760, "Assets/rate_us.png"),
    sprite_slot("YouWonBackground", "You won popup background:", 600, 600, "Assets/you_won.png"),
    color_slot("WonTextColor", "You won text color", "WonTextColor"),
    folder_slot("Cards", "Cards folder:", 10, 300, 300, "Assets/Resources/cards_front"),
    sprite_slot("CardBackStamp", "Card back stamp:", 250, 250, "Assets/foot_print.png"),
    color_slot("ScoringColor", "Score text color:", "ScoringColor"),
    color_slot("CardBackgroundColor", "Cards background color:", "CardBackgroundColor"),
    color_slot("Level6BackCardColor", "6 cards game,\nCard back color:", "Level6BackCardColor"),
    color_slot("Level12BackCardColor", "12 cards game,\nCard back color:", "Level12BackCardColor"),
    color_slot("Level20BackCardColor", "20 cards game,\nCard back color:", "Level20BackCardColor"),
};

/// The icon form's fields, in the declaration order of `IconRunTimeData`.
inline constexpr std::array icon_slot_annotations = {
    sprite_slot("TopLeftdSprite", "Top left sprite:", 300, 300,
                "Assets/GameIcon/Pics/TopLeftdSprite.png"),
    color_slot("TopLeftColor", "Top left: color", "TopLeftColor"),
    sprite_slot("TopRightSprite", "Top right sprite:", 300, 300,
                "Assets/GameIcon/Pics/TopRightSprite.png"),
    // The exported name differs from the field's: the props file has always used it.
    color_slot("TopRightColor", "Top right color:", "RightLeftColor"),
    sprite_slot("BottomRightSprite", "Bottom right sprite:", 300, 300,
                "Assets/GameIcon/Pics/BottomRightSprite.png"),
    color_slot("BottomRightColor", "Bottom right color:", "BottomRightColor"),
    sprite_slot("BottomLeftSprite", "Bottom left sprite:", 300, 300,
                "Assets/GameIcon/Pics/BottomLeftSprite.png"),
    color_slot("BottomLeftColor", "Bottom left color:", "BottomLeftColor"),
};

/// The program's reskin records in order of definition: the game form's, then the icon form's.
inline constexpr std::array<record_annotation, 2> slot_records = {{
    {"RunTimeReskinData", record_class::reskin, "data", game_slot_annotations},
    {"IconRunTimeData", record_class::icon, "icon generator", icon_slot_annotations},
}};

/// The game form's record (`RunTimeReskinData`).
inline constexpr const record_annotation& game_record = slot_records[0];
/// The icon form's record (`IconRunTimeData`).
inline constexpr const record_annotation& icon_record = slot_records[1];

}  // namespace reskinScripts
