#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/result.hpp"
#include "reskin/build/tooling_json.hpp"

namespace Core {

/// The tool configuration file: which reskin is current, and the build console's scene lists.
class ConsoleConfig {
  public:
    /// The configuration record; a fresh one has no current reskin and empty lists.
    struct Configuration {
        std::string current_reskin;
        std::vector<std::string> scenes_for_splash_screen;
        std::vector<std::string> scenes_for_build;
        std::vector<std::string> scenes_for_icon;
        std::vector<std::string> scenes_for_feature;
        std::vector<std::string> scenes_for_cp_image;

        static constexpr auto json_fields() {
            return engine::json_record_fields(
                "the configuration",
                engine::json_field{"current_reskin", &Configuration::current_reskin},
                engine::json_field{"scenes_for_splash_screen",
                                   &Configuration::scenes_for_splash_screen},
                engine::json_field{"scenes_for_build", &Configuration::scenes_for_build},
                engine::json_field{"scenes_for_icon", &Configuration::scenes_for_icon},
                engine::json_field{"scenes_for_feature", &Configuration::scenes_for_feature},
                engine::json_field{"scenes_for_cp_image", &Configuration::scenes_for_cp_image});
        }
    };

    /// The join of the data path, "..", "Vorn", "Reskin" and "config.json".
    static std::filesystem::path getConfigurationPath();
    /// The record read anew from the file, which is created with a fresh record when missing.
    /// A file that cannot be read or parsed is logged by the reader.
    static result<Configuration> GetConfiguration();
    /// Writes the record to the file in the readable layout, replacing it; a failure is logged.
    static result<void> SaveConfiguration(const Configuration& config);
};

}  // namespace Core
