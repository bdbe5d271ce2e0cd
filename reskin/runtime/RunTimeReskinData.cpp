/*
 * Ties each slot's record and field names to the address of its static storage in one constant
 * table, which the lookups and the clearing all walk, so a row added to the slot macros reaches
 * them all.
 */
#include "reskin/runtime/RunTimeReskinData.hpp"

#include <array>
#include <type_traits>

namespace {

#define MEMORY_SLOT_GAME_STORAGE(field, ...) \
    reskin_slot_storage{"RunTimeReskinData", #field, &RunTimeReskinData::field},
#define MEMORY_SLOT_ICON_STORAGE(field, ...) \
    reskin_slot_storage{"IconRunTimeData", #field, &IconRunTimeData::field},

// One maker serves all three row kinds, since the field's pointer type selects the variant's
// alternative.
constexpr std::array storages = {
    MEMORY_GAME_SLOTS(MEMORY_SLOT_GAME_STORAGE, MEMORY_SLOT_GAME_STORAGE, MEMORY_SLOT_GAME_STORAGE)
        MEMORY_ICON_SLOTS(MEMORY_SLOT_ICON_STORAGE, MEMORY_SLOT_ICON_STORAGE,
                          MEMORY_SLOT_ICON_STORAGE)};

}  // namespace

std::span<const reskin_slot_storage> reskin_slot_storages() {
    return storages;
}

std::optional<reskin_slot_target> reskin_slot_of(std::string_view record, std::string_view field) {
    for (const reskin_slot_storage& s : storages) {
        if (s.record == record && s.field == field) {
            return s.target;
        }
    }
    return std::nullopt;
}

engine::optional_color* reskin_color_slot(std::string_view field) {
    const std::optional<reskin_slot_target> slot = reskin_slot_of("RunTimeReskinData", field);
    // A sprite or folder slot gives null here, just as an unknown name does.
    engine::optional_color* const* colour =
        slot ? std::get_if<engine::optional_color*>(&*slot) : nullptr;
    return colour != nullptr ? *colour : nullptr;
}

void clear_reskin_slots() {
    for (const reskin_slot_storage& s : storages) {
        // Each slot is assigned a value-initialised object of its own type.
        std::visit([](auto* slot) { *slot = std::remove_pointer_t<decltype(slot)>{}; }, s.target);
    }
}
