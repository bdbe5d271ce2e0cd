#pragma once

#include <cstdint>
#include <vector>

#include "engine/render/texture.hpp"
#include "game/IShuffleStrategy.hpp"

/// The first launch's helping deal on the easy level: each card gets its picture when it is
/// clicked, the second card of an attempt the same picture and tag as the first, so that every
/// attempt is a match.
class ShufflStrategy6CardsRightAlwayes : public IShuffleStrategy {
  public:
    /// Keeps a reference to the board's shuffled picture list; it needs no card list.
    ShufflStrategy6CardsRightAlwayes(std::vector<card*>& cards,
                                     std::vector<engine::sprite_ptr>& sprites)
        : _random_ordered_sprites(sprites) {
        (void)cards;
    }

    void startShuffleStrategy() override {}
    /// With fewer pictures than pairs the pictures are used again from the first; with none the
    /// card keeps its picture and gets its tag only.
    void cardClickShuffleStrategy(card& sender, const std::vector<card*>& fliped_cards) override;
    void afterCardsRevmoedShuffleStrategy() override {}

    /// Index of the last pair's picture; -1 before the first pair is found.
    std::int32_t lastIndex = -1;

  private:
    std::vector<engine::sprite_ptr>& _random_ordered_sprites;
};
