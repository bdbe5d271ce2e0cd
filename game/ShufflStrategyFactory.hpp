#pragma once

#include <memory>
#include <vector>

#include "engine/render/texture.hpp"
#include "game/IShuffleStrategy.hpp"
#include "game/main_cards.hpp"

/// Picks the strategy that deals a level.
class ShufflStrategyFactory {
  public:
    /// The helping strategy on a level whose row deals `helps_first_games` (the easy one) while
    /// the launch count is 1 and at most two level scenes (this one included) have opened in
    /// the process; the regular one otherwise. The strategy keeps references to both lists.
    static std::unique_ptr<IShuffleStrategy> create(std::vector<card*>& cards,
                                                    std::vector<engine::sprite_ptr>& sprites,
                                                    main_cards::SCENE_TYPE type);
};
