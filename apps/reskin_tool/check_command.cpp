#include "apps/reskin_tool/check_command.hpp"

#include <cstdio>
#include <filesystem>
#include <optional>

#include "apps/source_assets.hpp"
#include "engine/io/file_io.hpp"
#include "engine/render/resources.hpp"
#include "localization/caption_band.hpp"
#include "reskin/build/tooling_settings.hpp"
#include "reskin/intake/package_check.hpp"
#include "reskin/store/store_captions.hpp"

namespace reskin_tool {
namespace {

namespace fs = std::filesystem;

bool has_fonts(const fs::path& data) {
    std::error_code code;
    return fs::is_directory(data / "Resources" / "Fonts", code);
}

/// The data path whose fonts the game draws the captions with: the one given, else the
/// repository's assets/ of the build tree; nothing when neither holds the fonts.
std::optional<fs::path> fonts_data_path() {
    for (const fs::path& data : {Core::data_path(), fs::path(app::source_assets_path())}) {
        if (has_fonts(data)) {
            return engine::normal_absolute(data);
        }
    }
    return std::nullopt;
}

/// The caption drawn as the game's `framed-screenshot` draws it: the same fonts, shaping and
/// fitting, so that what passes here is drawn by `images --frame`.
std::string caption_fit(std::string_view caption, std::string_view language, int width,
                        int height) {
    localization words(language);
    caption_band_request request;
    request.caption = caption;
    request.language = words.current_language();
    request.font_path = words.GetFont();
    request.width = width;
    request.height = height;
    if (request.font_path.empty()) {
        return "the language's font does not load";
    }
    std::string error;
    return draw_caption_band(request, error) ? std::string() : error;
}

}  // namespace

bool check_command(const std::vector<std::string>& args, const std::string& flag) {
    const fs::path path = args[0];
    const std::optional<fs::path> fonts = fonts_data_path();
    if (fonts) {
        engine::resources::set_data_path(*fonts);
    }
    Core::PackageCheck::Report report =
        Core::PackageCheck::Check(path, fonts ? Core::PackageCheck::CaptionFit(caption_fit)
                                              : Core::PackageCheck::CaptionFit());
    std::error_code code;
    if (!fonts && fs::is_directory(path, code) &&
        fs::exists(path / Core::StoreCaptions::FILE_NAME, code)) {
        report.warnings.push_back({Core::StoreCaptions::FILE_NAME,
                                   "its captions are not tried in their bands: no data path "
                                   "with the game's fonts (--data-path DIR)"});
    }
    const std::string text =
        flag == "--json" ? Core::PackageCheck::ToJson(report) : Core::PackageCheck::ToText(report);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return report.clean();
}

}  // namespace reskin_tool
