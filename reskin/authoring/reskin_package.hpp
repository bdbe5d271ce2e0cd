#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "reskin/authoring/export_records.hpp"
#include "reskin/tooling/static_data_generator.hpp"

namespace authoring {

/// Everything a reskin package is made of, as the form gathered it.
struct package_plan {
    std::vector<ExportCopyData> pictures;  // each file `from`, written at `to`
    std::vector<ExportCopyData> folders;   // each folder's pictures `from`, written into `to`
    Core::StaticDataGenerator::StaticPropsJson props;
    std::filesystem::path destination;  // the package file to write
};

/// Copies a file to a path, making its folder first; false with `error` set on failure.
using copy_step = std::function<bool(const std::filesystem::path& from,
                                     const std::filesystem::path& to, std::string& error)>;

/// Writes the package: a zip archive whose root holds "Assets" (each picture at its export
/// path, each card picture in its export folder) and "props.json". It is built in a staging
/// folder made new for this export beside the destination, zipped into a new file beside it
/// and moved into place in one rename; whatever happens, the staging folder and the new file go
/// again, and on a failure the destination keeps what it held. Returns empty text on success,
/// else what went wrong.
std::string write_reskin_package(const package_plan& plan, const copy_step& copy);

/// The name a card picture gets in a package: the file's own name when it is safe in an
/// archive and ends as a picture does; otherwise control characters and backslashes become
/// '_' and the extension of the picture's format (".png", ".jpg") is added.
std::string package_picture_name(const std::string& file_name, bool is_jpeg);

}  // namespace authoring
