/*
 * Looks up the mixer's functions by name in a shared library and hands out one static table of
 * them, which is filled only once the whole lookup has succeeded.
 */
#include "engine/audio/mixer_library.hpp"

#include "engine/io/shared_library.hpp"

namespace engine {

// The runtime library of Debian's libsdl2-mixer-2.0-0.
constexpr const char* mixer_soname = "libSDL2_mixer-2.0.so.0";

const mixer_functions* load_mixer_library(std::string& error) {
    static mixer_functions table;
    static bool loaded = false;
    if (loaded) {
        return &table;
    }
    // Never closed once loaded: the mixer's codecs keep process-wide state.
    void* handle = open_shared_library(mixer_soname, error);
    if (handle == nullptr) {
        error = "SDL2_mixer could not be loaded: " + error;
        return nullptr;
    }
    // Resolved into a local first, so a library that lacks a symbol leaves `table` untouched.
    mixer_functions f;
    library_symbols symbols(handle);
    symbols.get("Mix_OpenAudio", f.open_audio)
        .get("Mix_CloseAudio", f.close_audio)
        .get("Mix_AllocateChannels", f.allocate_channels)
        .get("Mix_LoadWAV_RW", f.load_wav_rw)
        .get("Mix_FreeChunk", f.free_chunk)
        .get("Mix_HaltChannel", f.halt_channel)
        .get("Mix_Pause", f.pause)
        .get("Mix_Resume", f.resume)
        .get("Mix_PlayChannel", f.play_channel)
        .get("Mix_Volume", f.volume);
    if (!symbols.complete()) {
        error = "SDL2_mixer could not be loaded: " + symbols.error();
        // `f` is dropped on return, so no pointer into the closed library is kept.
        close_shared_library(handle);
        return nullptr;
    }
    table = f;
    // Set only on success, so after a failure the next call tries the whole load again.
    loaded = true;
    return &table;
}

}  // namespace engine
