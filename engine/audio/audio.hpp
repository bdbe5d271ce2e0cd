#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/core/component.hpp"

struct Mix_Chunk;

namespace engine {

/// A short sound loaded into memory. An empty clip (no device, or a file that did not load) plays
/// nothing.
class audio_clip {
  public:
    audio_clip(Mix_Chunk* chunk, std::string name);
    audio_clip(const audio_clip&) = delete;
    audio_clip& operator=(const audio_clip&) = delete;
    ~audio_clip();

    const std::string& name() const { return _name; }
    bool is_loaded() const { return _chunk != nullptr; }
    Mix_Chunk* chunk() const { return _chunk; }
    /// Frees the sound's samples now; the clip stays and plays nothing (the device closes).
    void release();
    /// Gives the clip its samples (the device opened after the clip was asked for).
    void set_chunk(Mix_Chunk* chunk) {
        release();
        _chunk = chunk;
    }

  private:
    Mix_Chunk* _chunk;
    std::string _name;
};

using audio_clip_ptr = std::shared_ptr<audio_clip>;

namespace audio {
/// Opens the sound device and loads the clips asked for so far; false (and the game plays
/// muted) when there is none. Sounds played before it opens are dropped, not queued.
bool open_device();
/// Frees every clip's samples exactly once, then closes the mixer and the audio subsystem;
/// clips still held elsewhere stay valid and play nothing.
void close_device();
bool device_open();
/// Pauses or resumes every sound (the app went to the background and back).
void set_paused(bool paused);
/// The player's sound switch: while muted nothing plays (what plays now stops).
void set_muted(bool muted);
bool muted();
/// A clip under the data path ("Resources/sounds/flip.wav"); empty when muted or missing.
audio_clip_ptr load_clip(std::string_view relative_path);
/// How many one-shots were asked for since start (tests check sounds without a device).
int one_shots_played();
}  // namespace audio

/// Plays clips on its object.
class audio_source : public component {
  public:
    audio_clip_ptr clip;
    float volume = 1.0f;  // 0..1

    audio_source() = default;
    explicit audio_source(audio_clip_ptr c) : clip(std::move(c)) {}

    void play() { play_one_shot(clip, volume); }
    /// Plays a clip once, over whatever else plays.
    void play_one_shot(const audio_clip_ptr& c, float scale = 1.0f);
};

}  // namespace engine
