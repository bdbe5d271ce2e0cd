#pragma once

#include <vector>

#include "engine/render/texture.hpp"
#include "game/IShuffleStrategy.hpp"

/// Deals fixed pairs at the start: the cards at positions 2k and 2k+1 of the shuffled card list
/// show picture k of the shuffled picture list and carry tag 2k.
class RegularShufflStrategy : public IShuffleStrategy {
  public:
    /// Keeps references to the board's live lists, which outlive the strategy.
    RegularShufflStrategy(std::vector<card*>& cards, std::vector<engine::sprite_ptr>& sprites)
        : _cards(cards), _random_ordered_sprites(sprites) {}

    /// With fewer pictures than pairs the pictures are used again from the first; with none the
    /// cards keep their pictures and get their tags only. A last card without a partner (an odd
    /// count) gets a tag of its own, so it never matches.
    void startShuffleStrategy() override;
    void cardClickShuffleStrategy(card&, const std::vector<card*>&) override {}
    void afterCardsRevmoedShuffleStrategy() override {}

  private:
    std::vector<card*>& _cards;
    std::vector<engine::sprite_ptr>& _random_ordered_sprites;
};
