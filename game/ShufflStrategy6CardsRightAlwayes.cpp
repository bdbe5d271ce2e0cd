/*
 * Hands out pictures click by click, moving to the next picture once a second, different card is
 * clicked.
 */
#include "game/ShufflStrategy6CardsRightAlwayes.hpp"

#include "game/card.hpp"

void ShufflStrategy6CardsRightAlwayes::cardClickShuffleStrategy(
    card& sender, const std::vector<card*>& fliped_cards) {
    sender.CardTag = 1;
    if (!_random_ordered_sprites.empty()) {
        // From -1 the unsigned sum wraps to 0, the first picture.
        const auto next = static_cast<std::size_t>(lastIndex) + 1;
        sender.ChangeSprite(_random_ordered_sprites[next % _random_ordered_sprites.size()]);
    }
    // Advancing after the picture is set gives both cards of a pair the same one.
    if (fliped_cards.size() == 1 && fliped_cards.front() != &sender) {
        ++lastIndex;
    }
}
