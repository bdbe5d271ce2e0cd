/*
 * Checks the zip writer and the extractor against real files in a temporary folder. Archives come
 * either from the writer or from a test builder that can also produce entries the extractor must
 * refuse, and some are then patched byte by byte so that their headers claim false sizes. The rule
 * behind most tests is that extraction happens completely or not at all: after a failure the
 * target folder must hold exactly what it held before. Refusals that can be decided from the entry
 * list must come before the first write, and those met while writing must be undone.
 */
#include "engine/formats/zip_archive.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/io/file_io.hpp"
#include "engine/testing/small_disk.hpp"
#include "engine/testing/temp_folder.hpp"
#include "engine/testing/zip_builder.hpp"

namespace {

namespace fs = std::filesystem;

/// A fresh temporary folder with an "out" folder to extract into.
class zip_folder : public ::testing::Test {
  protected:
    // The fields below only work out the paths. The target folder itself has to be made before a
    // test extracts into it or lists it.
    void SetUp() override { fs::create_directory(out); }

    // Lists files and folders alike, relative to the given folder. The list is sorted because the
    // order of directory iteration is unspecified, and tests compare it with fixed lists.
    std::vector<fs::path> everything_in(const fs::path& folder) const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            found.push_back(fs::relative(entry.path(), folder));
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    // The order of these three fields matters: members are initialised as declared, and root needs
    // folder as out needs root. The temporary folder is also destroyed last.
    engine::testing::temp_folder folder{"zip_test"};
    fs::path root = folder.path();
    fs::path out = root / "out";
};

using raw_entry = engine::testing::zip_item;

/// Writes a test archive, failing the test when it cannot.
void make_archive(const fs::path& path, const std::vector<raw_entry>& entries) {
    std::string error;
    // ASSERT returns from the enclosing function, which therefore has to be void.
    ASSERT_TRUE(engine::testing::make_zip(path, entries, error)) << error;
}

// A file that cannot be opened reads as an empty string, so a comparison with the expected text
// then fails by itself.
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
    // 0x5A is the letter Z, which lets the extracted file be compared with a string of 200000 Z
    // further down.
    const std::vector<unsigned char> bytes(200000, 0x5A);
    // The unnamed stream is closed at the end of this statement, so the content is on disk before
    // the writer reads it.
    std::ofstream(root / "on_disk.bin", std::ios::binary) << "from a file";
    ASSERT_TRUE(writer.add_folder("Assets", error)) << error;
    ASSERT_TRUE(writer.add_bytes(
        "Assets/a.txt", std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size()),
        error));
    ASSERT_TRUE(writer.add_bytes("Assets/deep/b.bin", bytes, error));
    ASSERT_TRUE(writer.add_file("c.bin", root / "on_disk.bin", error)) << error;
    ASSERT_TRUE(writer.close(error)) << error;

    std::uint64_t last_done = 0;
    engine::zip_extract_options options;
    // Progress must never run backwards or past the total. The last value is kept to check that
    // the end is really reached.
    options.progress = [&](std::uint64_t done, std::uint64_t total) {
        EXPECT_GE(done, last_done);
        EXPECT_LE(done, total);
        last_done = done;
    };
    const auto result = engine::extract_zip(root / "a.zip", out, options);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(read_text(out / "Assets" / "a.txt"), text);
    EXPECT_EQ(read_text(out / "Assets" / "deep" / "b.bin"), std::string(200000, 'Z'));
    EXPECT_EQ(read_text(out / "c.bin"), "from a file");
    // Only files are listed in the result; the folder Assets is not counted.
    EXPECT_EQ(result.files.size(), 3u);
    // The bytes are counted uncompressed: 6 for the text, 200000 for the block and 11 for "from a
    // file", together 200017.
    EXPECT_EQ(last_done, text.size() + bytes.size() + 11);
}

TEST_F(zip_folder, a_new_archive_keeps_no_entry_of_the_file_it_replaces) {
    std::string error;
    {
        engine::zip_writer writer;
        ASSERT_TRUE(writer.open(root / "a.zip", error));
        ASSERT_TRUE(writer.add_bytes("old.txt", std::vector<unsigned char>{'o'}, error));
        ASSERT_TRUE(writer.close(error));
    }
    {
        engine::zip_writer writer;
        // Opens the path of the archive just closed. The writer must start afresh instead of
        // adding to it, or old.txt would be extracted as well.
        ASSERT_TRUE(writer.open(root / "a.zip", error));
        ASSERT_TRUE(writer.add_bytes("new.txt", std::vector<unsigned char>{'n'}, error));
        ASSERT_TRUE(writer.close(error));
    }
    ASSERT_TRUE(engine::extract_zip(root / "a.zip", out).ok);
    EXPECT_EQ(everything_in(out), std::vector<fs::path>{"new.txt"});
}

TEST_F(zip_folder, the_same_content_is_the_same_bytes_whatever_time_and_mode_its_files_carry) {
    // A studio in a browser and the desktop's form must write the same package.
    const auto write = [&](const fs::path& archive, const fs::path& source, fs::perms mode,
                           fs::file_time_type when) {
        std::ofstream(source, std::ios::binary) << "a picture's bytes";
        // Mode and time are set after the content is written, because writing would change the
        // time again.
        fs::permissions(source, mode);
        fs::last_write_time(source, when);
        engine::zip_writer writer;
        std::string error;
        ASSERT_TRUE(writer.open(archive, error)) << error;
        ASSERT_TRUE(writer.add_folder("Assets", error)) << error;
        // Both sources are stored under the same entry name, so the archives can differ only
        // through the time or mode taken from the file.
        ASSERT_TRUE(writer.add_file("Assets/a.png", source, error)) << error;
        ASSERT_TRUE(writer.add_bytes("props.json", std::vector<unsigned char>{'{', '}'}, error));
        ASSERT_TRUE(writer.close(error)) << error;
    };
    const auto now = fs::file_time_type::clock::now();
    write(root / "one.zip", root / "one.png", fs::perms::owner_read | fs::perms::owner_write, now);
    // The second source has every permission bit set and is 400 days older, so either property
    // leaking into the archive would change its bytes.
    write(root / "two.zip", root / "two.png", fs::perms::all, now - std::chrono::hours(24 * 400));
    EXPECT_EQ(read_text(root / "one.zip"), read_text(root / "two.zip"));
    ASSERT_TRUE(engine::extract_zip(root / "one.zip", out).ok);
    EXPECT_EQ(read_text(out / "Assets" / "a.png"), "a picture's bytes");
}

// Leaving the scope without close is what happens when a caller returns early on an error. No
// half-written archive may appear under the final name.
TEST_F(zip_folder, a_writer_dropped_unclosed_writes_nothing) {
    std::string error;
    {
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
    // Backslashes count as separators, so names using them are judged like those with slashes. A
    // drive letter is refused even without a slash after it, as in c:escape.txt. For the link
    // entry the content is the target of the link.
    const std::vector<unsafe> cases = {
        {{"../escape.txt", "x"}, "climbs"},
        {{"inner/../../escape.txt", "x"}, "climbs"},
        {{"inner\\..\\..\\escape.txt", "x"}, "climbs"},
        {{"/etc/escape.txt", "x"}, "absolute"},
        {{"\\escape.txt", "x"}, "absolute"},
        {{"C:/escape.txt", "x"}, "drive letter"},
        {{"c:escape.txt", "x"}, "drive letter"},
        {{"bad\x01name.txt", "x"}, "control character"},
        {{"./escape.txt", "x"}, "\".\" part"},
        {{"inner/./escape.txt", "x"}, "\".\" part"},
        {{"link", "/etc/passwd", S_IFLNK | 0777}, "symbolic link"},
        {{"fifo", "", S_IFIFO | 0644}, "neither a regular file"},
    };
    for (const unsafe& c : cases) {
        // The harmless entry comes first on purpose: an extractor that checked each entry only
        // when reaching it would already have written first.txt.
        make_archive(root / "bad.zip", {{"first.txt", "written first?"}, c.entry});
        const auto result = engine::extract_zip(root / "bad.zip", out);
        EXPECT_FALSE(result.ok) << c.entry.name;
        EXPECT_NE(result.error.find(c.why), std::string::npos) << result.error;
        EXPECT_TRUE(everything_in(out).empty()) << c.entry.name;
        // This is where "../escape.txt" would land when resolved from the out folder.
        EXPECT_FALSE(fs::exists(root / "escape.txt"));
    }
}

TEST_F(zip_folder, an_entry_made_on_windows_is_a_plain_file_split_on_backslashes) {
    // The mode of 0 carries no Unix file type. Such an entry must still pass as a regular file,
    // unlike the fifo above, whose type is set and wrong.
    make_archive(root / "win.zip", {{"Assets\\cards\\a.txt", "win", 0, true}});
    const auto result = engine::extract_zip(root / "win.zip", out);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(read_text(out / "Assets" / "cards" / "a.txt"), "win");
}

TEST_F(zip_folder, the_archive_modes_are_never_applied) {
    // The entry asks for set-user-ID and for execution by everyone. Extracted files must get
    // neither, whatever the archive says.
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
    // The rule accepts an entry by returning an empty string; any other text refuses it and
    // becomes the reason in the error. It sees the first bytes of the content as well as the name.
    options.rule = [&](const engine::zip_entry& entry) -> std::string {
        heads.emplace_back(entry.head.begin(), entry.head.end());
        return entry.name == "b.sh" ? "not a picture" : "";
    };
    const auto result = engine::extract_zip(root / "a.zip", out, options);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "refused entry \"b.sh\": not a picture");
    EXPECT_TRUE(everything_in(out).empty());
    // The rule was asked about both entries although nothing was written, so the contents are
    // looked at before extraction begins.
    ASSERT_EQ(heads.size(), 2u);
    // The head holds the whole content here, as the file is short: 8 signature bytes and 4 dots
    // make 12.
    EXPECT_EQ(heads[0], std::string("\x89PNG\r\n\x1a\n....", 12));
}

TEST_F(zip_folder, too_many_entries_or_declared_bytes_are_refused_up_front) {
    make_archive(root / "a.zip", {{"a", "1"}, {"b", "2"}, {"c", "3"}});
    engine::zip_extract_options options;
    options.limits.max_entries = 2;
    EXPECT_FALSE(engine::extract_zip(root / "a.zip", out, options).ok);
    // Three entries are now allowed, so only the byte limit can refuse the archive: it declares 1
    // + 1 + 1 = 3 bytes against a limit of 2.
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
    // Overwrites the size in every header with the given signature. The search goes on 4 bytes
    // after each hit, behind the signature just found.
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
    // The declared total is 2 bytes, so the early check lets the archive through. While writing,
    // the first entry fits with 300000 bytes and the second passes the limit after another 100000.
    options.limits.max_bytes = 400000;
    const auto result = engine::extract_zip(root / "liar.zip", out, options);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("expands past the limit of 400000 bytes"), std::string::npos)
        << result.error;
    EXPECT_TRUE(everything_in(out).empty()) << "what was extracted is removed again";
}

// Links are tried in both places they can stand: as the file to be written and as a folder on the
// way to it. In either case the write would land outside the target folder.
TEST_F(zip_folder, a_symbolic_link_already_in_the_folder_is_not_written_through) {
    std::ofstream(root / "outside.txt") << "untouched";
    fs::create_symlink(root / "outside.txt", out / "victim.txt");
    fs::create_directory(root / "elsewhere");
    fs::create_directory_symlink(root / "elsewhere", out / "linked");
    make_archive(root / "a.zip", {{"victim.txt", "overwritten"}});
    EXPECT_FALSE(engine::extract_zip(root / "a.zip", out).ok);
    make_archive(root / "b.zip", {{"linked/inside.txt", "through the link"}});
    EXPECT_FALSE(engine::extract_zip(root / "b.zip", out).ok);
    EXPECT_EQ(read_text(root / "outside.txt"), "untouched");
    EXPECT_TRUE(fs::is_empty(root / "elsewhere"));
}

// One path has no file at all, the other a file without any zip structure. Both have to come back
// as a failed result.
TEST_F(zip_folder, a_missing_or_broken_archive_is_an_error_not_a_crash) {
    EXPECT_FALSE(engine::extract_zip(root / "none.zip", out).ok);
    std::ofstream(root / "junk.zip") << "this is not a zip archive at all";
    const auto result = engine::extract_zip(root / "junk.zip", out);
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.error.empty());
}

TEST_F(zip_folder, a_failed_extraction_keeps_every_file_that_was_there) {
    // The second entry passes the byte limit while it is written, after the first one.
    std::ofstream(out / "a.txt") << "old a";
    std::ofstream(out / "b.bin") << "old b";
    // The hard link shows how a file is replaced: writing into the old file would change the
    // content under this name too.
    fs::create_hard_link(out / "a.txt", root / "second_name_of_a.txt");
    make_archive(root / "a.zip", {{"a.txt", "new a"}, {"b.bin", std::string(5000, 'b')}});
    engine::zip_extract_options options;
    options.limits.max_bytes = 4000;
    std::string archive = read_text(root / "a.zip");
    // The headers claim one byte for b.bin, so the limit is only met while writing.
    for (const char* signature : {"PK\x01\x02", "PK\x03\x04"}) {
        // The third signature byte tells the two headers apart: the central one keeps the
        // uncompressed size at 24, the local one at 22.
        const std::size_t offset = signature[2] == '\x01' ? 24 : 22;
        for (std::size_t at = archive.find(signature); at != std::string::npos;
             at = archive.find(signature, at + 4)) {
            const std::uint32_t one = 1;
            std::memcpy(&archive[at + offset], &one, 4);
        }
    }
    std::ofstream(root / "a.zip", std::ios::binary | std::ios::trunc) << archive;

    const auto result = engine::extract_zip(root / "a.zip", out, options);
    EXPECT_FALSE(result.ok);
    // The list is compared whole, so temporary files or backups left behind by the failed run
    // would show up as well.
    EXPECT_EQ(everything_in(out), (std::vector<fs::path>{"a.txt", "b.bin"}));
    EXPECT_EQ(read_text(out / "a.txt"), "old a");
    EXPECT_EQ(read_text(out / "b.bin"), "old b");

    // A successful one writes new files: another name of an old file keeps the old content.
    make_archive(root / "c.zip", {{"a.txt", "new a"}});
    ASSERT_TRUE(engine::extract_zip(root / "c.zip", out).ok);
    EXPECT_EQ(read_text(out / "a.txt"), "new a");
    EXPECT_EQ(read_text(root / "second_name_of_a.txt"), "old a");
}

TEST_F(zip_folder, names_that_clash_are_refused_before_anything_is_written) {
    // These two names are taken before each case, so that entries can clash with what is on disk
    // as well as with each other.
    std::ofstream(out / "data_file") << "mine";
    fs::create_directory(out / "data_folder");
    struct clash {
        std::vector<raw_entry> entries;
        std::string error;
    };
    // Names are compared after splitting, where both kinds of slash separate and empty parts
    // vanish: a/b.txt, a\b.txt and a//b.txt are one file. The error blames the later entry,
    // whichever of the two is the file. In the last two cases ok.txt comes first and must not be
    // written either.
    const std::vector<clash> cases = {
        {{{"a/b.txt", "1"}, {"a\\b.txt", "2"}},
         "refused entry \"a\\b.txt\": it names the same file as entry \"a/b.txt\""},
        {{{"a/b.txt", "1"}, {"a//b.txt", "2"}},
         "refused entry \"a//b.txt\": it names the same file as entry \"a/b.txt\""},
        {{{"a", "file"}, {"a/b.txt", "2"}},
         "refused entry \"a/b.txt\": it makes a folder where entry \"a\" is a file"},
        {{{"a/b.txt", "1"}, {"a", "file"}},
         "refused entry \"a\": it is a file where entry \"a/b.txt\" makes a folder"},
        {{{"a/", ""}, {"a", "file"}},
         "refused entry \"a\": it is a file where entry \"a/\" makes a folder"},
        {{{"ok.txt", "1"}, {"data_file/inner.txt", "2"}},
         "refused entry \"data_file/inner.txt\": " + (out / "data_file").string() +
             " is a file, not a folder"},
        {{{"ok.txt", "1"}, {"data_folder", "2"}},
         "refused entry \"data_folder\": " + (out / "data_folder").string() + " is a folder"},
    };
    for (const clash& c : cases) {
        make_archive(root / "clash.zip", c.entries);
        const auto result = engine::extract_zip(root / "clash.zip", out);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(everything_in(out), (std::vector<fs::path>{"data_file", "data_folder"}));
        EXPECT_EQ(read_text(out / "data_file"), "mine");
    }
    // A folder named twice is no clash.
    make_archive(root / "twice.zip", {{"a/", ""}, {"a/b.txt", "1"}, {"a\\", ""}});
    // The entries "a/" and "a\" name the same folder, which a/b.txt needs too. Making a folder
    // again loses nothing, so this is allowed.
    EXPECT_TRUE(engine::extract_zip(root / "twice.zip", out).ok);
}

TEST_F(zip_folder, paths_deeper_than_the_limit_and_too_many_folders_are_refused) {
    std::string deep;
    // Builds 64 nested folders, exactly the number still allowed; the file name at the end does
    // not count.
    for (int i = 0; i < 64; ++i) {
        deep += "d/";
    }
    make_archive(root / "deep.zip", {{deep + "at_the_limit.txt", "x"}});
    EXPECT_TRUE(engine::extract_zip(root / "deep.zip", out).ok);
    std::string error;
    // Clears the tree that was just extracted, since the test ends by checking that the two
    // refused archives left the folder empty.
    ASSERT_TRUE(engine::remove_tree(out / "d", error)) << error;

    // One more "d/" makes 65 folders. The valid ok.txt in front must not appear, as the depth is
    // checked before writing.
    make_archive(root / "deeper.zip", {{"ok.txt", "x"}, {deep + "d/too_deep.txt", "x"}});
    auto result = engine::extract_zip(root / "deeper.zip", out);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("its path is more than 64 folders deep"), std::string::npos)
        << result.error;

    make_archive(root / "wide.zip", {{"a/1.txt", "1"}, {"b/c/2.txt", "2"}});
    engine::zip_extract_options options;
    // The parents count too: the two files need a, b and b/c, which is three folders against a
    // limit of two.
    options.limits.max_folders = 2;
    result = engine::extract_zip(root / "wide.zip", out, options);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("the archive makes more than 2 folders"), std::string::npos)
        << result.error;
    EXPECT_TRUE(everything_in(out).empty());
}

TEST_F(zip_folder, a_full_disk_while_extracting_leaves_the_folder_as_it_was) {
    std::ofstream(out / "a.txt") << "old a";
    // The large file comes last, so by the time it fails a.txt has a new version and sub/b.txt may
    // exist. Both have to be undone, the new folder included.
    make_archive(root / "a.zip",
                 {{"a.txt", "new a"}, {"sub/b.txt", "b"}, {"big.bin", std::string(100000, 'z')}});
    engine::zip_extract_options options;
    engine::zip_extract_result result;
    {
        // The limit lasts only for this scope, so the checks below run without it. The archive is
        // built before it starts, and big.bin with its 100000 bytes is the one entry above 50000.
        const engine::testing::write_limit full_disk(50000);
        result = engine::extract_zip(root / "a.zip", out, options);
    }
    EXPECT_FALSE(result.ok);
    // The system's own reason has to reach the caller; this is the message for a write beyond the
    // allowed file size.
    EXPECT_NE(result.error.find("File too large"), std::string::npos) << result.error;
    EXPECT_EQ(everything_in(out), std::vector<fs::path>{"a.txt"});
    EXPECT_EQ(read_text(out / "a.txt"), "old a");
}
