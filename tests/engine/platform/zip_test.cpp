/*
 * Tests writing zip archives and extracting them into a folder, with most of the cases about
 * archives that must be refused. The fixture gives each test its own temporary root, and
 * extraction goes to a folder inside it, so a file that escapes upwards lands where the test can
 * see it. Ordinary archives for the round trip come from the engine's writer; hostile or odd ones
 * are built directly with libzip by make_archive. A refusal is checked twice: by the result and
 * its error text, and by looking at what is on disk.
 */
#include "engine/platform/zip_archive.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <zip.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/platform/file_io.hpp"

namespace {

namespace fs = std::filesystem;

/// A fresh temporary folder with an "out" folder to extract into.
class zip_folder : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so it needs a writable string, which
        // afterwards holds the real folder name.
        std::string pattern = (fs::temp_directory_path() / "zip_test_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        out = root / "out";
        fs::create_directory(out);
    }
    void TearDown() override {
        std::string ignored;
        engine::remove_tree(root, ignored);
    }

    // Lists files and folders at every depth, relative to the folder, which itself is not
    // included. An empty result therefore means that not even a subfolder was left behind.
    std::vector<fs::path> everything_in(const fs::path& folder) const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            found.push_back(fs::relative(entry.path(), folder));
        }
        // Directory iteration has no fixed order; sorting makes the list comparable.
        std::sort(found.begin(), found.end());
        return found;
    }

    fs::path root;
    fs::path out;
};

/// An entry of a test archive: its name, content and optional Unix mode.
struct raw_entry {
    std::string name;
    std::string content;
    unsigned mode = 0;  // 0: the default libzip gives
    bool dos = false;   // made on Windows: no Unix mode at all
};

/// Writes an archive with libzip itself, so the tests can make what our writer never would.
void make_archive(const fs::path& path, const std::vector<raw_entry>& entries) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    for (const raw_entry& entry : entries) {
        zip_int64_t index = -1;
        if (!entry.name.empty() && entry.name.back() == '/') {
            index = zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_RAW);
        } else {
            // libzip does not copy this buffer and reads it in zip_close, so the entries must stay
            // alive and unchanged until then. The final 0 tells it not to free the buffer.
            zip_source_t* source =
                zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
            index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_RAW);
        }
        ASSERT_GE(index, 0) << entry.name << ": " << zip_strerror(archive);
        if (entry.dos) {
            zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, 0, 0);
        } else if (entry.mode != 0) {
            // Zip keeps the Unix mode in the upper 16 bits of the external attributes. A symbolic
            // link with 0777 is octal 120777, or 0xA1FF, and is stored as 0xA1FF0000.
            zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0,
                                             ZIP_OPSYS_UNIX, entry.mode << 16);
        }
    }
    ASSERT_EQ(zip_close(archive), 0);
}

// A file that cannot be opened reads as an empty string, so a comparison with expected text fails
// instead of throwing.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

TEST_F(zip_folder, the_writer_and_the_extractor_round_trip_files_and_folders) {
    engine::zip_writer writer;
    std::string error;
    ASSERT_TRUE(writer.open(root / "a.zip", error)) << error;
    const std::string text = "hello\n";
    const std::vector<unsigned char> bytes(200000, 0x5A);
    // The temporary stream closes at the end of this statement, so the content is on disk before
    // add_file names it.
    std::ofstream(root / "on_disk.bin", std::ios::binary) << "from a file";
    ASSERT_TRUE(writer.add_folder("Assets", error)) << error;
    ASSERT_TRUE(writer.add_bytes(
        "Assets/a.txt", std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size()),
        error));
    // "Assets/deep" is never added as a folder, so the extractor has to create the missing parent
    // itself.
    ASSERT_TRUE(writer.add_bytes("Assets/deep/b.bin", bytes, error));
    ASSERT_TRUE(writer.add_file("c.bin", root / "on_disk.bin", error)) << error;
    ASSERT_TRUE(writer.close(error)) << error;

    std::uint64_t last_done = 0;
    engine::zip_extract_options options;
    options.progress = [&](std::uint64_t done, std::uint64_t total) {
        EXPECT_GE(done, last_done);
        EXPECT_LE(done, total);
        last_done = done;
    };
    const auto result = engine::extract_zip(root / "a.zip", out, options);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(read_text(out / "Assets" / "a.txt"), text);
    // 0x5A is the letter Z, so the bytes written above read back as this string.
    EXPECT_EQ(read_text(out / "Assets" / "deep" / "b.bin"), std::string(200000, 'Z'));
    EXPECT_EQ(read_text(out / "c.bin"), "from a file");
    // Three files; the added folder "Assets" is not counted.
    EXPECT_EQ(result.files.size(), 3u);
    // 6 bytes of "hello\n", 200000 of b.bin and 11 of "from a file" make 200017. The last progress
    // call must report them all.
    EXPECT_EQ(last_done, text.size() + bytes.size() + 11);
}

TEST_F(zip_folder, a_new_archive_keeps_no_entry_of_the_file_it_replaces) {
    std::string error;
    {
        engine::zip_writer writer;
        ASSERT_TRUE(writer.open(root / "a.zip", error));
        // The vector is a temporary that is gone before close, so the writer cannot rely on the
        // caller's bytes lasting that long.
        ASSERT_TRUE(writer.add_bytes("old.txt", std::vector<unsigned char>{'o'}, error));
        ASSERT_TRUE(writer.close(error));
    }
    {
        engine::zip_writer writer;
        ASSERT_TRUE(writer.open(root / "a.zip", error));
        ASSERT_TRUE(writer.add_bytes("new.txt", std::vector<unsigned char>{'n'}, error));
        ASSERT_TRUE(writer.close(error));
    }
    ASSERT_TRUE(engine::extract_zip(root / "a.zip", out).ok);
    EXPECT_EQ(everything_in(out), std::vector<fs::path>{"new.txt"});
}

TEST_F(zip_folder, a_writer_dropped_unclosed_writes_nothing) {
    std::string error;
    {
        // The inner scope destroys the writer without a close, and the check after it sees the
        // result.
        engine::zip_writer writer;
        ASSERT_TRUE(writer.open(root / "a.zip", error));
        ASSERT_TRUE(writer.add_bytes("x.txt", std::vector<unsigned char>{'x'}, error));
    }
    EXPECT_FALSE(fs::exists(root / "a.zip"));
}

TEST_F(zip_folder, an_archive_with_one_unsafe_entry_is_refused_before_anything_is_written) {
    struct unsafe {
        raw_entry entry;
        const char* why;
    };
    // Covers both separators, and paths that go down before they climb: "inner/../../escape.txt"
    // goes one folder in and two out. "c:escape.txt" has a drive but no slash. In
    // "bad\x01name.txt" the hex escape ends at the n, which is no hex digit. The last two have
    // harmless names and are refused for the file type in their mode.
    const std::vector<unsafe> cases = {
        {{"../escape.txt", "x"}, "climbs"},
        {{"inner/../../escape.txt", "x"}, "climbs"},
        {{"inner\\..\\..\\escape.txt", "x"}, "climbs"},
        {{"/etc/escape.txt", "x"}, "absolute"},
        {{"\\escape.txt", "x"}, "absolute"},
        {{"C:/escape.txt", "x"}, "drive letter"},
        {{"c:escape.txt", "x"}, "drive letter"},
        {{"bad\x01name.txt", "x"}, "control character"},
        {{"link", "/etc/passwd", S_IFLNK | 0777}, "symbolic link"},
        {{"fifo", "", S_IFIFO | 0644}, "neither a regular file"},
    };
    for (const unsafe& c : cases) {
        // The harmless entry comes first, so an extractor that checked entries while writing would
        // already have left first.txt behind.
        make_archive(root / "bad.zip", {{"first.txt", "written first?"}, c.entry});
        const auto result = engine::extract_zip(root / "bad.zip", out);
        EXPECT_FALSE(result.ok) << c.entry.name;
        EXPECT_NE(result.error.find(c.why), std::string::npos) << result.error;
        EXPECT_TRUE(everything_in(out).empty()) << c.entry.name;
        // From the out folder, "../escape.txt" would land exactly here.
        EXPECT_FALSE(fs::exists(root / "escape.txt"));
    }
}

TEST_F(zip_folder, an_entry_made_on_windows_is_a_plain_file_split_on_backslashes) {
    make_archive(root / "win.zip", {{"Assets\\cards\\a.txt", "win", 0, true}});
    const auto result = engine::extract_zip(root / "win.zip", out);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(read_text(out / "Assets" / "cards" / "a.txt"), "win");
}

TEST_F(zip_folder, the_archive_modes_are_never_applied) {
    // The mode asks for set-user-ID and execute for everyone; neither the set-user-ID bit nor the
    // owner's execute bit may reach the extracted file.
    make_archive(root / "modes.zip", {{"tool.sh", "#!/bin/sh\n", S_IFREG | S_ISUID | 0777}});
    ASSERT_TRUE(engine::extract_zip(root / "modes.zip", out).ok);
    const fs::perms perms = fs::status(out / "tool.sh").permissions();
    EXPECT_EQ(perms & fs::perms::set_uid, fs::perms::none);
    EXPECT_EQ(perms & fs::perms::owner_exec, fs::perms::none);
}

TEST_F(zip_folder, the_callers_rule_refuses_the_whole_archive_naming_the_entry) {
    make_archive(root / "a.zip", {{"a.png", "\x89PNG\r\n\x1a\n...."}, {"b.sh", "echo"}});
    engine::zip_extract_options options;
    std::vector<std::string> heads;
    // An empty string accepts the entry; any other text refuses the archive and becomes the end of
    // the error. The heads are collected to show what the rule was given.
    options.rule = [&](const engine::zip_entry& entry) -> std::string {
        heads.emplace_back(entry.head.begin(), entry.head.end());
        return entry.name == "b.sh" ? "not a picture" : "";
    };
    const auto result = engine::extract_zip(root / "a.zip", out, options);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "refused entry \"b.sh\": not a picture");
    EXPECT_TRUE(everything_in(out).empty());
    ASSERT_EQ(heads.size(), 2u);
    // The explicit length is the 8 signature bytes plus 4 dots. The content is that short, so the
    // head holds all of it.
    EXPECT_EQ(heads[0], std::string("\x89PNG\r\n\x1a\n....", 12));
}

TEST_F(zip_folder, too_many_entries_or_declared_bytes_are_refused_up_front) {
    make_archive(root / "a.zip", {{"a", "1"}, {"b", "2"}, {"c", "3"}});
    engine::zip_extract_options options;
    options.limits.max_entries = 2;
    EXPECT_FALSE(engine::extract_zip(root / "a.zip", out, options).ok);
    // Raised to the exact number of entries, so the byte limit is what remains to refuse: three
    // entries of one byte declare 3 against a limit of 2.
    options.limits.max_entries = 3;
    options.limits.max_bytes = 2;
    const auto result = engine::extract_zip(root / "a.zip", out, options);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("limit"), std::string::npos);
    EXPECT_TRUE(everything_in(out).empty());
}

TEST_F(zip_folder, bytes_are_counted_while_writing_when_the_headers_understate_them) {
    // Two 300 KB entries whose headers claim one byte each; the limit is 400 KB.
    const std::string big(300000, 'q');
    make_archive(root / "liar.zip", {{"one.bin", big}, {"two.bin", big}});
    std::string archive = read_text(root / "liar.zip");
    // Overwrites the size field at a fixed offset after each place the signature is found, then
    // searches on past those 4 bytes. memcpy is used because the field may lie at an unaligned
    // address.
    const auto patch_sizes = [&](const char* signature, std::size_t offset) {
        for (std::size_t at = archive.find(signature); at != std::string::npos;
             at = archive.find(signature, at + 4)) {
            const std::uint32_t one = 1;
            std::memcpy(&archive[at + offset], &one, 4);  // little-endian, as zip stores it
        }
    };
    patch_sizes("PK\x01\x02", 24);  // central directory: uncompressed size
    patch_sizes("PK\x03\x04", 22);  // local header: uncompressed size
    std::ofstream(root / "liar.zip", std::ios::binary | std::ios::trunc) << archive;

    engine::zip_extract_options options;
    // The headers now declare 2 bytes in total, so a check of declared sizes passes. While
    // writing, the first entry's 300000 bytes fit, and the second crosses the limit after another
    // 100000.
    options.limits.max_bytes = 400000;
    const auto result = engine::extract_zip(root / "liar.zip", out, options);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("expands past the limit of 400000 bytes"), std::string::npos)
        << result.error;
    EXPECT_TRUE(everything_in(out).empty()) << "what was extracted is removed again";
}

TEST_F(zip_folder, a_symbolic_link_already_in_the_folder_is_not_written_through) {
    std::ofstream(root / "outside.txt") << "untouched";
    // Two kinds of link are laid out: one in place of the file to be written, and one in place of
    // a parent folder of the file. Following either would write outside the out folder.
    fs::create_symlink(root / "outside.txt", out / "victim.txt");
    fs::create_directory(root / "elsewhere");
    fs::create_directory_symlink(root / "elsewhere", out / "linked");
    make_archive(root / "a.zip", {{"victim.txt", "overwritten"}});
    EXPECT_FALSE(engine::extract_zip(root / "a.zip", out).ok);
    make_archive(root / "b.zip", {{"linked/inside.txt", "through the link"}});
    EXPECT_FALSE(engine::extract_zip(root / "b.zip", out).ok);
    // The refusals alone do not prove this, since a write could have happened before the error;
    // the link targets are therefore checked too.
    EXPECT_EQ(read_text(root / "outside.txt"), "untouched");
    EXPECT_TRUE(fs::is_empty(root / "elsewhere"));
}

TEST_F(zip_folder, a_missing_or_broken_archive_is_an_error_not_a_crash) {
    EXPECT_FALSE(engine::extract_zip(root / "none.zip", out).ok);
    // The file exists and can be read but is no zip, unlike the missing one above, so opening
    // fails for another reason.
    std::ofstream(root / "junk.zip") << "this is not a zip archive at all";
    const auto result = engine::extract_zip(root / "junk.zip", out);
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.error.empty());
}
