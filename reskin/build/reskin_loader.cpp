#include "reskin/build/reskin_loader.hpp"

#include <fcntl.h>
#include <sys/file.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "engine/core/log.hpp"
#include "engine/io/file_io.hpp"
#include "reskin/build/console_script_pathes.hpp"
#include "reskin/build/tooling_settings.hpp"
#include "reskin/build/utils.hpp"

namespace Core {
namespace {

/// Waits for the exclusive lock of a build record. The lock is a file of its own, never
/// renamed, so every advance locks the same file however often the record itself is replaced;
/// it is opened for writing because flock over NFS (a mounted builds volume) needs that. A
/// link at its place is refused, never followed.
std::optional<engine::unique_fd> lock_record(const std::filesystem::path& lock_path,
                                             std::string& error) {
    engine::unique_fd fd(
        ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    while (::flock(fd.get(), LOCK_EX) != 0) {
        if (errno != EINTR) {
            error = std::strerror(errno);
            return std::nullopt;
        }
    }
    return fd;
}

/// Removes what advances killed while writing left in the record's folder: the temporaries
/// (".data.json.*.tmp") that a write makes beside the record before renaming it into place.
/// Only under the record's lock, which every writer of the record holds, so none is live.
void sweep_temporaries(const std::filesystem::path& record) {
    const std::string stem = "." + record.filename().string() + ".";
    std::error_code code;
    for (auto it = std::filesystem::directory_iterator(record.parent_path(), code);
         !code && it != std::filesystem::directory_iterator(); it.increment(code)) {
        const std::string name = it->path().filename().string();
        std::error_code kind;
        if (name.starts_with(stem) && name.ends_with(".tmp") && it->is_regular_file(kind) &&
            !it->is_symlink(kind)) {
            std::error_code ignored;
            std::filesystem::remove(it->path(), ignored);
        }
    }
}

}  // namespace

std::filesystem::path ReskinLoader::buildDataPath(const std::filesystem::path& path) {
    const std::filesystem::path folder =
        builds_dir().empty() ? data_path() / ".." / "Vorn" / "Reskin" : builds_dir();
    return folder / "reskins_builds" / last_path_component(path.string()) / "data.json";
}

std::filesystem::path ReskinLoader::buildLockPath(const std::filesystem::path& path) {
    // Beside the reskin's record folder, which then holds the record alone.
    std::filesystem::path lock = buildDataPath(path).parent_path();
    lock += ".lock";
    return lock;
}

result<ReskinLoader::Config> ReskinLoader::Load(const std::filesystem::path& path) {
    const std::filesystem::path keystore_file =
        std::filesystem::absolute(path / KEY_STORE_DATA_FILE);
    const std::optional<KeystoreJson> keystore = Utils::getJsonObj<KeystoreJson>(keystore_file);
    if (!keystore) {
        return fail_with("can't read " + keystore_file.string());
    }
    const std::filesystem::path names_file = std::filesystem::absolute(path / NAMES_DATA_FILE);
    const std::optional<NamesJson> names = Utils::getJsonObj<NamesJson>(names_file);
    if (!names) {
        return fail_with("can't read " + names_file.string());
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
    const result<ReskinBuildData> build = loadBuildData(path, false);
    if (!build) {
        return fail_with(build.error());
    }
    config.version = fmt::format("1.{}", build->last_build_number);
    config.build_id = build->last_build_number;
    return config;
}

result<ReskinLoader::ReskinBuildData> ReskinLoader::loadBuildData(const std::filesystem::path& path,
                                                                  bool update_verion) {
    const std::filesystem::path file = buildDataPath(path);
    const std::filesystem::path folder = file.parent_path();
    if (auto made = Utils::ensureFolder(folder); !made) {
        return fail_with(made.error());
    }
    // Advancing is a read, an add and a write: concurrent builds of the reskin take turns on
    // the record's lock, so no number is handed out twice and no advance is lost. The record
    // is replaced through a synced new file and a rename, so a kill leaves the old or the new.
    std::optional<engine::unique_fd> lock;
    if (update_verion) {
        std::string error;
        const std::filesystem::path lock_path = buildLockPath(path);
        lock = lock_record(lock_path, error);
        if (!lock) {
            std::string line = fmt::format("can't lock {}: {}", lock_path.string(), error);
            engine::log_error(line);
            return fail_with(std::move(line));
        }
        sweep_temporaries(file);
    }
    std::error_code code;
    ReskinBuildData data;
    if (std::filesystem::exists(file, code)) {
        std::optional<ReskinBuildData> read = Utils::getJsonObj<ReskinBuildData>(file);
        if (!read) {
            return fail_with("can't read " + file.string());
        }
        data = *read;
    }
    if (update_verion) {
        if (data.last_build_number == std::numeric_limits<std::int32_t>::max()) {
            std::string line = fmt::format("can't advance the build number past {} in {}",
                                           data.last_build_number, file.string());
            engine::log_error(line);
            return fail_with(std::move(line));
        }
        ++data.last_build_number;
        if (!Utils::writeJsonObj(data, file, -1)) {
            return fail_with("can't write " + file.string());
        }
    }
    return data;
}

void ReskinLoader::UpdateVersion(const std::filesystem::path& path) {
    // A failure is logged where it happens; there is nothing more to say here.
    (void)loadBuildData(path, true);
}

}  // namespace Core
