#include "reskin/build/console_config.hpp"

#include "reskin/build/tooling_settings.hpp"
#include "reskin/build/utils.hpp"

namespace Core {

std::filesystem::path ConsoleConfig::getConfigurationPath() {
    return data_path() / ".." / "Vorn" / "Reskin" / "config.json";
}

std::optional<ConsoleConfig::Configuration> ConsoleConfig::GetConfiguration() {
    return Utils::getOrCreateJsonObj<Configuration>(getConfigurationPath());
}

bool ConsoleConfig::SaveConfiguration(const Configuration& config) {
    return Utils::writeJsonObj(config, getConfigurationPath(), engine::json_readable_indent);
}

}  // namespace Core
