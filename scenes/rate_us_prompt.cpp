#include "scenes/rate_us_prompt.hpp"

#include <functional>
#include <utility>

#include "engine/core/object.hpp"
#include "engine/render/resources.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/text.hpp"
#include "frontend/rate_us.hpp"
#include "localization/localized_text.hpp"

namespace scenes {
namespace {

using engine::vec2;
using engine::vec3;
using strings = localization::localized_strings_enum;

// Above every canvas of the game's scenes, so that the prompt is drawn and pressed first.
constexpr int prompt_sort_order = 1000;
// The panel's authored size in canvas units: the size of its picture, 400 × 760.
constexpr vec2 panel_size{400.0f, 760.0f};
// Covers any window: the canvas keeps one unit per pixel, and no screen is this large.
constexpr vec2 backdrop_size{32768.0f, 32768.0f};
// localized_text sets the language's own font when it starts; this one stands until then.
constexpr const char* fallback_font = "Fonts/impactreg";

constexpr engine::color backdrop_tint{0.05f, 0.02f, 0.06f, 0.62f};
// The panel's deep purple, for texts on its light body.
constexpr engine::color caption_tint{0.31f, 0.18f, 0.29f, 1.0f};
constexpr engine::color message_tint{0.47f, 0.33f, 0.45f, 1.0f};
constexpr engine::color rate_tint{0.95f, 0.45f, 0.20f, 1.0f};
constexpr engine::color later_tint{0.56f, 0.72f, 0.16f, 1.0f};
constexpr engine::color never_tint{0.62f, 0.56f, 0.62f, 1.0f};

engine::text& localized_caption(engine::object& parent, const char* name, strings what,
                                vec3 position, vec2 size, float font_size, engine::color tint) {
    engine::object& o = parent.add_child(name);
    o.set_local_position(position);
    o.add_component<engine::ui_rect>(size);
    auto& t = o.add_component<engine::text>("", fallback_font, font_size, tint);
    o.add_component<localized_text>().stringType = what;
    return t;
}

void answer_button(engine::object& panel, const char* name, strings what, float y, vec2 size,
                   float font_size, engine::color tint, std::function<void()> on_press) {
    engine::object& o = panel.add_child(name);
    o.set_local_position({0.0f, y, 0.0f});
    o.add_component<engine::ui_rect>(size);
    o.add_component<engine::image>(engine::resources::load_sprite("Resources/ui/button.png"), tint);
    o.add_component<engine::button>().on_press(std::move(on_press));
    localized_caption(o, "caption", what, {0.0f, 3.0f, 0.0f}, {size.x - 60.0f, size.y - 30.0f},
                      font_size, engine::white);
}

}  // namespace

engine::object& build_rate_us_prompt(engine::object& parent) {
    engine::object& prompt = parent.add_child("rate_us");
    prompt.add_component<engine::canvas>(engine::canvas::scaling::one_unit_per_pixel,
                                         prompt_sort_order);
    auto& dialog = prompt.add_component<rate_us>();
    rate_us* answers = &dialog;

    // The backdrop dims the scene and takes every press that misses the panel.
    engine::object& backdrop = prompt.add_child("backdrop");
    backdrop.add_component<engine::ui_rect>(backdrop_size);
    backdrop.add_component<engine::image>(nullptr, backdrop_tint);
    auto& outside = backdrop.add_component<engine::button>();
    outside.on_press([answers] { answers->OutsideClicked(); });
    outside.focusable = false;

    engine::object& panel = prompt.add_child("bg");
    panel.add_component<engine::ui_rect>(panel_size);
    dialog.backGround =
        &panel.add_component<engine::image>(engine::resources::load_sprite("rate_us.png"));
    // A press on the panel between its buttons is no answer: the panel takes it and does
    // nothing, so it never reaches the backdrop behind.
    panel.add_component<engine::button>().focusable = false;

    // The picture's header with its stars spans the top 215 units; the texts sit below it.
    localized_caption(panel, "title", strings::RETE_US_HAVING_FUN, {0.0f, 95.0f, 0.0f},
                      {320.0f, 90.0f}, 70.0f, caption_tint);
    localized_caption(panel, "message", strings::RATE_PLS, {0.0f, 22.0f, 0.0f}, {320.0f, 56.0f},
                      40.0f, message_tint);

    answer_button(panel, "rate", strings::RATE_NOW, -82.0f, {320.0f, 96.0f}, 48.0f, rate_tint,
                  [answers] { answers->RateClicked(); });
    answer_button(panel, "later", strings::RATE_US_LATER, -192.0f, {290.0f, 86.0f}, 42.0f,
                  later_tint, [answers] { answers->LaterClicked(); });
    answer_button(panel, "never", strings::RATE_US_NEVER, -292.0f, {260.0f, 76.0f}, 36.0f,
                  never_tint, [answers] { answers->NeverClicked(); });
    return prompt;
}

}  // namespace scenes
