#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/formats/picture.hpp"
#include "engine/io/child_process.hpp"
#include "engine/io/file_io.hpp"
#include "engine/testing/temp_folder.hpp"
#include "engine/testing/zip_builder.hpp"
#include "reskin/build/tooling_settings.hpp"

namespace tooling_testing {

namespace fs = std::filesystem;

// A file that can't be opened gives an empty string, the same as an empty file; check for
// existence separately where that matters.
inline std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline void write_text(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

inline std::string as_text(const std::vector<unsigned char>& bytes) {
    return {bytes.begin(), bytes.end()};
}

/// A PNG of the given size with a pattern seeded by `seed`, so pictures differ.
inline std::string png_text(int width, int height, int seed = 0) {
    engine::picture pic{width, height, {}};
    for (int i = 0; i < width * height; ++i) {
        // The casts wrap at 256, so large pictures stay valid: pixel 40 with seed 1 has red 281 -
        // 256 = 25 and green 13. Alpha is 255 throughout.
        pic.rgba.insert(pic.rgba.end(), {static_cast<unsigned char>(i * 7 + seed),
                                         static_cast<unsigned char>(seed * 13),
                                         static_cast<unsigned char>(i / (width + 1)), 255});
    }
    std::vector<unsigned char> bytes;
    std::string error;
    // EXPECT, because an ASSERT can't be used in a function that returns a value; after a failure
    // the caller still gets whatever bytes there are.
    EXPECT_TRUE(engine::encode_png(pic, bytes, error)) << error;
    return as_text(bytes);
}

inline std::string jpeg_text(int width, int height) {
    engine::picture pic{width, height, std::vector<unsigned char>(width * height * 4, 128)};
    std::vector<unsigned char> bytes;
    std::string error;
    EXPECT_TRUE(engine::encode_jpeg(pic, 85, bytes, error)) << error;
    return as_text(bytes);
}

using engine::testing::zip_item;

/// Turns the first byte of every "~NUL~" in an archive's bytes into a NUL byte: entry names
/// holding one, which libzip cannot write itself (names are stored byte for byte in the local
/// and central headers, with no checksum over them). Reading such a name, libzip gives the NUL
/// as a space, or a C string of it ends there: either way not the name that is stored.
inline void put_nul_bytes_in_names(const fs::path& archive) {
    std::string bytes = read_text(archive);
    for (std::size_t at = bytes.find("~NUL~"); at != std::string::npos;
         at = bytes.find("~NUL~", at + 1)) {
        bytes[at] = '\0';
    }
    write_text(archive, bytes);
}

/// Writes a test archive (see engine::testing::make_zip), failing the test when it cannot.
inline void make_zip(const fs::path& path, const std::vector<zip_item>& items) {
    std::string error;
    // A failed ASSERT leaves only this helper; the calling test is marked as failed but runs on.
    ASSERT_TRUE(engine::testing::make_zip(path, items, error)) << error;
}

/// Every file below `folder` with its content, for before-and-after comparisons.
inline std::map<std::string, std::string> snapshot(const fs::path& folder) {
    std::map<std::string, std::string> files;
    // A missing folder counts as empty, so a snapshot can be taken before a tool creates it.
    if (!fs::exists(folder)) {
        return files;
    }
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        // Folders are entered too, so an empty folder that appears or vanishes changes the map.
        files[name] = entry.is_regular_file() ? read_text(entry.path()) : std::string("<dir>");
    }
    return files;
}

struct process_result {
    // -1 lies outside the exit codes 0 to 255: the program did not start, or it did not exit
    // normally.
    int status = -1;
    std::string out;
    std::string err;
};

/// A program started without a shell, its standard output and error caught in files.
class running_process {
  public:
    running_process(engine::running_program process, fs::path out, fs::path err)
        : _process(std::move(process)), _out(std::move(out)), _err(std::move(err)) {}

    /// Waits for the program to end.
    process_result wait() {
        process_result result;
        if (!_process.started()) {
            return result;
        }
        result.status = _process.wait();
        result.out = read_text(_out);
        result.err = read_text(_err);
        return result;
    }

  private:
    engine::running_program _process;
    fs::path _out;
    fs::path _err;
};

/// Starts a program without a shell, standard output and error caught in files of `scratch`;
/// `set_env` holds "NAME=value" entries for its environment.
inline running_process start_process(const std::vector<std::string>& argv, const fs::path& scratch,
                                     const fs::path& working_folder = {},
                                     const std::vector<std::string>& set_env = {}) {
    fs::create_directories(scratch);
    engine::program_launch launch;
    launch.program = argv.at(0);
    launch.argv = argv;
    launch.working_folder = working_folder;
    launch.set_env = set_env;
    launch.stdout_file = scratch / "stdout.txt";
    launch.stderr_file = scratch / "stderr.txt";
    launch.search_path = true;
    std::string error;
    engine::running_program process = engine::running_program::start(launch, error);
    if (!process.started()) {
        ADD_FAILURE() << "can't start " << argv[0] << ": " << error;
    }
    return running_process(std::move(process), launch.stdout_file, launch.stderr_file);
}

/// Runs a program without a shell, standard output and error caught in files of `scratch`.
inline process_result run_process(const std::vector<std::string>& argv, const fs::path& scratch,
                                  const fs::path& working_folder = {},
                                  const std::vector<std::string>& set_env = {}) {
    return start_process(argv, scratch, working_folder, set_env).wait();
}

/// A temporary project: `project`/assets is the data path; reskin folders go beside it.
class tooling_test : public ::testing::Test {
  protected:
    void SetUp() override {
        folder.emplace("reskin_tooling");
        root = folder->path();
        project = root / "project";
        data = project / "assets";
        fs::create_directories(data);
        Core::set_data_path(data);
        engine::set_log_to_stderr(false);
    }

    void TearDown() override {
        engine::set_log_to_stderr(true);
        Core::set_data_path(".");
        // 2 GiB here and 512 MiB below, for tests that set other limits. The ULL suffix matters: 2
        // << 30 does not fit in a 32-bit int.
        Core::set_package_size_limit(2ULL << 30);
        Core::set_decode_memory_budget(512ULL << 20);
        folder.reset();
    }

    /// A reskin folder with its names, key store data and key store.
    fs::path make_reskin(const std::string& name, bool with_keystore = true) {
        const fs::path reskin = root / "reskins" / name;
        write_text(
            reskin / "app_names.js",
            R"({"app_name": "Memory Zoo", "company_name": "Vorn", "bundle_id": "com.vorn.zoo"})");
        write_text(
            reskin / "key_stroe_data.js",
            R"({"keystore_pass": "store-secret-1", "keyalias_pass": "alias-secret-2", "alias_name": "zoo"})");
        // Without the store, the key data still describes one, which gives a test the case of a
        // missing keystore file.
        if (with_keystore) {
            write_text(reskin / "user.keystore", "keystore bytes");
        }
        return reskin;
    }

    std::vector<std::string> errors() const { return log.errors(); }

    std::optional<engine::testing::temp_folder> folder;
    fs::path root;
    fs::path project;
    fs::path data;
    engine::log_capture log;
};

}  // namespace tooling_testing
