#pragma once

#include <optional>
#include <vector>

#include "engine/core/color.hpp"
#include "engine/render/texture.hpp"

/// The reskin slots of the game's look: every picture and colour a reskin may replace. A slot is
/// empty until the authoring form or the boot fill writes it; readers apply a slot only when it
/// is not empty (a sprite: `engine::is_empty` is false; a sprite list: it holds a list, even one
/// with no entries; a colour: `has_value`). Process-wide, main thread only. The declaration
/// order is the order of the authoring form.
struct RunTimeReskinData {
    static inline engine::sprite_ptr BackgroundSprite;
    static inline engine::optional_color MemmoryGameColor;
    static inline engine::optional_color EasyBtnColor;
    static inline engine::optional_color MediumBtnColor;
    static inline engine::optional_color HardBtnColor;
    static inline engine::sprite_ptr ScoreBackground;
    static inline engine::sprite_ptr RateUsBackground;
    static inline engine::sprite_ptr YouWonBackground;
    static inline engine::optional_color WonTextColor;
    /// The card face pictures, used in place of the resource folder "cards_front".
    static inline std::optional<std::vector<engine::sprite_ptr>> Cards;
    static inline engine::sprite_ptr CardBackStamp;
    static inline engine::optional_color ScoringColor;
    static inline engine::optional_color CardBackgroundColor;
    static inline engine::optional_color Level6BackCardColor;
    static inline engine::optional_color Level12BackCardColor;
    static inline engine::optional_color Level20BackCardColor;
};

/// The slots of the game icon editor: a picture and a colour for each quarter of the icon.
struct IconRunTimeData {
    static inline engine::sprite_ptr TopLeftdSprite;
    static inline engine::optional_color TopLeftColor;
    static inline engine::sprite_ptr TopRightSprite;
    static inline engine::optional_color TopRightColor;
    static inline engine::sprite_ptr BottomRightSprite;
    static inline engine::optional_color BottomRightColor;
    static inline engine::sprite_ptr BottomLeftSprite;
    static inline engine::optional_color BottomLeftColor;
};

/// Empties every slot of both records, as at process start (process exit, tests). The records
/// hold shared pictures, so clearing them before the renderer goes lets their textures go first.
void clear_reskin_slots();
