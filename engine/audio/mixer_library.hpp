#pragma once

#include <SDL_mixer.h>

#include <string>

namespace engine {

/// The SDL2_mixer functions the sound calls. The desktop resolves them from the shared library
/// when the sound device first opens, after the first frame is shown, so that the mixer and
/// the codec libraries it maps (FluidSynth, JACK, ModPlug, Opus, Vorbis) stay out of start-up;
/// the web build links the mixer and takes them as they are.
struct mixer_functions {
    decltype(&::Mix_OpenAudio) open_audio = nullptr;
    decltype(&::Mix_CloseAudio) close_audio = nullptr;
    decltype(&::Mix_AllocateChannels) allocate_channels = nullptr;
    decltype(&::Mix_LoadWAV_RW) load_wav_rw = nullptr;
    decltype(&::Mix_FreeChunk) free_chunk = nullptr;
    decltype(&::Mix_HaltChannel) halt_channel = nullptr;
    decltype(&::Mix_Pause) pause = nullptr;
    decltype(&::Mix_Resume) resume = nullptr;
    decltype(&::Mix_PlayChannel) play_channel = nullptr;
    decltype(&::Mix_Volume) volume = nullptr;
};

/// The mixer's functions, loaded on the first call and kept for the rest of the process. Null
/// when the library cannot be loaded or lacks one of them; `error` then says why in one line
/// ("SDL2_mixer could not be loaded: <what the loader said>"). Main thread only.
const mixer_functions* load_mixer_library(std::string& error);

}  // namespace engine
