/*
 * Derives a build's folders from the configured reskin path. The output folders go by the last
 * component of that path, while the reskin's own icon folder takes the path whole. The
 * configuration is read again on each request, so a newly chosen reskin takes effect at the next
 * call, and an error from an earlier step is passed up with its text unchanged.
 */
#include "reskin/build/console_script_pathes.hpp"

#include <fmt/format.h>

#include "engine/core/log.hpp"
#include "reskin/build/console_config.hpp"
#include "reskin/build/tooling_settings.hpp"
#include "reskin/build/utils.hpp"

namespace Core {
namespace {

result<std::filesystem::path> output_folder(const char* leaf) {
    const result<std::string> name = ConsoleScriptPathes::getReskinName();
    if (!name) {
        return fail_with(name.error());
    }
    // A path that ends in a slash, such as "skins/blue/", gives an empty name; joining that would
    // put `leaf` directly under "output", with no folder of the reskin's own.
    if (name->empty()) {
        return fail_with("the current reskin's path names no folder");
    }
    return Utils::ensureFolder(data_path() / ".." / "output" / *name / leaf);
}

}  // namespace

std::string last_path_component(const std::string& path) {
    const std::size_t separator = path.rfind('/');
    // With the slash last, separator + 1 equals the size, which substr accepts and answers with an
    // empty string.
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

result<std::string> ConsoleScriptPathes::getReskin() {
    const result<ConsoleConfig::Configuration> config = ConsoleConfig::GetConfiguration();
    if (!config) {
        return fail_with(config.error());
    }
    // A freshly created configuration ends here. Reading it succeeded, so this is where the line
    // has to be logged.
    if (config->current_reskin.empty()) {
        const std::string line = "Can't give path if no reskin choose first";
        engine::log_error(line);
        return fail_with(line);
    }
    return config->current_reskin;
}

result<std::string> ConsoleScriptPathes::getReskinName() {
    const result<std::string> reskin = getReskin();
    if (!reskin) {
        return fail_with(reskin.error());
    }
    return last_path_component(*reskin);
}

result<std::filesystem::path> ConsoleScriptPathes::CpOutputDir() {
    return output_folder("cp_image");
}

result<std::filesystem::path> ConsoleScriptPathes::FeatureImageDir() {
    return output_folder("feature_image");
}

result<std::filesystem::path> ConsoleScriptPathes::SplashScreenDir() {
    return output_folder("splashscreen");
}

result<std::filesystem::path> ConsoleScriptPathes::IconOutputDir() {
    return output_folder("icons");
}

result<std::filesystem::path> ConsoleScriptPathes::ApkDir() {
    return output_folder("apks");
}

result<std::filesystem::path> ConsoleScriptPathes::ReskinIconDir() {
    const result<std::string> reskin = getReskin();
    if (!reskin) {
        return fail_with(reskin.error());
    }
    return Utils::ensureFolder(std::filesystem::path(*reskin) / "icons");
}

result<std::filesystem::path> ConsoleScriptPathes::ProjIconDir() {
    return Utils::ensureFolder(data_path() / "generated_icons");
}

}  // namespace Core
