/*
 * Builds a playable level from a level_spec and registers one such scene for each row of `levels`.
 * The registered builder turns its row into a spec through spec_of and hands it to
 * build_level_scene, which adds the background, score, board, win show, back button and prompt
 * beneath the root. While doing so it stores pointers to these objects in level_orientation,
 * win_game and main_cards, so the components reach each other without a search by name. The cards
 * are first dealt on the landscape grid by card_position.
 */
#include "scenes/level_layout.hpp"

#include <string>

#include "engine/audio/audio.hpp"
#include "engine/core/collider.hpp"
#include "engine/formats/html_color.hpp"
#include "engine/render/cover_screen.hpp"
#include "engine/render/particle_system.hpp"
#include "engine/render/resources.hpp"
#include "engine/render/sprite_renderer.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/text.hpp"
#include "game/ScoreTxt.hpp"
#include "game/backGameBtn.hpp"
#include "game/cards_game.hpp"
#include "game/win_game.hpp"
#include "localization/localized_text.hpp"
#include "reskin/runtime/sprite_applier.hpp"
#include "scenes/card_template.hpp"
#include "scenes/level_orientation.hpp"
#include "scenes/rate_us_prompt.hpp"

namespace scenes {
namespace {

using engine::vec2;
using engine::vec3;

// The texts' font until their language's own is set when they start.
constexpr const char* fallback_font = "Fonts/impactreg";

// The scene's own colours; a reskin's come through the slots.
constexpr const char* score_color_text = "#EAD848FF";
constexpr const char* won_color_text = "#EEE121FF";

// World draw orders: background, score plate, cards (1 to 3, bursts 20), back button, show.
constexpr int background_order = -100;
// Above the cards and below their bursts, so a burst near the plate is drawn over it.
constexpr int score_plate_order = 5;
constexpr int back_button_order = 30;
constexpr int show_background_order = 100;
constexpr int show_burst_order = 110;
// The win show's canvas: its text above the score and the back button.
constexpr int show_canvas_order = 10;

// The score plate is drawn at 80 % of its picture (345 × 150), the back button at 120 units.
constexpr float score_plate_scale = 0.8f;
// Has to fit the scaled plate, 345 × 0.8 = 276 by 150 × 0.8 = 120 units, so a new
// score_plate_scale means adjusting this box and the font size as well.
constexpr vec2 score_text_size{230.0f, 88.0f};
constexpr float score_font_size = 78.0f;
constexpr float back_button_size = 120.0f;
// The win show: its picture at 800 units a side; the text (two lines in most languages) on
// the picture's ribbon, which spans 600 × 150 units just below the centre.
constexpr float show_size = 800.0f;
constexpr vec3 win_text_position{0.0f, -32.0f, 0.0f};
// Leaves 20 units of the 600 unit ribbon free on either side and uses its full height.
constexpr vec2 win_text_size{560.0f, 150.0f};
constexpr float win_font_size = 60.0f;

// Expects well-formed colour text, because only the parsed value is passed on.
engine::color color_of(const char* text) {
    return engine::parse_html_color(text).value;
}

// Returns the renderer so that a caller can keep its address, as the win show does for its `bg`.
engine::sprite_renderer& picture(engine::object& o, const char* file, int order, vec2 size) {
    auto& r = o.add_component<engine::sprite_renderer>(engine::resources::load_sprite(file), order);
    r.size = size;
    return r;
}

void build_background(engine::object& root) {
    auto& bg = root.add_child("background");
    bg.set_local_position({0.0f, 0.0f, 10.0f});
    picture(bg, "game_backround.png", background_order, {2048.0f, 1000.0f});
    bg.add_component<MBBGReskin>();
    bg.add_component<engine::cover_screen>();
}

// The settings come by value, so each burst has its own copy. The returned reference is what
// win_game's list points to.
engine::particle_system& burst(engine::object& show, const char* name, vec2 at, const char* file,
                               engine::particle_system::settings look) {
    auto& o = show.add_child(name);
    o.set_local_position({at.x, at.y, -1.0f});
    auto& p = o.add_component<engine::particle_system>(engine::resources::load_sprite(file), look);
    // One step above the show's picture at 100; with a lower order the particles would be hidden
    // behind it.
    p.order = show_burst_order;
    return p;
}

void build_win_show(engine::object& root) {
    auto& show = root.add_child("win_game");
    show.add_component<engine::canvas>(engine::canvas::scaling::with_design, show_canvas_order);
    auto& game = show.add_component<win_game>();

    auto& bg = show.add_child("bg");
    // Points into the child object, so `bg` must live as long as the win_game component uses it.
    game.bg = &picture(bg, "you_won.png", show_background_order, {show_size, show_size});

    engine::particle_system::settings stars;
    stars.burst_count = 40;
    stars.lifetime = 1.8f;
    stars.min_speed = 220.0f;
    stars.max_speed = 620.0f;
    stars.gravity = -420.0f;
    stars.min_size = 26.0f;
    stars.max_size = 60.0f;
    stars.start_color = {1.0f, 0.93f, 0.35f, 1.0f};
    stars.end_color = {1.0f, 0.75f, 0.2f, 0.0f};
    // Copied only after the stars are complete: the sparks keep their speeds, gravity and nothing
    // else, so changing those above changes both kinds.
    engine::particle_system::settings sparks = stars;
    sparks.burst_count = 56;
    sparks.lifetime = 1.4f;
    sparks.min_size = 14.0f;
    sparks.max_size = 34.0f;
    sparks.start_color = engine::white;
    sparks.end_color = {0.75f, 0.95f, 1.0f, 0.0f};
    // One star burst above the centre and two spark bursts mirrored at 380 units to the sides, 40
    // + 2 × 56 = 152 particles when each fires once.
    game.patri_syss = {
        &burst(show, "burst_centre", {0.0f, 150.0f}, "Resources/ui/star.png", stars),
        &burst(show, "burst_left", {-380.0f, -40.0f}, "Resources/ui/sparkle.png", sparks),
        &burst(show, "burst_right", {380.0f, -40.0f}, "Resources/ui/sparkle.png", sparks),
    };

    auto& text = show.add_child("win_txt");
    text.set_local_position(win_text_position);
    text.add_component<engine::ui_rect>(win_text_size);
    // Two short lines ("You", "Won") sit closer than the face's own line gap on the ribbon.
    text.add_component<engine::text>("", fallback_font, win_font_size, color_of(won_color_text))
        .line_spacing = 0.78f;
    // The text is created empty; this key names the string it is to show.
    text.add_component<localized_text>().stringType =
        localization::localized_strings_enum::GAME_YOU_WON;
}

// Puts the board component, its audio source and the card holders on one object. The holders are
// its children, so their positions are relative to the board.
void build_board(engine::object& board_object, const level_spec& spec) {
    auto& board = board_object.add_component<main_cards>();
    board_object.add_component<engine::audio_source>();
    board.Type = spec.type;
    board.cards_back_color = color_of(spec.back_color);
    board.card_clicked_effect = engine::audio::load_clip("Resources/sounds/flip.wav");
    board.match_effect = engine::audio::load_clip("Resources/sounds/match.wav");
    board.win_effect = engine::audio::load_clip("Resources/sounds/win.wav");
    board.back_effect = engine::audio::load_clip("Resources/sounds/back.wav");
    // Only the landscape grid is used here, whatever the window's shape; the portrait one reaches
    // the level through level_orientation's copy of the spec.
    const card_grid& grid = spec.landscape.grid;
    // The grid needs columns × rows of at least card_count. Nothing clamps the index, so a seventh
    // card on a 3 × 2 grid would land in a third row below it.
    for (int i = 0; i < spec.card_count; ++i) {
        build_card_holder(board_object, "card_" + std::to_string(i), card_position(grid, i),
                          grid.scale);
    }
}

}  // namespace

// Centres the grid on `grid.centre` by measuring each card from the middle column and row. With 4
// columns, 3 rows and a spacing of 200 by 250, index 5 is column 1, row 1, giving x = (1 − 1.5) ×
// 200 = −100 and y = (1 − 1) × 250 = 0.
engine::vec2 card_position(const card_grid& grid, int index) {
    // Both steps divide by the column count, so it must not be zero.
    const int column = index % grid.columns;
    const int row = index / grid.columns;
    const float x =
        (static_cast<float>(column) - static_cast<float>(grid.columns - 1) * 0.5f) * grid.spacing.x;
    // The row is subtracted because y points up while rows are counted downwards: row 0 gets the
    // highest y.
    const float y =
        (static_cast<float>(grid.rows - 1) * 0.5f - static_cast<float>(row)) * grid.spacing.y;
    return {grid.centre.x + x, grid.centre.y + y};
}

void build_level_scene(engine::world& w, engine::object& root, const level_spec& spec) {
    // Starts from the landscape canvas, matching the landscape grid the cards are dealt on.
    w.set_design_size(spec.landscape.design_size);
    root.add_component<cards_game>();
    auto& orientation = root.add_component<level_orientation>();
    // A copy, since the caller's spec may be a temporary, as it is in register_level_scenes. Only
    // the back_color pointer is copied, not its characters, so that text must outlive the scene.
    orientation.spec = spec;

    build_background(root);

    auto& plate = root.add_child("score_bg");
    const vec2 plate_size{345.0f * score_plate_scale, 150.0f * score_plate_scale};
    picture(plate, "score.png", score_plate_order, plate_size);
    plate.add_component<MBScoreBGReskin>();
    orientation.score_plate = &plate;

    // The score text starts before the board, so it hears the stored score announced.
    auto& hud = root.add_child("hud");
    hud.add_component<engine::canvas>(engine::canvas::scaling::with_design);
    auto& score = hud.add_child("ScoreTxt");
    score.add_component<engine::ui_rect>(score_text_size);
    score.add_component<engine::text>("", fallback_font, score_font_size,
                                      color_of(score_color_text));
    score.add_component<ScoreTxt>();
    orientation.score_text = &score;

    auto& board_object = root.add_child("main_cards");
    build_board(board_object, spec);
    orientation.board = &board_object;

    build_win_show(root);

    auto& back = root.add_child("back_btn");
    picture(back, "Resources/ui/back_button.png", back_button_order,
            {back_button_size, back_button_size});
    // The same size as the picture, so the area that takes a press is what the player sees; change
    // both together.
    back.add_component<engine::box_collider>(vec2{back_button_size, back_button_size});
    back.add_component<backGameBtn>().main_cards = &board_object;
    orientation.back_button = &back;

    // Set last because the prompt is built last, after the board. The lookup can be dereferenced
    // directly as build_board has added main_cards to this object.
    board_object.get_component<main_cards>()->RateUs = &build_rate_us_prompt(root);
}

// The initialisers must follow the order of level_spec's fields. A field added there and not
// listed here silently keeps its default.
level_spec spec_of(const level_row& row) {
    return {.type = row.type,
            .card_count = row.card_count,
            .back_color = row.back_color,
            .landscape = row.landscape,
            .portrait = row.portrait};
}

void register_level_scenes() {
    // `row` has to stay a reference: the builder below captures it and runs long after the loop,
    // so it must refer to the table's own element and not to a copy that ends with the iteration.
    for (const level_row& row : levels) {
        engine::register_scene(std::string(row.scene),
                               [&row](engine::world& w, engine::object& root) {
                                   // The spec is made anew each time the scene is built, so
                                   // nothing carries over from an earlier visit.
                                   build_level_scene(w, root, spec_of(row));
                               });
    }
}

}  // namespace scenes
