#pragma once

#include <filesystem>
#include <string>

#include "engine/core/result.hpp"

namespace Core {

/// The output folders of a build, derived from the current reskin; each operation creates its
/// folder (with missing parents) and fails when there is no current reskin. What went wrong is
/// logged where it happens; the error repeats it for the caller.
class ConsoleScriptPathes {
  public:
    /// The current reskin's path as configured; an error line when there is none.
    static result<std::string> getReskin();
    /// The last component of the current reskin's path.
    static result<std::string> getReskinName();

    static result<std::filesystem::path> CpOutputDir();
    static result<std::filesystem::path> FeatureImageDir();
    static result<std::filesystem::path> SplashScreenDir();
    static result<std::filesystem::path> IconOutputDir();
    static result<std::filesystem::path> ApkDir();
    /// The current reskin folder joined with "icons".
    static result<std::filesystem::path> ReskinIconDir();
    /// The data path joined with "generated_icons"; needs no current reskin.
    static result<std::filesystem::path> ProjIconDir();
};

/// The part of a path behind its last separator (empty when it ends with one).
std::string last_path_component(const std::string& path);

}  // namespace Core
