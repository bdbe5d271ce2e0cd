/*
 * Builds a table of six cards over a background and lets a click turn a card. The scene function
 * adds the table's component first and the cards under it afterwards; the component's start then
 * collects the cards among its children, so it has to run once they exist. Click subscriptions are
 * kept with their cards and released when the component is destroyed.
 */
#include "scenes/dev_cards_scene.hpp"

#include <vector>

#include "engine/core/world.hpp"
#include "engine/render/resources.hpp"
#include "engine/render/sprite_renderer.hpp"
#include "game/card.hpp"
#include "scenes/card_template.hpp"

namespace scenes {
namespace {

/// Turns a card over on every click, and gives each card its picture (development scene only).
class dev_table : public engine::component {
  public:
    void start() override {
        auto pictures = engine::resources::load_all_sprites("cards_front");
        std::vector<card*> cards;
        owner().get_components_in_children(cards);
        for (std::size_t i = 0; i < cards.size(); ++i) {
            // An empty list must skip this, as the remainder by zero is undefined. Otherwise
            // pictures repeat: with four of them, cards 4 and 5 get pictures 0 and 1.
            if (!pictures.empty()) {
                cards[i]->ChangeSprite(pictures[i % pictures.size()]);
            }
            cards[i]->_back->get_material().set_color("_Color", {0.92f, 0.85f, 0.28f, 1.0f});
            cards[i]->_front_edge->get_material().set_color("_Color", {0.92f, 0.85f, 0.28f, 1.0f});
            cards[i]->_front_bg->get_material().set_color("_Color", {0.98f, 0.97f, 0.78f, 1.0f});
            _subscriptions.emplace_back(cards[i], cards[i]->CardClicked.subscribe([](card& c) {
                // The side is read before the flip is asked for, because the burst below depends
                // on where the card was: it plays on the way to the front and not on the way back.
                const bool up = c._filpped_to_side == FlipSide::Front;
                c.flipCard(up ? FlipSide::Back : FlipSide::Front);
                if (!up) {
                    c.PlayParti();
                }
            }));
        }
    }
    // Goes through the stored card pointers, so the cards must still exist at this point.
    void on_destroy() override {
        for (auto& [c, token] : _subscriptions) {
            c->CardClicked.unsubscribe(token);
        }
    }

  private:
    // A token is paired with its card because it has to be handed back to that same card's event.
    std::vector<std::pair<card*, engine::subscription>> _subscriptions;
};

}  // namespace

void build_dev_cards_scene(engine::world&, engine::object& root) {
    auto& bg = root.add_child("background");
    bg.set_local_position({0.0f, 0.0f, 10.0f});
    auto& bg_renderer = bg.add_component<engine::sprite_renderer>(
        engine::resources::load_sprite("game_backround.png"), -100);
    bg_renderer.size = engine::vec2{2048.0f, 1000.0f};

    auto& table = root.add_child("table");
    table.add_component<dev_table>();
    for (int i = 0; i < 6; ++i) {
        // Four to a row: x runs -450, -150, 150, 450 at y = 170, then cards 4 and 5 start again
        // from the left at y = -170.
        const float x = -450.0f + 300.0f * static_cast<float>(i % 4);
        const float y = i < 4 ? 170.0f : -170.0f;
        build_card_holder(table, "card_" + std::to_string(i), {x, y}, 1.0f);
    }
}

}  // namespace scenes
