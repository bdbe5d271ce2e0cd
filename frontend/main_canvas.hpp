#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/audio.hpp"
#include "engine/core/component.hpp"
#include "engine/core/object.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/text.hpp"
#include "frontend/levels.hpp"

/// The start menu: colours from the reskin slots, the launch count, the rate button, the
/// levels, the store page, the back key and the hidden tap code.
class main_canvas : public engine::component {
  public:
    // Set by the scene.
    engine::text* MemoryGameText = nullptr;
    /// The plate of each level's button, in the order of `levels` (frontend/levels.hpp).
    std::vector<engine::image*> LevelButtons;
    engine::object* RateUsBtn = nullptr;
    engine::audio_clip_ptr button_effect;

    void start() override;
    void update() override;

    /// Loads the level scene `scene` (a row's `scene`) after the click sound.
    void StartLevel(std::string_view scene);
    /// The three levels' buttons and plates by the names the menu's own scripts and the
    /// store's image steps have always used: easy, normal, hard.
    void StartEasyGame() { start_level_of(level_type::SIX); }
    void StartNormalGame() { start_level_of(level_type::TWELVE); }
    void StartHardGame() { start_level_of(level_type::TWENTY); }
    engine::image* ButtonASprite() const { return plate_of(level_type::SIX); }
    engine::image* ButtonBSprite() const { return plate_of(level_type::TWELVE); }
    engine::image* ButtonCSprite() const { return plate_of(level_type::TWENTY); }
    void RateUs();
    void clicked_1();
    void clicked_2();

    const std::string& entered_code() const { return pass; }
    /// True once the launch count was raised in this process.
    static bool once_opened() { return _once_opend; }
    /// Tests: stands for a new process.
    static void reset_once_opened() { _once_opend = false; }

  private:
    void start_level_of(level_type type) {
        StartLevel(levels[static_cast<std::size_t>(type)].scene);
    }
    engine::image* plate_of(level_type type) const {
        const auto at = static_cast<std::size_t>(type);
        return at < LevelButtons.size() ? LevelButtons[at] : nullptr;
    }
    void _updateBtns();
    int _user_session = 0;  // the stored launch count, as read when the menu started
    void CheckPass();
    void play_click();

    engine::audio_source* _audio_source = nullptr;
    std::string pass;
    static inline bool _once_opend = false;
};
