#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/platform/file_io.hpp"
#include "engine/platform/picture.hpp"
#include "reskin/tooling/tooling_settings.hpp"

extern char** environ;

namespace tooling_testing {

namespace fs = std::filesystem;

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
        pic.rgba.insert(pic.rgba.end(), {static_cast<unsigned char>(i * 7 + seed),
                                         static_cast<unsigned char>(seed * 13),
                                         static_cast<unsigned char>(i / (width + 1)), 255});
    }
    std::vector<unsigned char> bytes;
    std::string error;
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

/// An entry of a test archive; mode 0 leaves libzip's default, S_IFLNK makes a link.
struct zip_item {
    std::string name;
    std::string content;
    unsigned mode = 0;
};

/// Writes a zip archive with libzip itself, so tests can make what no honest tool would.
inline void make_zip(const fs::path& path, const std::vector<zip_item>& items) {
    fs::create_directories(path.parent_path());
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    for (const zip_item& item : items) {
        zip_int64_t index = -1;
        if (!item.name.empty() && item.name.back() == '/') {
            index = zip_dir_add(archive, item.name.c_str(), ZIP_FL_ENC_RAW);
        } else {
            zip_source_t* source =
                zip_source_buffer(archive, item.content.data(), item.content.size(), 0);
            index = zip_file_add(archive, item.name.c_str(), source, ZIP_FL_ENC_RAW);
        }
        ASSERT_GE(index, 0) << item.name << ": " << zip_strerror(archive);
        if (item.mode != 0) {
            zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0,
                                             ZIP_OPSYS_UNIX, item.mode << 16);
        }
    }
    ASSERT_EQ(zip_close(archive), 0) << zip_strerror(archive);
}

/// Every file below `folder` with its content, for before-and-after comparisons.
inline std::map<std::string, std::string> snapshot(const fs::path& folder) {
    std::map<std::string, std::string> files;
    if (!fs::exists(folder)) {
        return files;
    }
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        files[name] = entry.is_regular_file() ? read_text(entry.path()) : std::string("<dir>");
    }
    return files;
}

struct process_result {
    int status = -1;
    std::string out;
    std::string err;
};

/// Runs a program without a shell, standard output and error caught in files of `scratch`.
inline process_result run_process(const std::vector<std::string>& argv, const fs::path& scratch,
                                  const fs::path& working_folder = {}) {
    fs::create_directories(scratch);
    const fs::path out = scratch / "stdout.txt";
    const fs::path err = scratch / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!working_folder.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, working_folder.c_str());
    }
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = 0;
    process_result result;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "can't start " << argv[0];
        return result;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = read_text(out);
    result.err = read_text(err);
    return result;
}

/// A temporary project: `project`/assets is the data path; reskin folders go beside it.
class tooling_test : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "reskin_tooling_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        project = root / "project";
        data = project / "assets";
        fs::create_directories(data);
        Core::set_data_path(data);
        engine::set_log_to_stderr(false);
    }

    void TearDown() override {
        engine::set_log_to_stderr(true);
        Core::set_data_path(".");
        Core::set_package_size_limit(2ULL << 30);
        std::string ignored;
        engine::remove_tree(root, ignored);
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
        if (with_keystore) {
            write_text(reskin / "user.keystore", "keystore bytes");
        }
        return reskin;
    }

    std::vector<std::string> errors() const { return log.errors(); }

    fs::path root;
    fs::path project;
    fs::path data;
    engine::log_capture log;
};

}  // namespace tooling_testing
