#include <filesystem>
#include <memory>
#include <string>

#include "engine/io/file_io.hpp"
#include "engine/testing/temp_folder.hpp"
#include "fuzz_targets.hpp"
#include "reskin/intake/package_check.hpp"

namespace fuzz {

namespace fs = std::filesystem;

int package_check(const std::uint8_t* data, std::size_t size) {
    // One folder for the whole run: the check reads packages from files.
    static const auto scratch = std::make_unique<engine::testing::temp_folder>("check_fuzz");
    std::string error;
    for (const char* name : {"input.reskin", "input.icon"}) {
        const fs::path package = *scratch / name;
        if (!engine::write_file_bytes(package, std::span(data, size), error)) {
            return 0;
        }
        Core::PackageCheck::NulNamedEntry(package);
        const Core::PackageCheck::Report report = Core::PackageCheck::Check(package);
        // Both reports are built from whatever the findings hold.
        if (Core::PackageCheck::ToText(report).empty() ||
            Core::PackageCheck::ToJson(report).empty()) {
            __builtin_trap();
        }
    }
    return 0;
}

}  // namespace fuzz
