#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/platform/json_record.hpp"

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
    };

    /// The signing data; its passwords are never logged or written anywhere by the loader.
    struct KeystoreJson {
        std::string keystore_pass;
        std::string keyalias_pass;
        std::string alias_name;
    };

    struct ReskinBuildData {
        std::int32_t last_build_number = 0;  // 0 before the first build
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
    };

    /// The build configuration of the reskin folder at `path`, or nothing; the build number
    /// is left alone.
    static std::optional<Config> Load(const std::filesystem::path& path);
    /// The reskin's build data, advanced by one and stored first when `update_verion` is true.
    static std::optional<ReskinBuildData> loadBuildData(const std::filesystem::path& path,
                                                        bool update_verion);
    /// Advances and stores the reskin's build number.
    static void UpdateVersion(const std::filesystem::path& path);
    /// The file holding the reskin's build number.
    static std::filesystem::path buildDataPath(const std::filesystem::path& path);
};

void to_json(engine::ordered_json& json, const ReskinLoader::NamesJson& names);
void from_json(const engine::ordered_json& json, ReskinLoader::NamesJson& names);
void to_json(engine::ordered_json& json, const ReskinLoader::KeystoreJson& keystore);
void from_json(const engine::ordered_json& json, ReskinLoader::KeystoreJson& keystore);
void to_json(engine::ordered_json& json, const ReskinLoader::ReskinBuildData& data);
void from_json(const engine::ordered_json& json, ReskinLoader::ReskinBuildData& data);
void to_json(engine::ordered_json& json, const ReskinLoader::Config& config);
void from_json(const engine::ordered_json& json, ReskinLoader::Config& config);

}  // namespace Core
