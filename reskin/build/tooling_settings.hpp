#pragma once

#include <cstdint>
#include <filesystem>

namespace Core {

/// The data path the tooling works on: the project's asset folder. "." until set.
const std::filesystem::path& data_path();
void set_data_path(std::filesystem::path path);

/// The folder that holds `reskins_builds/NAME/data.json`: empty until set, which means the
/// default beside the tool configuration (DATA/../Vorn/Reskin). A CI system points it at a
/// cache or a volume so that build numbers outlive a workspace.
const std::filesystem::path& builds_dir();
void set_builds_dir(std::filesystem::path path);
/// The environment variable that sets the builds folder when no option does.
inline constexpr const char* BUILDS_DIR_VARIABLE = "RESKIN_BUILDS_DIR";

/// The most bytes a graphics package may expand to (2 GiB unless set).
std::uint64_t package_size_limit();
void set_package_size_limit(std::uint64_t bytes);

/// The memory that pictures checked at once by the list fetcher may take, their files and
/// decoded pixels together, in bytes (512 MiB unless set); one picture always goes.
std::uint64_t decode_memory_budget();
void set_decode_memory_budget(std::uint64_t bytes);

}  // namespace Core
