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

// The slots, one row each, in the declaration order of their record (the forms' order). C++
// cannot list a record's static fields, so each record's rows are a macro that every use
// expands with its own three row makers: the annotations below, the record's fields and its
// storage table (RunTimeReskinData.*) and the boot fill (updateReskinData.cpp). A row is
//   SPRITE(field, title, width, height, export path)
//   FOLDER(field, title, least count, width, height, export path)
//   COLOR(field, title, prop)   the prop being the colour's key in a props file and the
//                               generated defaults, an identifier there.
// A slot put anywhere but last moves the stored choices of the form's slots after it, whose
// input ids follow this order.
#define MEMORY_GAME_SLOTS(SPRITE, FOLDER, COLOR)                                                \
    SPRITE(BackgroundSprite, "Game Background image:", 2048, 1000, "Assets/game_backround.png") \
    COLOR(MemmoryGameColor, "Start scene\nGame name text color:", MemmoryGameColor)             \
    COLOR(EasyBtnColor, "Easy button color", EasyBtnColor)                                      \
    COLOR(MediumBtnColor, "Medium button color", MediumBtnColor)                                \
    COLOR(HardBtnColor, "Hard button color", HardBtnColor)                                      \
    SPRITE(ScoreBackground, "Score background:", 345, 150, "Assets/score.png")                  \
    SPRITE(RateUsBackground, "Rateus popup background:", 400, 760, "Assets/rate_us.png")        \
    SPRITE(YouWonBackground, "You won popup background:", 600, 600, "Assets/you_won.png")       \
    COLOR(WonTextColor, "You won text color", WonTextColor)                                     \
    /* The card face pictures, used in place of the resource folder "cards_front". */           \
    FOLDER(Cards, "Cards folder:", 10, 300, 300, "Assets/Resources/cards_front")                \
    SPRITE(CardBackStamp, "Card back stamp:", 250, 250, "Assets/foot_print.png")                \
    COLOR(ScoringColor, "Score text color:", ScoringColor)                                      \
    COLOR(CardBackgroundColor, "Cards background color:", CardBackgroundColor)                  \
    COLOR(Level6BackCardColor, "6 cards game,\nCard back color:", Level6BackCardColor)          \
    COLOR(Level12BackCardColor, "12 cards game,\nCard back color:", Level12BackCardColor)       \
    COLOR(Level20BackCardColor, "20 cards game,\nCard back color:", Level20BackCardColor)

/// The icon form's rows, as `MEMORY_GAME_SLOTS`. The icon's colours have no generated defaults.
#define MEMORY_ICON_SLOTS(SPRITE, FOLDER, COLOR)                                         \
    SPRITE(TopLeftdSprite, "Top left sprite:", 300, 300,                                 \
           "Assets/GameIcon/Pics/TopLeftdSprite.png")                                    \
    COLOR(TopLeftColor, "Top left: color", TopLeftColor)                                 \
    SPRITE(TopRightSprite, "Top right sprite:", 300, 300,                                \
           "Assets/GameIcon/Pics/TopRightSprite.png")                                    \
    /* The exported name differs from the field's: the props file has always used it. */ \
    COLOR(TopRightColor, "Top right color:", RightLeftColor)                             \
    SPRITE(BottomRightSprite, "Bottom right sprite:", 300, 300,                          \
           "Assets/GameIcon/Pics/BottomRightSprite.png")                                 \
    COLOR(BottomRightColor, "Bottom right color:", BottomRightColor)                     \
    SPRITE(BottomLeftSprite, "Bottom left sprite:", 300, 300,                            \
           "Assets/GameIcon/Pics/BottomLeftSprite.png")                                  \
    COLOR(BottomLeftColor, "Bottom left color:", BottomLeftColor)

/// A row maker that leaves the row out.
#define MEMORY_SLOT_SKIP(...)

#define MEMORY_SLOT_SPRITE_ANNOTATION(field, title, width, height, path) \
    sprite_slot(#field, title, width, height, path),
#define MEMORY_SLOT_FOLDER_ANNOTATION(field, title, least_count, width, height, path) \
    folder_slot(#field, title, least_count, width, height, path),
#define MEMORY_SLOT_COLOR_ANNOTATION(field, title, prop) color_slot(#field, title, #prop),

/// The game form's fields, in the declaration order of `RunTimeReskinData`.
inline constexpr std::array game_slot_annotations = {MEMORY_GAME_SLOTS(
    MEMORY_SLOT_SPRITE_ANNOTATION, MEMORY_SLOT_FOLDER_ANNOTATION, MEMORY_SLOT_COLOR_ANNOTATION)};

/// The icon form's fields, in the declaration order of `IconRunTimeData`.
inline constexpr std::array icon_slot_annotations = {MEMORY_ICON_SLOTS(
    MEMORY_SLOT_SPRITE_ANNOTATION, MEMORY_SLOT_FOLDER_ANNOTATION, MEMORY_SLOT_COLOR_ANNOTATION)};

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
