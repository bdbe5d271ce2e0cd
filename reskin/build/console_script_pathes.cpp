#include "reskin/build/console_script_pathes.hpp"

#include <fmt/format.h>

#include "engine/core/log.hpp"
#include "reskin/build/console_config.hpp"
#include "reskin/build/tooling_settings.hpp"
#include "reskin/build/utils.hpp"

namespace Core {
namespace {

std::optional<std::filesystem::path> output_folder(const char* leaf) {
    const std::optional<std::string> name = ConsoleScriptPathes::getReskinName();
    if (!name || name->empty()) {
        return std::nullopt;
    }
    return Utils::ensureFolder(data_path() / ".." / "output" / *name / leaf);
}

}  // namespace

std::string last_path_component(const std::string& path) {
    const std::size_t separator = path.rfind('/');
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::optional<std::string> ConsoleScriptPathes::getReskin() {
    const std::optional<ConsoleConfig::Configuration> config = ConsoleConfig::GetConfiguration();
    if (!config) {
        return std::nullopt;
    }
    if (config->current_reskin.empty()) {
        engine::log_error("Can't give path if no reskin choose first");
        return std::nullopt;
    }
    return config->current_reskin;
}

std::optional<std::string> ConsoleScriptPathes::getReskinName() {
    const std::optional<std::string> reskin = getReskin();
    if (!reskin || reskin->empty()) {
        return std::nullopt;
    }
    return last_path_component(*reskin);
}

std::optional<std::filesystem::path> ConsoleScriptPathes::CpOutputDir() {
    return output_folder("cp_image");
}

std::optional<std::filesystem::path> ConsoleScriptPathes::FeatureImageDir() {
    return output_folder("feature_image");
}

std::optional<std::filesystem::path> ConsoleScriptPathes::SplashScreenDir() {
    return output_folder("splashscreen");
}

std::optional<std::filesystem::path> ConsoleScriptPathes::IconOutputDir() {
    return output_folder("icons");
}

std::optional<std::filesystem::path> ConsoleScriptPathes::ApkDir() {
    return output_folder("apks");
}

std::optional<std::filesystem::path> ConsoleScriptPathes::ReskinIconDir() {
    const std::optional<std::string> reskin = getReskin();
    if (!reskin || reskin->empty()) {
        return std::nullopt;
    }
    return Utils::ensureFolder(std::filesystem::path(*reskin) / "icons");
}

std::optional<std::filesystem::path> ConsoleScriptPathes::ProjIconDir() {
    return Utils::ensureFolder(data_path() / "generated_icons");
}

}  // namespace Core
