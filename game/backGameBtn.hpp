#pragma once

#include "engine/core/component.hpp"

class main_cards;

/// The in-level back button: a press on its object's collider leaves for the menu through the
/// board, whatever the level is doing.
class backGameBtn : public engine::component {
  public:
    /// The object that carries the board (set in the level scene).
    engine::object* main_cards = nullptr;
    ::main_cards* mb_main_cards = nullptr;

    void start() override;
    void on_click() override;
};
