#pragma once

#include <vector>

class card;

/// Decides which picture and which pair tag each card gets, and when. The board calls it at the
/// end of its opening, first thing on every click, and last thing on every click that turned a
/// card up.
class IShuffleStrategy {
  public:
    virtual ~IShuffleStrategy();

    /// Deals the regular game, once, after the board has shuffled its cards and pictures.
    virtual void startShuffleStrategy() = 0;
    /// Called with the clicked card and the board's face-up cards (0, 1 or 2; the click has not
    /// changed them yet), before the board judges the click or decides to ignore it.
    virtual void cardClickShuffleStrategy(card& sender, const std::vector<card*>& fliped_cards) = 0;
    /// Called after the board removed a matched pair or recorded a face-up card.
    virtual void afterCardsRevmoedShuffleStrategy() = 0;
};
