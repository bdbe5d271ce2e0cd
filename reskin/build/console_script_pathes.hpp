#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace Core {

/// The output folders of a build, derived from the current reskin; each operation creates its
/// folder (with missing parents) and returns nothing when there is no current reskin.
class ConsoleScriptPathes {
  public:
    /// The current reskin's path as configured, or nothing (with an error line) when none.
    static std::optional<std::string> getReskin();
    /// The last component of the current reskin's path, or nothing.
    static std::optional<std::string> getReskinName();

    static std::optional<std::filesystem::path> CpOutputDir();
    static std::optional<std::filesystem::path> FeatureImageDir();
    static std::optional<std::filesystem::path> SplashScreenDir();
    static std::optional<std::filesystem::path> IconOutputDir();
    static std::optional<std::filesystem::path> ApkDir();
    /// The current reskin folder joined with "icons".
    static std::optional<std::filesystem::path> ReskinIconDir();
    /// The data path joined with "generated_icons"; needs no current reskin.
    static std::optional<std::filesystem::path> ProjIconDir();
};

/// The part of a path behind its last separator (empty when it ends with one).
std::string last_path_component(const std::string& path);

}  // namespace Core
