/*
 * Loads and saves the console's configuration as one JSON file, whose place is worked out from the
 * data path on each call. The JSON helpers do the reading and writing, and the two conversion
 * functions at the end map the structure to and from its keys.
 */
#include "reskin/tooling/console_config.hpp"

#include "reskin/tooling/tooling_settings.hpp"
#include "reskin/tooling/utils.hpp"

namespace Core {

std::filesystem::path ConsoleConfig::getConfigurationPath() {
    // For a data path of /game/data this gives /game/data/../Vorn/Reskin/config.json, a folder
    // beside the data rather than inside it.
    return data_path() / ".." / "Vorn" / "Reskin" / "config.json";
}

std::optional<ConsoleConfig::Configuration> ConsoleConfig::GetConfiguration() {
    return Utils::getOrCreateJsonObj<Configuration>(getConfigurationPath());
}

bool ConsoleConfig::SaveConfiguration(const Configuration& config) {
    return Utils::writeJsonObj(config, getConfigurationPath(), engine::json_readable_indent);
}

// The keys must match those in from_json letter for letter: a field added to one needs its line in
// the other to survive a save and a load.
void to_json(engine::ordered_json& json, const ConsoleConfig::Configuration& config) {
    json = engine::ordered_json::object();
    json["current_reskin"] = config.current_reskin;
    json["scenes_for_splash_screen"] = config.scenes_for_splash_screen;
    json["scenes_for_build"] = config.scenes_for_build;
    json["scenes_for_icon"] = config.scenes_for_icon;
    json["scenes_for_feature"] = config.scenes_for_feature;
    json["scenes_for_cp_image"] = config.scenes_for_cp_image;
}

void from_json(const engine::ordered_json& json, ConsoleConfig::Configuration& config) {
    engine::require_json_object(json, "the configuration");
    engine::read_json_field(json, "current_reskin", config.current_reskin);
    engine::read_json_field(json, "scenes_for_splash_screen", config.scenes_for_splash_screen);
    engine::read_json_field(json, "scenes_for_build", config.scenes_for_build);
    engine::read_json_field(json, "scenes_for_icon", config.scenes_for_icon);
    engine::read_json_field(json, "scenes_for_feature", config.scenes_for_feature);
    engine::read_json_field(json, "scenes_for_cp_image", config.scenes_for_cp_image);
}

}  // namespace Core
