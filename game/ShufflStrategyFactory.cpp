/*
 * Chooses between the helping and the regular deal from the level's row, the stored launch count
 * and this process's count of opened level scenes.
 */
#include "game/ShufflStrategyFactory.hpp"

#include "frontend/current_session.hpp"
#include "frontend/user_data.hpp"
#include "game/RegularShufflStrategy.hpp"
#include "game/ShufflStrategy6CardsRightAlwayes.hpp"

std::unique_ptr<IShuffleStrategy> ShufflStrategyFactory::create(
    std::vector<card*>& cards, std::vector<engine::sprite_ptr>& sprites,
    main_cards::SCENE_TYPE type) {
    const level_row* level = level_of(type);
    // The null test comes first because an unknown type has no row; it falls through to the
    // regular deal. A third opened scene, or a launch count of 2, does too.
    if (level != nullptr && level->strategy == deal_strategy::helps_first_games &&
        user_data::Instance().GetUserSession() == 1 &&
        current_session::Instance().CardsSceneOpenedCount() <= 2) {
        return std::make_unique<ShufflStrategy6CardsRightAlwayes>(cards, sprites);
    }
    return std::make_unique<RegularShufflStrategy>(cards, sprites);
}
