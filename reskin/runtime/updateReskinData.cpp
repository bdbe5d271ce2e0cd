#include "reskin/runtime/updateReskinData.hpp"

#include "assets/generated_reskinData.hpp"
#include "engine/formats/html_color.hpp"
#include "reskin/runtime/RunTimeReskinData.hpp"

namespace {

/// A colour slot with the generated default of its prop.
struct boot_default {
    engine::optional_color* slot;
    const char* generated;
};

#define MEMORY_SLOT_BOOT_DEFAULT(field, title, prop) \
    boot_default{&RunTimeReskinData::field, generated_reskinData::prop},

// Every colour of the game form has a default, generated from the reskin's props.
const boot_default defaults[] = {
    MEMORY_GAME_SLOTS(MEMORY_SLOT_SKIP, MEMORY_SLOT_SKIP, MEMORY_SLOT_BOOT_DEFAULT)};

void fill(engine::optional_color& slot, const char* generated) {
    if (slot.has_value) {
        return;
    }
    // The parser's success is not consulted: the slot is set either way.
    slot.value = engine::parse_html_color(generated).value;
    // Set even when the text did not parse, so readers then apply whatever value the parser
    // returned, and a second call leaves the slot alone.
    slot.has_value = true;
}

}  // namespace

void updateReskinData() {
    for (const boot_default& d : defaults) {
        fill(*d.slot, d.generated);
    }
}
