/*
 * Keeps the tool configuration as one JSON file outside the data path. No copy is held here, so
 * each read goes to the file and a caller's changes count only once saved.
 */
#include "reskin/build/console_config.hpp"

#include "reskin/build/tooling_settings.hpp"
#include "reskin/build/utils.hpp"

namespace Core {

std::filesystem::path ConsoleConfig::getConfigurationPath() {
    return data_path() / ".." / "Vorn" / "Reskin" / "config.json";
}

result<ConsoleConfig::Configuration> ConsoleConfig::GetConfiguration() {
    const std::filesystem::path path = getConfigurationPath();
    if (auto config = Utils::getOrCreateJsonObj<Configuration>(path)) {
        // Moves the record out of the optional, a local that ends with this block.
        return *std::move(config);
    }
    return fail_with("can't read the configuration " + path.string());
}

result<void> ConsoleConfig::SaveConfiguration(const Configuration& config) {
    const std::filesystem::path path = getConfigurationPath();
    if (!Utils::writeJsonObj(config, path, engine::json_readable_indent)) {
        return fail_with("can't write the configuration " + path.string());
    }
    return {};
}

}  // namespace Core
