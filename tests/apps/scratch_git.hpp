#pragma once

// A temporary folder for a test, and git run in it without a shell, for the tests of the CI
// scripts that work on repositories.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/testing/program_runner.hpp"

namespace test_git {

namespace fs = std::filesystem;

inline const fs::path source_dir = fs::path(MEMORY_SOURCE_ASSETS).parent_path();

/// A fresh folder under the temporary folder, removed with everything in it at the end.
class scratch_folder {
  public:
    scratch_folder() {
        std::string name = (fs::temp_directory_path() / "ci_scripts_XXXXXX").string();
        if (::mkdtemp(name.data()) == nullptr) {
            ADD_FAILURE() << "can't make a temporary folder";
        }
        _path = name;
        fs::create_directories(_path / "out");
    }
    ~scratch_folder() {
        std::error_code code;
        fs::remove_all(_path, code);
    }
    scratch_folder(const scratch_folder&) = delete;
    scratch_folder& operator=(const scratch_folder&) = delete;

    const fs::path& path() const { return _path; }
    /// Where the programs' output files go.
    fs::path out() const { return _path / "out"; }

  private:
    fs::path _path;
};

/// git with `args` in the repository `repo`, with an identity of its own for commits.
inline test_programs::run_result git(const fs::path& repo, const std::vector<std::string>& args,
                                     const fs::path& out) {
    std::vector<std::string> all = {"-C",          repo.string(), "-c",
                                    "user.name=t", "-c",          "user.email=t@localhost"};
    all.insert(all.end(), args.begin(), args.end());
    return test_programs::run("/usr/bin/git", all, out);
}

/// Writes `text` to `file`, making its folder.
inline void write_file(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

/// A test of the line's job: a fresh root holding reskins/zoo and tmp, removed at the end, and
/// git run in root/repo without a shell.
class job_test : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string name = (fs::temp_directory_path() / "build_reskin_XXXXXX").string();
        ASSERT_NE(::mkdtemp(name.data()), nullptr);
        root = name;
        fs::create_directories(root / "reskins" / "zoo");
        fs::create_directories(root / "tmp");
    }
    void TearDown() override {
        std::error_code code;
        fs::remove_all(root, code);
    }

    test_programs::run_result git(const std::vector<std::string>& args) {
        std::vector<std::string> all = {"-C", (root / "repo").string(), "-c", "user.name=t",
                                        "-c", "user.email=t@localhost"};
        all.insert(all.end(), args.begin(), args.end());
        return test_programs::run("/usr/bin/git", all, root);
    }

    fs::path root;
};

}  // namespace test_git
