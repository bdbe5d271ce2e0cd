#pragma once
// The floor for fetch-graphics, shared by the benchmark (run in its process) and
// tooling_bare_extractor (the same as a program of its own). Only libzip and the C library,
// so that the program pays no more to start than such an extractor would.
#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace bench_floor {

/// What a C programmer would write with libzip to put a package's Assets tree into the data
/// path as durably as the tool does, each file on its own: each entry streamed out of the
/// archive into a new file beside its target (no second copy through a staging folder) and
/// its write-back started at once; once all are written, each file fdatasync'd (its data
/// mostly on the disk by then), then each renamed into place and each folder fsync'd once.
/// Every file is on the disk before any name changes, and nothing but its own files is
/// flushed (a syncfs would write out every other process's data on the file system too). It
/// does no checks of the package, its names, the pictures or the props and keeps no way back,
/// so no extractor with the same durability can be faster. False and `error` on failure.
inline bool extract_with_libzip(const std::filesystem::path& package,
                                const std::filesystem::path& data, std::string& error) {
    namespace fs = std::filesystem;
    int code = 0;
    zip_t* archive = zip_open(package.c_str(), ZIP_RDONLY, &code);
    if (archive == nullptr) {
        error = "libzip can't open " + package.string();
        return false;
    }
    const std::string prefix = "Assets/";
    struct staged_file {
        int fd;
        fs::path temporary;
        fs::path target;
    };
    std::vector<staged_file> staged;
    std::vector<char> buffer(1 << 20);
    bool ok = true;
    const zip_int64_t entries = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; ok && i < entries; ++i) {
        const std::string name = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
        if (name.rfind(prefix, 0) != 0 || name.back() == '/') {
            continue;
        }
        const fs::path target = data / name.substr(prefix.size());
        std::error_code made;
        fs::create_directories(target.parent_path(), made);
        const fs::path temporary = target.parent_path() / ("." + target.filename().string());
        const int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        zip_file_t* in = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        if (out < 0 || in == nullptr) {
            error = "libzip can't extract " + name;
            ok = false;
        }
        for (zip_int64_t got; ok && (got = zip_fread(in, buffer.data(), buffer.size())) > 0;) {
            if (::write(out, buffer.data(), static_cast<std::size_t>(got)) != got) {
                error = "can't write " + temporary.string();
                ok = false;
            }
        }
        if (in != nullptr) {
            zip_fclose(in);
        }
        if (out >= 0) {
            ::sync_file_range(out, 0, 0, SYNC_FILE_RANGE_WRITE);
            staged.push_back({out, temporary, target});
        }
    }
    zip_close(archive);
    for (const staged_file& file : staged) {
        if (ok && ::fdatasync(file.fd) != 0) {
            error = "can't sync " + file.temporary.string();
            ok = false;
        }
        ::close(file.fd);
    }
    std::set<fs::path> folders;
    for (const staged_file& file : staged) {
        if (ok && ::rename(file.temporary.c_str(), file.target.c_str()) != 0) {
            error = "can't rename " + file.temporary.string();
            ok = false;
        }
        folders.insert(file.target.parent_path());
    }
    for (const fs::path& folder : folders) {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }
    return ok;
}

}  // namespace bench_floor
