/*
 * Turns the captions file into a lookup from scene and language to text, and accepts it only as a
 * whole. Control runs from read through judge to judgeText, which walks scenes and then languages
 * and collects a line for each problem instead of stopping at the first. A result therefore holds
 * a valid caption in every language for each scene it names, and captionOf can answer by plain
 * lookup. The three entry points differ in where the text comes from and in who reports the
 * problems.
 */
#include "reskin/store/store_captions.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "engine/core/log.hpp"
#include "engine/formats/json_record.hpp"
#include "engine/io/file_io.hpp"
#include "engine/io/relative_path.hpp"
#include "engine/text/caption_text.hpp"
#include "engine/text/utf8.hpp"

namespace Core {
namespace {

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += text.empty() ? name : ", " + name;
    }
    return text;
}

bool is_language(std::string_view key) {
    return std::find(std::begin(StoreCaptions::LANGUAGES), std::end(StoreCaptions::LANGUAGES),
                     key) != std::end(StoreCaptions::LANGUAGES);
}

/// A key of the file as its error line shows it: quoted, its control characters as \xNN, so
/// that a key cannot break the line or drive the terminal.
std::string shown_key(std::string_view key) {
    return "\"" + engine::printable_path(key) + "\"";
}

/// The blanks of a caption that has nothing else, named by their code points.
std::string blanks_named(const std::u32string& characters) {
    // The set drops repeats and sorts by code point: two spaces and a no-break space come out as
    // "U+0020, U+00A0".
    std::set<char32_t> blanks(characters.begin(), characters.end());
    std::string named;
    for (const char32_t c : blanks) {
        named +=
            fmt::format("{}U+{:04X}", named.empty() ? "" : ", ", static_cast<std::uint32_t>(c));
    }
    return named;
}

/// What is wrong with a caption's text, or nothing.
std::optional<std::string> caption_problem(std::string_view caption) {
    // Decoded first so that the limit counts code points, not bytes: "Пара" is 4 characters
    // although it takes 8 bytes.
    const std::u32string characters = engine::from_utf8(caption);
    const std::string length_rule =
        fmt::format("must be a text of 1 to {} characters", engine::CAPTION_MAX_CHARACTERS);
    if (characters.empty() || characters.size() > engine::CAPTION_MAX_CHARACTERS) {
        return length_rule;
    }
    // Runs before the check for visible characters, so a caption of nothing but tabs is reported
    // as holding U+0009, not as blank. The second range covers U+007F to U+009F; U+00A0, the
    // no-break space, passes here.
    for (const char32_t c : characters) {
        // Line feeds and tabs too: a caption is one paragraph, broken into lines where it fits.
        if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
            return fmt::format(
                "holds the control character U+{:04X} (a caption is one "
                "paragraph; it is broken into lines by itself)",
                static_cast<std::uint32_t>(c));
        }
    }
    // The band it is drawn in refuses one without ink; a blank of any kind counts as none.
    if (!engine::has_visible_character(characters)) {
        return fmt::format("{}, one of them visible: it holds only blanks ({})", length_rule,
                           blanks_named(characters));
    }
    return std::nullopt;
}

}  // namespace

std::optional<StoreCaptions> StoreCaptions::read(const std::filesystem::path& file,
                                                 const std::vector<std::string>& store_scenes) {
    std::vector<std::string> problems;
    std::optional<StoreCaptions> captions = judge(file, store_scenes, problems);
    if (!problems.empty()) {
        // The step stops at the file: its first problem says where.
        engine::log_error(fmt::format("{}: {}", file.string(), problems.front()));
    }
    // Already empty when a problem was logged, since judge returns captions only if it added no
    // problem to the list, which started empty here.
    return captions;
}

std::optional<StoreCaptions> StoreCaptions::judge(const std::filesystem::path& file,
                                                  const std::vector<std::string>& store_scenes,
                                                  std::vector<std::string>& problems) {
    std::string error;
    const auto bytes = engine::read_file_bytes(file, error, engine::max_json_file_bytes);
    if (!bytes) {
        problems.push_back("it cannot be read: " + error);
        return std::nullopt;
    }
    return judgeText(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()),
                     store_scenes, problems);
}

std::optional<StoreCaptions> StoreCaptions::judgeText(std::string_view text,
                                                      const std::vector<std::string>& store_scenes,
                                                      std::vector<std::string>& problems) {
    // The caller's list may already hold problems from elsewhere, so success is judged by whether
    // it grew, not by whether it is empty.
    const std::size_t known = problems.size();
    std::string error;
    const std::optional<engine::json> json = engine::parse_json(text, error);
    if (!json) {
        problems.push_back("it is not JSON: " + error);
        return std::nullopt;
    }
    if (!json->is_object()) {
        problems.push_back("it must be an object of store screenshot scenes");
        return std::nullopt;
    }
    StoreCaptions captions;
    for (const auto& [scene, languages] : json->items()) {
        if (std::find(store_scenes.begin(), store_scenes.end(), scene) == store_scenes.end()) {
            problems.push_back(
                fmt::format("{} is no store screenshot's scene (scenes_for_cp_image: {})",
                            shown_key(scene), joined(store_scenes)));
            // The captions under an unknown scene are not looked at, so it costs one line however
            // many faults it holds.
            continue;
        }
        if (!languages.is_object()) {
            problems.push_back(
                fmt::format("\"{}\" must be an object of en, ru and ar captions", scene));
            continue;
        }
        // Creates the scene's entry even if no caption follows. An empty one can't get out: the
        // missing languages below are then problems, and the whole result is dropped.
        auto& of_scene = captions._captions[scene];
        std::set<std::string> given;
        for (const auto& [language, caption] : languages.items()) {
            // Noted before the caption is checked, so a language with a bad caption is reported
            // for that fault alone and not also as missing.
            given.insert(language);
            if (!is_language(language)) {
                problems.push_back(
                    fmt::format("\"{}\": {} is not en, ru or ar", scene, shown_key(language)));
                continue;
            }
            if (!caption.is_string()) {
                problems.push_back(fmt::format("\"{}\".\"{}\" must be a text", scene, language));
                continue;
            }
            const std::string& text = caption.get_ref<const std::string&>();
            if (const auto problem = caption_problem(text)) {
                problems.push_back(fmt::format("\"{}\".\"{}\" {}", scene, language, *problem));
                continue;
            }
            of_scene[language] = text;
        }
        // A listing framed in one language and plain in another looks broken: every language
        // or none.
        for (const char* language : StoreCaptions::LANGUAGES) {
            // A scene with only an "en" caption adds two problems here, one for "ru" and one for
            // "ar".
            if (!given.contains(language)) {
                problems.push_back(fmt::format("\"{}\" has no \"{}\" caption", scene, language));
            }
        }
    }
    // One problem discards the good scenes too. A file holding just {} adds none and gives an
    // empty StoreCaptions, which is not the same as no result.
    if (problems.size() != known) {
        return std::nullopt;
    }
    return captions;
}

// Both maps compare with std::less<>, so the views are looked up without building strings. The
// pointer leads into this object's own map and must not outlive it.
const std::string* StoreCaptions::captionOf(std::string_view scene,
                                            std::string_view language) const {
    const auto of_scene = _captions.find(scene);
    if (of_scene == _captions.end()) {
        return nullptr;
    }
    const auto caption = of_scene->second.find(language);
    return caption == of_scene->second.end() ? nullptr : &caption->second;
}

}  // namespace Core
