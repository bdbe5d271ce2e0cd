#pragma once

#include "engine/core/component.hpp"
#include "engine/core/event.hpp"

class main_cards;

/// The level glue on the scene's root: plays the win show (child "win_game") when the board
/// (child "main_cards") is cleared.
class cards_game : public engine::component {
  public:
    void start() override;
    void on_destroy() override;

  private:
    main_cards* _board = nullptr;
    engine::subscription _subscription = 0;
};
