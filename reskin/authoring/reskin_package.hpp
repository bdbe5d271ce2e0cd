#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/result.hpp"
#include "reskin/authoring/export_records.hpp"
#include "reskin/build/static_data_generator.hpp"

namespace authoring {

/// Everything a reskin package is made of, as the form gathered it.
struct package_plan {
    std::vector<ExportCopyData> pictures;  // each file `from`, written at `to`
    std::vector<ExportCopyData> folders;   // each folder's pictures `from`, written into `to`
    Core::StaticDataGenerator::StaticPropsJson props;
    std::filesystem::path destination;  // the package file to write
    /// Told of each step as it ends ("copied", once a file; "zipped"; "synced"), for a
    /// progress display; may be empty.
    std::function<void(const char* step)> step_done;
};

/// Copies a file to a path, making its folder first, or says why it could not.
using copy_step =
    std::function<result<void>(const std::filesystem::path& from, const std::filesystem::path& to)>;

/// Writes the package: a zip archive whose root holds "Assets" (each picture at its export
/// path, each card picture in its export folder) and "props.json". Each chosen picture is
/// checked again first, as the widget checked it (a file replaced since stops the export). It
/// is built in a staging folder made new for this export beside the destination (and locked
/// while the export runs), zipped inside it and moved into place in one rename; whatever
/// happens, the staging folder goes again, and on a failure the destination keeps what it
/// held. Staging folders that exports no longer running left in that folder are removed
/// first. Returns what went wrong, if anything did.
result<void> write_reskin_package(const package_plan& plan, const copy_step& copy);

/// Removes the staging folders ".reskin-export-*" in `folder` whose export no longer runs (a
/// running export holds its folder's lock); the others are left alone.
void remove_dead_exports(const std::filesystem::path& folder);

/// The name a card picture gets in a package: the file's own name when it is safe in an
/// archive and ends as a picture does; otherwise control characters, backslashes and bytes
/// that are not UTF-8 become '_', the extension of the picture's format (".png", ".jpg") is
/// added, and the name is shortened (before its extension, on a character boundary) to fit
/// the 255 bytes a file name may have.
std::string package_picture_name(const std::string& file_name, bool is_jpeg);

/// `stem` + `extension` shortened to fit a file name's 255 bytes, cutting the stem on a UTF-8
/// character boundary.
std::string fitted_name(const std::string& stem, const std::string& extension);

}  // namespace authoring
