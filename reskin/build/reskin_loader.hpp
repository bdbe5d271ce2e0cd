#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/core/result.hpp"
#include "reskin/build/tooling_json.hpp"

namespace Core {

/// Reads a reskin folder's app names and signing data into a build configuration, and keeps
/// the reskin's running build number beside the tool configuration.
class ReskinLoader {
  public:
    static constexpr const char* NAMES_DATA_FILE = "app_names.js";
    static constexpr const char* KEY_STORE_DATA_FILE = "key_stroe_data.js";
    static constexpr const char* KEY_STORE_FILE = "user.keystore";

    struct NamesJson {
        std::string app_name;
        std::string company_name;
        std::string bundle_id;

        static constexpr auto json_fields() {
            return engine::json_record_fields(
                "the names record", engine::json_field{"app_name", &NamesJson::app_name},
                engine::json_field{"company_name", &NamesJson::company_name},
                engine::json_field{"bundle_id", &NamesJson::bundle_id});
        }
    };

    /// The signing data; its passwords are never logged or written anywhere by the loader.
    struct KeystoreJson {
        std::string keystore_pass;
        std::string keyalias_pass;
        std::string alias_name;

        static constexpr auto json_fields() {
            return engine::json_record_fields(
                "the key store data",
                engine::json_field{"keystore_pass", &KeystoreJson::keystore_pass},
                engine::json_field{"keyalias_pass", &KeystoreJson::keyalias_pass},
                engine::json_field{"alias_name", &KeystoreJson::alias_name});
        }
    };

    struct ReskinBuildData {
        std::int32_t last_build_number = 0;  // 0 before the first build

        static constexpr auto json_fields() {
            return engine::json_record_fields(
                "the build data",
                engine::json_field{"last_build_number", &ReskinBuildData::last_build_number});
        }
    };

    /// What a build of the reskin needs.
    struct Config {
        std::string app_name;
        std::string company_name;
        std::string bundle_id;
        std::string keystore_path;  // the reskin path joined with KEY_STORE_FILE, as joined
        std::string alias_name;
        std::string keystore_pass;
        std::string keyalias_pass;
        std::string version;        // "1." and the build number
        std::int32_t build_id = 0;  // the build number

        static constexpr auto json_fields() {
            return engine::json_record_fields(
                "the build configuration", engine::json_field{"app_name", &Config::app_name},
                engine::json_field{"company_name", &Config::company_name},
                engine::json_field{"bundle_id", &Config::bundle_id},
                engine::json_field{"keystore_path", &Config::keystore_path},
                engine::json_field{"alias_name", &Config::alias_name},
                engine::json_field{"keystore_pass", &Config::keystore_pass},
                engine::json_field{"keyalias_pass", &Config::keyalias_pass},
                engine::json_field{"version", &Config::version},
                engine::json_field{"build_id", &Config::build_id});
        }
    };

    /// The build configuration of the reskin folder at `path`; the build number is left
    /// alone. What fails is logged where it happens; the error repeats it for the caller.
    static result<Config> Load(const std::filesystem::path& path);
    /// The reskin's build data, advanced by one and stored first when `update_verion` is true;
    /// concurrent advances of one reskin take turns, and the file is replaced whole. A failure
    /// is logged, as `Load`'s are.
    static result<ReskinBuildData> loadBuildData(const std::filesystem::path& path,
                                                 bool update_verion);
    /// Advances and stores the reskin's build number.
    static void UpdateVersion(const std::filesystem::path& path);
    /// The file holding the reskin's build number: `reskins_builds/NAME/data.json` in the
    /// builds folder (see `builds_dir`), DATA/../Vorn/Reskin unless set.
    static std::filesystem::path buildDataPath(const std::filesystem::path& path);
    /// The lock file that advances of the reskin's build number take turns on: the record's
    /// folder with ".lock" added (`reskins_builds/NAME.lock`).
    static std::filesystem::path buildLockPath(const std::filesystem::path& path);
};

}  // namespace Core
