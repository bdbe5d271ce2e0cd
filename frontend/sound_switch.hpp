#pragma once

#include "engine/render/texture.hpp"
#include "engine/ui/image.hpp"

/// The player's sound switch, kept in the preferences beside the game's other keys.
namespace sound_switch {

/// Preference key: 1 when sounds play (the default), 0 when the player muted them.
constexpr const char* SOUND_ON = "sound_on";

/// Mutes or unmutes the sounds as the player last chose.
void apply_stored();
/// Flips the switch and stores the choice; true when sounds play afterwards.
bool toggle();

}  // namespace sound_switch

/// The menu's speaker button: shows whether sounds play, and flips the switch when pressed.
class sound_button : public engine::component {
  public:
    engine::image* Icon = nullptr;
    engine::sprite_ptr OnSprite;
    engine::sprite_ptr OffSprite;

    void start() override;
    /// Follows the switch when the M key flips it.
    void update() override;
    void Pressed();

  private:
    void show(bool sound_on);
    bool _shown_on = true;
};
