#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/text/caption_text.hpp"
#include "engine/text/utf8.hpp"
#include "fuzz_targets.hpp"
#include "reskin/store/store_captions.hpp"

namespace fuzz {

int store_captions(const std::uint8_t* data, std::size_t size) {
    engine::set_log_to_stderr(false);
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> scenes = {"start_scene", "6_cards", "12_cards", "20_cards"};
    std::vector<std::string> problems;
    const auto captions = Core::StoreCaptions::judgeText(text, scenes, problems);
    // Captions come back exactly when nothing is wrong, and every problem is one line of text
    // a terminal shows as it is, whatever the file's keys hold.
    if (captions.has_value() != problems.empty()) {
        __builtin_trap();
    }
    for (const std::string& problem : problems) {
        if (problem.empty() || std::any_of(problem.begin(), problem.end(), [](char c) {
                return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
            })) {
            __builtin_trap();
        }
    }
    if (!captions) {
        return 0;
    }
    // What is accepted, the band takes: a known scene, every language, each caption whole
    // UTF-8 of 1 to the limit's characters with one visible among them.
    for (const auto& [scene, languages] : captions->scenes()) {
        if (std::find(scenes.begin(), scenes.end(), scene) == scenes.end()) {
            __builtin_trap();
        }
        for (const char* language : Core::StoreCaptions::LANGUAGES) {
            const std::string* caption = captions->captionOf(scene, language);
            if (caption == nullptr) {
                __builtin_trap();
            }
            const std::u32string characters = engine::from_utf8(*caption);
            if (engine::to_utf8(characters) != *caption || characters.empty() ||
                characters.size() > engine::CAPTION_MAX_CHARACTERS ||
                !engine::has_visible_character(characters)) {
                __builtin_trap();
            }
        }
        if (languages.size() != std::size(Core::StoreCaptions::LANGUAGES)) {
            __builtin_trap();
        }
    }
    return 0;
}

}  // namespace fuzz
