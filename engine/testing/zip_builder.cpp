/*
 * Builds an archive through libzip: items are added in order, then closing the archive writes them
 * out. A failure after opening discards the archive and its pending entries.
 */
#include "engine/testing/zip_builder.hpp"

#include <zip.h>

namespace engine::testing {

bool make_zip(const std::filesystem::path& path, const std::vector<zip_item>& items,
              std::string& error) {
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    int open_error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &open_error);
    if (archive == nullptr) {
        error = "can't create " + path.string();
        return false;
    }
    // The message is built first, because zip_discard frees the archive that zip_strerror reads.
    const auto fail = [&](const std::string& why) {
        error = why + ": " + zip_strerror(archive);
        zip_discard(archive);
        return false;
    };
    for (const zip_item& item : items) {
        zip_int64_t index = -1;
        if (!item.name.empty() && item.name.back() == '/') {
            index = zip_dir_add(archive, item.name.c_str(), ZIP_FL_ENC_RAW);
        } else {
            // libzip reads the buffer at close; the items outlive it.
            zip_source_t* source =
                zip_source_buffer(archive, item.content.data(), item.content.size(), 0);
            index = zip_file_add(archive, item.name.c_str(), source, ZIP_FL_ENC_RAW);
            if (index < 0) {
                // A successful add hands the source to the archive; after a failed one it is still
                // ours to free.
                zip_source_free(source);
            }
        }
        if (index < 0) {
            return fail("can't add " + item.name);
        }
        const auto at = static_cast<zip_uint64_t>(index);
        // dos is tested first, so it wins over a mode that is also set.
        if (item.dos) {
            zip_file_set_external_attributes(archive, at, 0, 0, 0);
        } else if (item.mode != 0) {
            // The Unix mode sits in the upper 16 bits: 0100644 is 0x81A4 and is stored as
            // 0x81A40000.
            zip_file_set_external_attributes(archive, at, 0, ZIP_OPSYS_UNIX, item.mode << 16);
        }
    }
    if (zip_close(archive) != 0) {
        return fail("can't write " + path.string());
    }
    return true;
}

}  // namespace engine::testing
