/*
 * Turns a reskin folder into the settings of one build and keeps a running build number for it.
 * Load merges two JSON records from the folder with the number loadBuildData reads from a separate
 * data.json, found through buildDataPath. Load leaves that number as it is; UpdateVersion advances
 * it through the same loadBuildData, so a build that needs a new number calls it before Load.
 */
#include "reskin/tooling/reskin_loader.hpp"

#include <fmt/format.h>

#include <limits>

#include "engine/core/log.hpp"
#include "engine/platform/file_io.hpp"
#include "reskin/tooling/console_script_pathes.hpp"
#include "reskin/tooling/tooling_settings.hpp"
#include "reskin/tooling/utils.hpp"

namespace Core {

// Only the last component of the path counts, so skins/zoo and other/zoo share one build number.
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
    // A missing key store file is logged but does not stop the load, unlike a missing JSON record.
    if (!std::filesystem::exists(config.keystore_path, code)) {
        engine::log_error("missing key store in path:" + config.keystore_path);
    }
    const std::optional<ReskinBuildData> build = loadBuildData(path, false);
    if (!build) {
        return std::nullopt;
    }
    // Build number 7 gives version 1.7 and id 7; with no data.json yet they are 1.0 and 0.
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
    // Advancing is a read, an add and a write: concurrent builds of the reskin take turns on
    // the folder's lock, so no number is handed out twice and no advance is lost.
    std::optional<engine::file_lock> lock;
    if (update_verion) {
        std::string error;
        lock = engine::file_lock::acquire(folder, error);
        if (!lock) {
            engine::log_error(fmt::format("can't lock {}: {}", folder.string(), error));
            return std::nullopt;
        }
    }
    std::error_code code;
    ReskinBuildData data;
    // No file means number 0, but a file that can't be parsed ends the call, so the count doesn't
    // restart over it.
    if (std::filesystem::exists(file, code)) {
        std::optional<ReskinBuildData> read = Utils::getJsonObj<ReskinBuildData>(file);
        if (!read) {
            return std::nullopt;
        }
        data = *read;
    }
    if (update_verion) {
        // Adding one to 2147483647 would overflow a signed integer, which is undefined in C++.
        if (data.last_build_number == std::numeric_limits<std::int32_t>::max()) {
            engine::log_error(fmt::format("can't advance the build number past {} in {}",
                                          data.last_build_number, file.string()));
            return std::nullopt;
        }
        ++data.last_build_number;
        // The new number is returned only once stored: a first advance writes 1 and returns 1.
        if (!Utils::writeJsonObj(data, file, -1)) {
            return std::nullopt;
        }
    }
    return data;
}

void ReskinLoader::UpdateVersion(const std::filesystem::path& path) {
    loadBuildData(path, true);
}

}  // namespace Core
