#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/core/color.hpp"
#include "engine/render/texture.hpp"
#include "reskin/runtime/reskin_slot_table.hpp"

#define MEMORY_SLOT_SPRITE_FIELD(field, ...) static inline engine::sprite_ptr field;
#define MEMORY_SLOT_FOLDER_FIELD(field, ...) \
    static inline std::optional<std::vector<engine::sprite_ptr>> field;
#define MEMORY_SLOT_COLOR_FIELD(field, ...) static inline engine::optional_color field;

/// The reskin slots of the game's look: every picture and colour a reskin may replace, one
/// field for each row of `MEMORY_GAME_SLOTS` (reskin/runtime/reskin_slot_table.hpp). A slot is
/// empty until the authoring form or the boot fill writes it; readers apply a slot only when it
/// is not empty (a sprite: `engine::is_empty` is false; a sprite list: it holds a list, even one
/// with no entries; a colour: `has_value`). Process-wide, main thread only. The declaration
/// order is the order of the authoring form.
struct RunTimeReskinData {
    MEMORY_GAME_SLOTS(MEMORY_SLOT_SPRITE_FIELD, MEMORY_SLOT_FOLDER_FIELD, MEMORY_SLOT_COLOR_FIELD)
};

/// The slots of the game icon editor: a picture and a colour for each quarter of the icon, one
/// field for each row of `MEMORY_ICON_SLOTS`.
struct IconRunTimeData {
    MEMORY_ICON_SLOTS(MEMORY_SLOT_SPRITE_FIELD, MEMORY_SLOT_FOLDER_FIELD, MEMORY_SLOT_COLOR_FIELD)
};

/// The storage of one slot: a sprite, a sprite list or an optional colour.
using reskin_slot_target =
    std::variant<engine::sprite_ptr*, std::optional<std::vector<engine::sprite_ptr>>*,
                 engine::optional_color*>;

/// One slot's field, named as the annotation table names it.
struct reskin_slot_storage {
    std::string_view record;  // "RunTimeReskinData" or "IconRunTimeData"
    std::string_view field;
    reskin_slot_target target;
};

/// Every slot of both records, in the order of `reskinScripts::slot_records` and their rows.
std::span<const reskin_slot_storage> reskin_slot_storages();

/// The storage of `record`'s field `field`; nothing when the records have no such slot.
std::optional<reskin_slot_target> reskin_slot_of(std::string_view record, std::string_view field);

/// The colour slot of `RunTimeReskinData` named `field`; null when it has no such colour.
engine::optional_color* reskin_color_slot(std::string_view field);

/// Empties every slot of both records, as at process start (process exit, tests). The records
/// hold shared pictures, so clearing them before the renderer goes lets their textures go first.
void clear_reskin_slots();
