/*
 * Walks the card list two at a time, giving both cards of a pair one picture and the first card's
 * index as tag.
 */
#include "game/RegularShufflStrategy.hpp"

#include <cstdint>

#include "game/card.hpp"

void RegularShufflStrategy::startShuffleStrategy() {
    const std::size_t count = _cards.size();
    for (std::size_t i = 0; i < count; i += 2) {
        card* a = _cards[i];
        card* b = i + 1 < count ? _cards[i + 1] : nullptr;
        if (!_random_ordered_sprites.empty()) {
            // With 2 pictures, the pair at i = 4 takes (4 / 2) % 2 = picture 0.
            const engine::sprite_ptr& s =
                _random_ordered_sprites[(i / 2) % _random_ordered_sprites.size()];
            a->ChangeSprite(s);
            if (b != nullptr) {
                b->ChangeSprite(s);
            }
        }
        const auto tag = static_cast<std::int32_t>(i);
        if (b != nullptr) {
            b->CardTag = tag;
        }
        a->CardTag = tag;
    }
}
