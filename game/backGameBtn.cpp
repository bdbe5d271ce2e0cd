/*
 * Looks the board up once at start and forwards clicks to it; without a board, clicks do nothing.
 */
#include "game/backGameBtn.hpp"

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "game/main_cards.hpp"

void backGameBtn::start() {
    // The field hides the class name, hence the leading colons.
    mb_main_cards = main_cards != nullptr ? main_cards->get_component<::main_cards>() : nullptr;
    if (mb_main_cards == nullptr) {
        engine::log_error("The back button '" + owner().name() +
                          "' has no board to go back through");
    }
}

void backGameBtn::on_click() {
    if (mb_main_cards != nullptr) {
        mb_main_cards->DoBack();
    }
}
