#include "reskin/tooling/reskin_loader.hpp"

#include <fmt/format.h>

#include <limits>

#include "engine/core/log.hpp"
#include "reskin/tooling/console_script_pathes.hpp"
#include "reskin/tooling/tooling_settings.hpp"
#include "reskin/tooling/utils.hpp"

namespace Core {

std::filesystem::path ReskinLoader::buildDataPath(const std::filesystem::path& path) {
    return data_path() / ".." / "Vorn" / "Reskin" / "reskins_builds" /
           last_path_component(path.string()) / "data.json";
}

std::optional<ReskinLoader::Config> ReskinLoader::Load(const std::filesystem::path& path) {
    const std::optional<KeystoreJson> keystore =
        Utils::getJsonObj<KeystoreJson>(std::filesystem::absolute(path / KEY_STORE_DATA_FILE));
    if (!keystore) {
        return std::nullopt;
    }
    const std::optional<NamesJson> names =
        Utils::getJsonObj<NamesJson>(std::filesystem::absolute(path / NAMES_DATA_FILE));
    if (!names) {
        return std::nullopt;
    }
    Config config;
    config.keystore_pass = keystore->keystore_pass;
    config.keyalias_pass = keystore->keyalias_pass;
    config.alias_name = keystore->alias_name;
    config.keystore_path = (path / KEY_STORE_FILE).string();
    config.app_name = names->app_name;
    config.company_name = names->company_name;
    config.bundle_id = names->bundle_id;
    std::error_code code;
    if (!std::filesystem::exists(config.keystore_path, code)) {
        engine::log_error("missing key store in path:" + config.keystore_path);
    }
    const std::optional<ReskinBuildData> build = loadBuildData(path, false);
    if (!build) {
        return std::nullopt;
    }
    config.version = fmt::format("1.{}", build->last_build_number);
    config.build_id = build->last_build_number;
    return config;
}

std::optional<ReskinLoader::ReskinBuildData> ReskinLoader::loadBuildData(
    const std::filesystem::path& path, bool update_verion) {
    const std::filesystem::path file = buildDataPath(path);
    const std::filesystem::path folder = file.parent_path();
    if (!Utils::ensureFolder(folder)) {
        return std::nullopt;
    }
    std::error_code code;
    ReskinBuildData data;
    if (std::filesystem::exists(file, code)) {
        std::optional<ReskinBuildData> read = Utils::getJsonObj<ReskinBuildData>(file);
        if (!read) {
            return std::nullopt;
        }
        data = *read;
    }
    if (update_verion) {
        if (data.last_build_number == std::numeric_limits<std::int32_t>::max()) {
            engine::log_error(fmt::format("can't advance the build number past {} in {}",
                                          data.last_build_number, file.string()));
            return std::nullopt;
        }
        ++data.last_build_number;
        if (!Utils::writeJsonObj(data, file, -1)) {
            return std::nullopt;
        }
    }
    return data;
}

void ReskinLoader::UpdateVersion(const std::filesystem::path& path) {
    loadBuildData(path, true);
}

void to_json(engine::ordered_json& json, const ReskinLoader::NamesJson& names) {
    json = engine::ordered_json::object();
    json["app_name"] = names.app_name;
    json["company_name"] = names.company_name;
    json["bundle_id"] = names.bundle_id;
}

void from_json(const engine::ordered_json& json, ReskinLoader::NamesJson& names) {
    engine::require_json_object(json, "the names record");
    engine::read_json_field(json, "app_name", names.app_name);
    engine::read_json_field(json, "company_name", names.company_name);
    engine::read_json_field(json, "bundle_id", names.bundle_id);
}

void to_json(engine::ordered_json& json, const ReskinLoader::KeystoreJson& keystore) {
    json = engine::ordered_json::object();
    json["keystore_pass"] = keystore.keystore_pass;
    json["keyalias_pass"] = keystore.keyalias_pass;
    json["alias_name"] = keystore.alias_name;
}

void from_json(const engine::ordered_json& json, ReskinLoader::KeystoreJson& keystore) {
    engine::require_json_object(json, "the key store data");
    engine::read_json_field(json, "keystore_pass", keystore.keystore_pass);
    engine::read_json_field(json, "keyalias_pass", keystore.keyalias_pass);
    engine::read_json_field(json, "alias_name", keystore.alias_name);
}

void to_json(engine::ordered_json& json, const ReskinLoader::ReskinBuildData& data) {
    json = engine::ordered_json::object();
    json["last_build_number"] = data.last_build_number;
}

void from_json(const engine::ordered_json& json, ReskinLoader::ReskinBuildData& data) {
    engine::require_json_object(json, "the build data");
    engine::read_json_field(json, "last_build_number", data.last_build_number);
}

void to_json(engine::ordered_json& json, const ReskinLoader::Config& config) {
    json = engine::ordered_json::object();
    json["app_name"] = config.app_name;
    json["company_name"] = config.company_name;
    json["bundle_id"] = config.bundle_id;
    json["keystore_path"] = config.keystore_path;
    json["alias_name"] = config.alias_name;
    json["keystore_pass"] = config.keystore_pass;
    json["keyalias_pass"] = config.keyalias_pass;
    json["version"] = config.version;
    json["build_id"] = config.build_id;
}

void from_json(const engine::ordered_json& json, ReskinLoader::Config& config) {
    engine::require_json_object(json, "the build configuration");
    engine::read_json_field(json, "app_name", config.app_name);
    engine::read_json_field(json, "company_name", config.company_name);
    engine::read_json_field(json, "bundle_id", config.bundle_id);
    engine::read_json_field(json, "keystore_path", config.keystore_path);
    engine::read_json_field(json, "alias_name", config.alias_name);
    engine::read_json_field(json, "keystore_pass", config.keystore_pass);
    engine::read_json_field(json, "keyalias_pass", config.keyalias_pass);
    engine::read_json_field(json, "version", config.version);
    engine::read_json_field(json, "build_id", config.build_id);
}

}  // namespace Core
