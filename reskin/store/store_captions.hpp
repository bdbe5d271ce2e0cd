#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "localization/language_table.hpp"

namespace Core {

/// The captions of a reskin's store screenshots, from `captions.json` in its folder: an object
/// of store screenshot scenes, each an object of one caption a language,
/// `{"6_cards": {"en": "Match the pairs", "ru": "…", "ar": "…"}}`. A scene it names has
/// its store screenshots framed in every language; a scene it leaves out keeps them plain.
class StoreCaptions {
  public:
    static constexpr const char* FILE_NAME = "captions.json";
    /// The languages of the store pictures, the first the store's default.
    static constexpr auto LANGUAGES = language_codes();

    /// The captions of `file`, each scene one of `store_scenes` with a caption in each of
    /// en, ru and ar: one paragraph of 1 to engine::CAPTION_MAX_CHARACTERS characters, at least
    /// one of them visible (engine::has_visible_character, the band's own rule), no control
    /// character. Nothing, with one error line naming the file and the key, when it is otherwise.
    static std::optional<StoreCaptions> read(const std::filesystem::path& file,
                                             const std::vector<std::string>& store_scenes);
    /// The same rules, every problem of the file in `problems` (each naming its key, not the
    /// file) rather than the first; nothing when there is any.
    static std::optional<StoreCaptions> judge(const std::filesystem::path& file,
                                              const std::vector<std::string>& store_scenes,
                                              std::vector<std::string>& problems);
    /// `judge` of the file's text itself.
    static std::optional<StoreCaptions> judgeText(std::string_view text,
                                                  const std::vector<std::string>& store_scenes,
                                                  std::vector<std::string>& problems);

    /// The caption of `scene` in `language`; null when the scene has none.
    const std::string* captionOf(std::string_view scene, std::string_view language) const;
    bool empty() const { return _captions.empty(); }
    /// Each scene with its captions, language by language.
    const auto& scenes() const { return _captions; }

  private:
    // scene -> language -> caption
    std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>> _captions;
};

}  // namespace Core
