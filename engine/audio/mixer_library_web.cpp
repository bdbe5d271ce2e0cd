// The web build links SDL2_mixer: its functions are simply the linked ones.
#include "engine/audio/mixer_library.hpp"

namespace engine {

const mixer_functions* load_mixer_library(std::string&) {
    static const mixer_functions table{
        &::Mix_OpenAudio,  &::Mix_CloseAudio, &::Mix_AllocateChannels,
        &::Mix_LoadWAV_RW, &::Mix_FreeChunk,  &::Mix_HaltChannel,
        &::Mix_Pause,      &::Mix_Resume,     &::Mix_PlayChannel,
        &::Mix_Volume};
    return &table;
}

}  // namespace engine
