#include "engine/audio/audio.hpp"

#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/render/resources.hpp"

namespace {

// The ctest environment sets SDL_AUDIODRIVER=dummy: a device that opens, as on a player's
// machine, so that what is freed at close is freed for real.
class audio_device : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::resources::set_data_path(MEMORY_SOURCE_ASSETS);
        ASSERT_TRUE(engine::audio::open_device());
    }
    void TearDown() override {
        engine::audio::close_device();
        engine::audio::set_muted(false);
    }
};

TEST_F(audio_device, closing_frees_every_clip_once_and_a_clip_held_past_it_stays_harmless) {
    engine::audio_clip_ptr held = engine::audio::load_clip("Resources/sounds/flip.wav");
    auto cached = engine::audio::load_clip("Resources/sounds/click.wav");
    ASSERT_TRUE(held->is_loaded());
    EXPECT_EQ(engine::audio::load_clip("Resources/sounds/flip.wav"), held) << "one chunk a file";
    engine::audio_source source(held);
    source.play();
    cached.reset();

    engine::audio::close_device();
    EXPECT_FALSE(engine::audio::device_open());
    EXPECT_FALSE(held->is_loaded());
    source.play();  // plays nothing, frees nothing
    held.reset();   // the last owner goes after the mixer: nothing is freed a second time
    source.clip.reset();
    ASSERT_TRUE(engine::audio::open_device()) << "the device opens again after a close";
    EXPECT_TRUE(engine::audio::load_clip("Resources/sounds/flip.wav")->is_loaded());
}

TEST_F(audio_device, clips_asked_for_before_the_device_opens_get_their_samples_when_it_does) {
    engine::audio::close_device();
    auto early = engine::audio::load_clip("Resources/sounds/match.wav");
    EXPECT_FALSE(early->is_loaded());
    engine::audio_source source(early);
    source.play();  // dropped: nothing to play it on yet
    ASSERT_TRUE(engine::audio::open_device());
    EXPECT_TRUE(early->is_loaded());
    EXPECT_EQ(Mix_Playing(-1), 0) << "a sound asked for before is not played late";
    source.play();
    EXPECT_GT(Mix_Playing(-1), 0);
}

TEST_F(audio_device, the_sound_switch_silences_what_plays_and_what_comes) {
    engine::audio_source source(engine::audio::load_clip("Resources/sounds/win.wav"));
    source.play();
    EXPECT_GT(Mix_Playing(-1), 0);
    engine::audio::set_muted(true);
    EXPECT_EQ(Mix_Playing(-1), 0);
    source.play();
    EXPECT_EQ(Mix_Playing(-1), 0);
    engine::audio::set_muted(false);
    source.play();
    EXPECT_GT(Mix_Playing(-1), 0);
}

}  // namespace
