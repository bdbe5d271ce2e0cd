/*
 * Ties the board's win event to the win show for as long as this component lives; a non-null
 * `_board` also marks that a subscription exists.
 */
#include "game/cards_game.hpp"

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "game/main_cards.hpp"
#include "game/win_game.hpp"

namespace {

template <class T>
T* component_of_child(const engine::object& parent, const char* name) {
    engine::object* child = parent.find_child(name);
    T* found = child != nullptr ? child->get_component<T>() : nullptr;
    if (found == nullptr) {
        engine::log_error(std::string("The level has no child '") + name + "' with its component");
    }
    return found;
}

}  // namespace

void cards_game::start() {
    _board = component_of_child<main_cards>(owner(), "main_cards");
    win_game* show = component_of_child<win_game>(owner(), "win_game");
    if (_board == nullptr || show == nullptr) {
        // Cleared even when only the show is missing, so that on_destroy does not unsubscribe a
        // token it never got.
        _board = nullptr;
        return;
    }
    _subscription = _board->GameWin.subscribe([show] { show->Show(false); });
}

void cards_game::on_destroy() {
    if (_board != nullptr) {
        _board->GameWin.unsubscribe(_subscription);
    }
}
