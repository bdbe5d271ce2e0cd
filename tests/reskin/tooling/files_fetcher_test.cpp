/*
 * Runs Core::FilesFetcher::Fetch on small JSON lists and checks which files reach the data path
 * and which error lines come out. The fixture gives a reskin folder for the sources and an icons
 * folder for the destinations, and the log keeps its lines until a test clears it. A list is
 * worked in order and copies nothing past its first failure, while copies made before it stay. The
 * later tests use file_events to see the order of opens and moves, because pictures are looked at
 * ahead of the copy and that must not change what a list leaves behind.
 */
#include "reskin/intake/files_fetcher.hpp"

#include <fmt/format.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "engine/testing/small_disk.hpp"
#include "tooling_fixture.hpp"

using namespace tooling_testing;

namespace {

class files_fetcher : public tooling_test {
  protected:
    // The base goes first, since root and data belong to it. The icons folder is made here because
    // Fetch does not create a destination's folder, which another test relies on.
    void SetUp() override {
        tooling_test::SetUp();
        reskin = root / "reskins" / "zoo";
        fs::create_directories(reskin);
        fs::create_directories(data / "icons");
    }

    // The list lies outside the reskin folder and is overwritten by each call, so a test may fetch
    // many lists in turn; log lines add up across them unless cleared.
    void fetch(std::string_view list) {
        write_text(root / "fetch.json", list);
        Core::FilesFetcher::Fetch(root / "fetch.json", reskin);
    }

    fs::path reskin;
};

}  // namespace

TEST_F(files_fetcher, a_picture_of_the_required_size_is_copied_byte_for_byte) {
    const std::string png = png_text(64, 32, 5);
    const std::string jpeg = jpeg_text(20, 10);
    write_text(reskin / "art" / "banner.png", png);
    write_text(reskin / "art" / "photo.jpg", jpeg);
    fetch(R"({"fetch": [
        {"type": "image", "width": 64, "height": 32, "source": "art/banner.png", "dest": "icons/banner.png"},
        {"type": "image", "width": 20, "height": 10, "source": "art/photo.jpg", "dest": "icons/photo.jpg"}]})");
    // The streamed errors()[0] is evaluated only when the check fails, so an empty list is never
    // indexed.
    EXPECT_TRUE(errors().empty()) << errors()[0];
    EXPECT_EQ(read_text(data / "icons" / "banner.png"), png);
    EXPECT_EQ(read_text(data / "icons" / "photo.jpg"), jpeg);
}

TEST_F(files_fetcher, a_wrong_size_stops_the_list_after_the_next_source_is_looked_for) {
    write_text(reskin / "one.png", png_text(100, 50));
    write_text(reskin / "two.png", png_text(512, 512));
    write_text(reskin / "three.txt", "three");
    // one.png fails by its size. two.png is then looked for, found, and not copied, so it adds no
    // line; three.txt is not copied either.
    fetch(R"({"fetch": [
        {"type": "image", "width": 512, "height": 512, "source": "one.png", "dest": "icons/one.png"},
        {"type": "image", "width": 512, "height": 512, "source": "two.png", "dest": "icons/two.png"},
        {"type": "file", "source": "three.txt", "dest": "icons/three.txt"}]})");
    EXPECT_EQ(errors(),
              std::vector<std::string>{
                  "the size of the image is incorrect \nvalue: 100X50  should be: 512X512"});
    EXPECT_TRUE(fs::is_empty(data / "icons"));
}

TEST_F(files_fetcher, the_next_source_missing_after_a_failure_is_still_reported) {
    write_text(reskin / "one.png", png_text(10, 10));
    // never.txt is missing as well, yet only gone.txt is reported: after a failure the fetch looks
    // for one further source and no more.
    fetch(R"({"fetch": [
        {"type": "image", "width": 11, "height": 10, "source": "one.png", "dest": "icons/one.png"},
        {"type": "file", "source": "gone.txt", "dest": "icons/gone.txt"},
        {"type": "file", "source": "never.txt", "dest": "icons/never.txt"}]})");
    EXPECT_EQ(errors(), (std::vector<std::string>{
                            "the size of the image is incorrect \nvalue: 10X10  should be: 11X10",
                            "can't find " + (reskin / "gone.txt").string()}));
}

TEST_F(files_fetcher, a_missing_source_stops_at_once_and_earlier_copies_stay) {
    write_text(reskin / "a.txt", "a");
    write_text(reskin / "c.txt", "c");
    // There is no undoing: a.txt, copied before the failure, stays, and c.txt is not copied though
    // it exists.
    fetch(R"({"fetch": [
        {"type": "file", "source": "a.txt", "dest": "icons/a.txt"},
        {"type": "file", "source": "b.txt", "dest": "icons/b.txt"},
        {"type": "file", "source": "c.txt", "dest": "icons/c.txt"}]})");
    EXPECT_EQ(errors(), std::vector<std::string>{"can't find " + (reskin / "b.txt").string()});
    EXPECT_EQ(read_text(data / "icons" / "a.txt"), "a");
    EXPECT_FALSE(fs::exists(data / "icons" / "c.txt"));
}

TEST_F(files_fetcher, an_unknown_type_does_nothing_and_goes_on) {
    write_text(reskin / "a.txt", "a");
    write_text(reskin / "b.txt", "b");
    fetch(R"({"fetch": [
        {"type": "sound", "source": "a.txt", "dest": "icons/a.txt"},
        {"type": "file", "source": "b.txt", "dest": "icons/b.txt"}]})");
    EXPECT_TRUE(errors().empty());
    EXPECT_FALSE(fs::exists(data / "icons" / "a.txt"));
    EXPECT_EQ(read_text(data / "icons" / "b.txt"), "b");
}

TEST_F(files_fetcher, a_copy_into_a_missing_folder_fails_with_its_line) {
    write_text(reskin / "a.txt", "a");
    fetch(R"({"fetch": [{"type": "file", "source": "a.txt", "dest": "nowhere/a.txt"}]})");
    // The line is built in layers: both full paths, then the step that failed with the folder it
    // failed on, then the system's text. The folder is not created to make the copy work.
    EXPECT_EQ(errors(), std::vector<std::string>{"can't replace " + (reskin / "a.txt").string() +
                                                 " to " + (data / "nowhere" / "a.txt").string() +
                                                 ": can't open " + (data / "nowhere").string() +
                                                 ": No such file or directory"});
    EXPECT_FALSE(fs::exists(data / "nowhere"));
}

TEST_F(files_fetcher, a_failed_copy_names_its_cause_for_files_and_pictures_alike) {
    const std::string png = png_text(64, 32, 5);
    write_text(reskin / "a.txt", std::string(4096, 'a'));
    write_text(reskin / "a.png", png);
    // Folders that bear the destinations' names: a file can't be moved over them, and they must
    // still be there at the end.
    fs::create_directories(data / "icons" / "taken.txt");
    fs::create_directories(data / "icons" / "taken.png");
    struct failing {
        std::string entry;
        std::string source;
        std::string dest;
        std::string cause;  // what the line must say after the paths
        bool full_disk = false;
    };
    const std::string missing =
        ": can't open " + (data / "nowhere").string() + ": No such file or directory";
    const std::vector<failing> cases = {
        {R"("type": "file")", "a.txt", "nowhere/a.txt", missing},
        {R"("type": "image", "width": 64, "height": 32)", "a.png", "nowhere/a.png", missing},
        {R"("type": "file")", "a.txt", "icons/taken.txt",
         ": " + (data / "icons" / "taken.txt").string() + " is a folder"},
        {R"("type": "image", "width": 64, "height": 32)", "a.png", "icons/taken.png",
         ": " + (data / "icons" / "taken.png").string() + " is a folder"},
        {R"("type": "file")", "a.txt", "icons/full.txt", "File too large", true},
        {R"("type": "image", "width": 64, "height": 32)", "a.png", "icons/full.png",
         "File too large", true},
    };
    for (const failing& c : cases) {
        log.clear();
        write_text(root / "fetch.json", R"({"fetch": [{)" + c.entry + R"(, "source": ")" +
                                            c.source + R"(", "dest": ")" + c.dest + R"("}]})");
        {
            // The limit covers Fetch alone. The optional lifts it at the end of this block, before
            // the next round writes its fetch.json, which is longer than 16 bytes; cases without
            // full_disk leave it empty.
            std::optional<engine::testing::write_limit> full_disk;
            if (c.full_disk) {
                full_disk.emplace(16);
            }
            Core::FilesFetcher::Fetch(root / "fetch.json", reskin);
        }
        // This must stop the test on failure, since the checks after it index errors()[0].
        ASSERT_EQ(errors().size(), 1u) << c.dest;
        const std::string paths =
            "can't replace " + (reskin / c.source).string() + " to " + (data / c.dest).string();
        EXPECT_TRUE(errors()[0].starts_with(paths + ": ")) << errors()[0];
        // The 2 stands for ": ", so a line that ends there, with no cause, fails.
        EXPECT_GT(errors()[0].size(), paths.size() + 2) << errors()[0];
        EXPECT_NE(errors()[0].find(c.cause, paths.size()), std::string::npos) << errors()[0];
        // A folder at the destination is allowed, for the two taken names; a file there would be a
        // partial or wrong copy.
        EXPECT_FALSE(fs::exists(data / c.dest) && !fs::is_directory(data / c.dest)) << c.dest;
    }
    // Nothing is left beside the destinations either.
    EXPECT_EQ(std::distance(fs::directory_iterator(data / "icons"), fs::directory_iterator()), 2);
}

TEST_F(files_fetcher, a_picture_that_does_not_decode_fails_the_size_test) {
    std::string png = png_text(8, 8);
    // The last 12 bytes of a PNG are its IEND chunk: 4 of length, 4 of type, 4 of checksum and no
    // data. Without it the picture counts as cut short.
    write_text(reskin / "cut.png", png.substr(0, png.size() - 12));
    fetch(
        R"({"fetch": [{"type": "image", "width": 8, "height": 8, "source": "cut.png", "dest": "icons/cut.png"}]})");
    ASSERT_EQ(errors().size(), 2u);
    EXPECT_TRUE(errors()[0].starts_with("can't decode " + (reskin / "cut.png").string()));
    // An undecodable picture has the size 0X0, so the size test fails too and adds a second line.
    EXPECT_EQ(errors()[1], "the size of the image is incorrect \nvalue: 0X0  should be: 8X8");
    EXPECT_FALSE(fs::exists(data / "icons" / "cut.png"));
}

TEST_F(files_fetcher, a_file_that_does_not_decode_never_passes_as_a_picture) {
    // Without width and height the entry asks for 0 by 0, the size an undecodable file reports.
    write_text(reskin / "notes.png", "plain text, not a picture");
    write_text(reskin / "b.txt", "b");
    fetch(R"({"fetch": [
        {"type": "image", "source": "notes.png", "dest": "icons/notes.png"},
        {"type": "file", "source": "b.txt", "dest": "icons/b.txt"}]})");
    // Here 0 by 0 equals the size asked for, so no size line follows. The decode failure alone
    // must stop the list; otherwise the text would be copied as a picture and b.txt after it.
    EXPECT_EQ(errors(), std::vector<std::string>{"can't decode " + (reskin / "notes.png").string() +
                                                 ": it is neither a PNG nor a JPEG picture"});
    EXPECT_TRUE(fs::is_empty(data / "icons"));
}

TEST_F(files_fetcher, a_picture_over_the_decode_limits_is_judged_by_its_header_size) {
    std::string png = png_text(4, 4);
    // The width lies at offset 16, after the 8 byte signature and the chunk's 4 byte length and 4
    // byte type. Big-endian 00 00 4E 20 is 78 × 256 + 32 = 20000. The length 4 is given because
    // the literal begins with a NUL, at which the string would otherwise end.
    png.replace(16, 4, std::string("\0\0\x4E\x20", 4));  // IHDR width 20000
    write_text(reskin / "huge.png", png);
    fetch(
        R"({"fetch": [{"type": "image", "width": 64, "height": 64, "source": "huge.png", "dest": "icons/huge.png"}]})");
    EXPECT_EQ(errors(),
              std::vector<std::string>{
                  "the size of the image is incorrect \nvalue: 20000X4  should be: 64X64"});
    EXPECT_TRUE(fs::is_empty(data / "icons"));
}

TEST_F(files_fetcher, an_unreadable_picture_gives_the_reason_and_the_path) {
    fs::create_directories(reskin / "folder.png");
    fetch(
        R"({"fetch": [{"type": "image", "width": 8, "height": 8, "source": "folder.png", "dest": "icons/x.png"}]})");
    // The reason comes first and the path after a line break, in one logged line. A picture that
    // can't be read adds no size line, unlike one that can't be decoded.
    EXPECT_EQ(errors(), std::vector<std::string>{"it is a folder\ncan't read " +
                                                 (reskin / "folder.png").string()});
}

TEST_F(files_fetcher,
       sources_outside_the_reskin_and_destinations_outside_the_data_path_are_refused) {
    write_text(root / "secret.txt", "outside the reskin");
    write_text(reskin / "ok.txt", "ok");
    // The name has neither ".." nor a leading slash, so only resolving the link shows that it
    // leaves the reskin folder.
    fs::create_symlink(root / "secret.txt", reskin / "sneaky.txt");
    struct refused {
        std::string entry;
        std::string line;
    };
    const std::vector<refused> cases = {
        {R"({"type": "file", "source": "../../secret.txt", "dest": "icons/s.txt"})",
         R"(refused fetch entry 1 ("source": "../../secret.txt"): its path climbs out with "..")"},
        {R"({"type": "file", "source": ")" + (root / "secret.txt").string() +
             R"(", "dest": "icons/s.txt"})",
         R"(refused fetch entry 1 ("source": ")" + (root / "secret.txt").string() +
             R"("): its path is absolute)"},
        {R"({"type": "file", "source": "sneaky.txt", "dest": "icons/s.txt"})",
         "refused " + (reskin / "sneaky.txt").string() + ": it lies outside the reskin folder " +
             reskin.string()},
        {R"({"type": "file", "source": "ok.txt", "dest": "../outside.txt"})",
         R"(refused fetch entry 1 ("dest": "../outside.txt"): its path climbs out with "..")"},
        {R"({"type": "file", "source": "ok.txt", "dest": "/tmp/outside.txt"})",
         R"(refused fetch entry 1 ("dest": "/tmp/outside.txt"): its path is absolute)"},
    };
    for (const refused& c : cases) {
        log.clear();
        fetch(R"({"fetch": [)" + c.entry +
              R"(, {"type": "file", "source": "ok.txt", "dest": "icons/ok.txt"}]})");
        EXPECT_EQ(errors(), std::vector<std::string>{c.line});
        EXPECT_TRUE(fs::is_empty(data / "icons")) << "the list stops at the refused entry";
    }
    EXPECT_FALSE(fs::exists(project / "outside.txt"));
    EXPECT_FALSE(fs::exists("/tmp/outside.txt"));
}

TEST_F(files_fetcher, a_path_with_a_nul_or_a_dot_part_is_refused_naming_its_entry) {
    // The system ends a name at a NUL: "..\u0000x" would open ".." and "a\u0000b.txt" write "a".
    write_text(reskin / "ok.txt", "ok");
    // A name cut at its NUL would find this file, so the source case can't pass merely because
    // nothing is there.
    write_text(reskin / "a", "source cut at the NUL");
    // With this folder in place the system could follow "icons/sub/../../../x": two steps up reach
    // data, the third its parent.
    fs::create_directories(data / "icons" / "sub");
    struct refused {
        std::string entry;
        std::string line;
    };
    const std::vector<refused> cases = {
        {R"({"type": "file", "source": "ok.txt", "dest": "..\u0000x"})",
         R"(refused fetch entry 2 ("dest": "..\x00x"): its path holds a NUL byte)"},
        {R"({"type": "file", "source": "ok.txt", "dest": "..\u0000x/escape.txt"})",
         R"(refused fetch entry 2 ("dest": "..\x00x/escape.txt"): its path holds a NUL byte)"},
        {R"({"type": "file", "source": "ok.txt", "dest": "icons/..\u0000x"})",
         R"(refused fetch entry 2 ("dest": "icons/..\x00x"): its path holds a NUL byte)"},
        {R"({"type": "file", "source": "ok.txt", "dest": "a\u0000b.txt"})",
         R"(refused fetch entry 2 ("dest": "a\x00b.txt"): its path holds a NUL byte)"},
        {R"({"type": "file", "source": "a\u0000.txt", "dest": "icons/a.txt"})",
         R"(refused fetch entry 2 ("source": "a\x00.txt"): its path holds a NUL byte)"},
        {R"({"type": "image", "source": "ok.txt", "dest": "icons/\u0001.png"})",
         R"(refused fetch entry 2 ("dest": "icons/\x01.png"): its path holds a control character)"},
        {R"({"type": "file", "source": "ok.txt", "dest": "icons/sub/../../../x"})",
         R"(refused fetch entry 2 ("dest": "icons/sub/../../../x"): its path climbs out with "..")"},
        {R"({"type": "file", "source": "ok.txt", "dest": "icons/./ok.txt"})",
         R"(refused fetch entry 2 ("dest": "icons/./ok.txt"): its path has a "." part)"},
        {R"({"type": "file", "source": "ok.txt", "dest": "."})",
         R"(refused fetch entry 2 ("dest": "."): its path has a "." part)"},
    };
    // Taken before the first fetch, with data/icons holding only sub, so each round has to return
    // the project to this state.
    const auto project_before = snapshot(project);
    const auto root_before = snapshot(root);
    for (const refused& c : cases) {
        log.clear();
        fetch(R"({"fetch": [{"type": "file", "source": "ok.txt", "dest": "icons/first.txt"}, )" +
              c.entry + R"(, {"type": "file", "source": "ok.txt", "dest": "icons/ok.txt"}]})");
        EXPECT_EQ(errors(), std::vector<std::string>{c.line});
        // The entry before is fetched, nothing at or after the refused one.
        EXPECT_EQ(read_text(data / "icons" / "first.txt"), "ok");
        EXPECT_FALSE(fs::exists(data / "icons" / "ok.txt")) << c.line;
        // This copy is the one permitted change, so it goes before the project is compared.
        fs::remove(data / "icons" / "first.txt");
        // Nothing written anywhere else: not in the data path's parent nor beside the project.
        EXPECT_EQ(snapshot(project), project_before) << c.line;
        auto root_now = snapshot(root);
        root_now.erase("fetch.json");
        auto root_then = root_before;
        root_then.erase("fetch.json");
        EXPECT_EQ(root_now, root_then) << c.line;
    }
}

TEST_F(files_fetcher, a_missing_list_is_the_three_reader_lines_and_an_empty_one_nothing) {
    // A missing list gives three lines, the first naming its path. Its spelling is matched letter
    // by letter, so a change of the reader's text has to be made here too.
    Core::FilesFetcher::Fetch(root / "no_list.json", reskin);
    ASSERT_EQ(errors().size(), 3u);
    EXPECT_EQ(errors()[0],
              "somthing warng reasing json in path:" + (root / "no_list.json").string());
    log.clear();
    // An empty file, an object without "fetch" and an empty array are each a list of nothing, not
    // a failure.
    fetch("");
    fetch("{}");
    fetch(R"({"fetch": []})");
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(files_fetcher, a_destination_that_is_or_passes_a_link_is_refused) {
    write_text(reskin / "ok.txt", "ok");
    fs::create_directories(root / "outside");
    write_text(root / "outside" / "existing.txt", "outside");
    // The target does not exist yet: writing through this link would create it outside the data
    // path.
    fs::create_symlink(root / "outside" / "new.txt", data / "icons" / "dangling.txt");
    fs::create_symlink(root / "outside" / "existing.txt", data / "icons" / "existing.txt");
    // This link leads back into the data path itself, and is refused all the same: the rule is
    // against links, not against where they lead.
    fs::create_directory_symlink(data / "icons", data / "alias");
    struct refused {
        std::string dest;
        fs::path link;
    };
    // link is the part the line must blame: the destination itself for the first two, the folder
    // on the way for alias.
    const std::vector<refused> cases = {
        {"icons/dangling.txt", data / "icons" / "dangling.txt"},
        {"icons/existing.txt", data / "icons" / "existing.txt"},
        {"alias/ok.txt", data / "alias"},
    };
    for (const refused& c : cases) {
        log.clear();
        fetch(R"({"fetch": [{"type": "file", "source": "ok.txt", "dest": ")" + c.dest + R"("}]})");
        EXPECT_EQ(errors(), std::vector<std::string>{"refused " + (data / c.dest).string() + ": " +
                                                     c.link.string() + " is a symbolic link"});
    }
    EXPECT_FALSE(fs::exists(root / "outside" / "new.txt"));
    EXPECT_EQ(read_text(root / "outside" / "existing.txt"), "outside");
    EXPECT_FALSE(fs::exists(data / "icons" / "ok.txt"));
}

TEST_F(files_fetcher, a_fifo_or_a_device_is_refused_without_waiting_on_it) {
    // Opening a FIFO to read waits for a writer, and none exists here, so a fetcher that opened
    // one plainly would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo((reskin / "pipe.png").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo((reskin / "pipe.txt").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo((root / "list_pipe.json").c_str(), 0644), 0);
    // Reading /dev/zero never reaches an end, so the kind of the file has to be known before its
    // content is read.
    fs::create_symlink("/dev/zero", root / "zero.json");
    fetch(R"({"fetch": [
        {"type": "image", "width": 8, "height": 8, "source": "pipe.png", "dest": "icons/a.png"}]})");
    fetch(R"({"fetch": [{"type": "file", "source": "pipe.txt", "dest": "icons/b.txt"}]})");
    Core::FilesFetcher::Fetch(root / "list_pipe.json", reskin);
    Core::FilesFetcher::Fetch(root / "zero.json", reskin);
    // The log is not cleared between the four fetches: one line for each entry and three for each
    // list, 1 + 1 + 3 + 3 = 8.
    EXPECT_EQ(errors(),
              (std::vector<std::string>{
                  "it is a FIFO, not a regular file\ncan't read " + (reskin / "pipe.png").string(),
                  "can't replace " + (reskin / "pipe.txt").string() + " to " +
                      (data / "icons" / "b.txt").string() + ": it is a FIFO, not a regular file",
                  "somthing warng reasing json in path:" + (root / "list_pipe.json").string(),
                  "more data:",
                  "file error: it is a FIFO, not a regular file",
                  "somthing warng reasing json in path:" + (root / "zero.json").string(),
                  "more data:",
                  "file error: it is a device, not a regular file",
              }));
    EXPECT_TRUE(fs::is_empty(data / "icons"));
}

namespace {

/// The file events of the watched folders, in the order they happened: "open NAME" for a
/// file opened in the reskin folder, "write NAME" for a file moved into place in the data path.
class file_events {
  public:
    // Both watches begin here, and earlier events are not seen. A test must therefore write its
    // sources before it makes this object, or its own opens would be counted. IN_NONBLOCK makes
    // the later read return when the queue is empty rather than wait for more.
    file_events(const fs::path& reads, const fs::path& writes)
        : _fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        // Only this watch number is kept: with two watches on the descriptor, an event that is not
        // from this one is from the data path.
        _reads = ::inotify_add_watch(_fd, reads.c_str(), IN_OPEN);
        ::inotify_add_watch(_fd, writes.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
    }
    ~file_events() { ::close(_fd); }

    std::vector<std::string> taken() {
        std::vector<std::string> events;
        alignas(inotify_event) char buffer[1 << 16];
        for (ssize_t got; (got = ::read(_fd, buffer, sizeof buffer)) > 0;) {
            for (char* at = buffer; at < buffer + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                // len is 0 when the event is about the watched folder itself. Otherwise the name
                // is padded with NUL bytes, and the string takes it up to the first.
                const std::string name = event->len > 0 ? event->name : "";
                if (event->wd == _reads) {
                    events.push_back("open " + name);
                } else if ((event->mask & IN_MOVED_TO) != 0) {
                    events.push_back("write " + name);
                }
                // A record is a fixed head and len bytes of name, so the step varies: 16 bytes of
                // head with 16 of padded name is 32.
                at += sizeof(inotify_event) + event->len;
            }
        }
        return events;
    }

  private:
    int _fd;
    int _reads = -1;
};

}  // namespace

TEST_F(files_fetcher, no_picture_past_the_stop_of_the_list_is_read) {
    write_text(reskin / "one.png", png_text(16, 16, 1));
    write_text(reskin / "wrong.png", png_text(10, 10, 2));
    write_text(reskin / "after.png", png_text(16, 16, 3));
    write_text(reskin / "later.png", png_text(16, 16, 4));
    write_text(root / "fetch.json", R"({"fetch": [
        {"type": "image", "width": 16, "height": 16, "source": "one.png", "dest": "icons/one.png"},
        {"type": "image", "width": 16, "height": 16, "source": "wrong.png", "dest": "icons/wrong.png"},
        {"type": "image", "width": 16, "height": 16, "source": "after.png", "dest": "icons/after.png"},
        {"type": "image", "width": 16, "height": 16, "source": "later.png", "dest": "icons/later.png"}]})");
    file_events events(reskin, data / "icons");

    Core::FilesFetcher::Fetch(root / "fetch.json", reskin);

    EXPECT_EQ(errors(), std::vector<std::string>{
                            "the size of the image is incorrect \nvalue: 10X10  should be: 16X16"});
    // wrong.png is opened to learn its size before one.png is moved into place, and its failure
    // does not take that copy back. after.png and later.png are never opened.
    EXPECT_EQ(events.taken(),
              (std::vector<std::string>{"open one.png", "open wrong.png", "write one.png"}));
}

TEST_F(files_fetcher, pictures_are_checked_ahead_only_as_far_as_the_memory_budget_holds) {
    // Each 64 by 64 picture takes 16 KB decoded; the budget holds one at a time, so a picture
    // is read (to learn its size) at most one ahead of the one being decoded and written.
    std::string list = R"({"fetch": [)";
    for (int i = 0; i < 3; ++i) {
        write_text(reskin / fmt::format("p{}.png", i), png_text(64, 64, i));
        list += fmt::format(R"({}{{"type": "image", "width": 64, "height": 64, )"
                            R"("source": "p{}.png", "dest": "icons/p{}.png"}})",
                            i == 0 ? "" : ", ", i, i);
    }
    write_text(root / "fetch.json", list + "]}");
    // 64 × 64 × 4 = 16384 bytes fit in 20000, while two pictures, 32768, do not.
    Core::set_decode_memory_budget(20000);
    file_events events(reskin, data / "icons");

    Core::FilesFetcher::Fetch(root / "fetch.json", reskin);

    EXPECT_TRUE(errors().empty()) << errors()[0];
    // p1 is opened while p0 holds the budget, but its decode has to wait; p2 is opened only once
    // p0 is written and its share is free.
    EXPECT_EQ(events.taken(),
              (std::vector<std::string>{"open p0.png", "open p1.png", "write p0.png", "open p2.png",
                                        "write p1.png", "write p2.png"}));
}

TEST_F(files_fetcher, a_picture_cut_short_ends_the_look_ahead_before_the_next_is_opened) {
    const std::string cut = png_text(16, 16, 1);
    // Without the 12 byte IEND chunk the cut shows as soon as the file is read, so the look-ahead
    // ends here.
    write_text(reskin / "cut.png", cut.substr(0, cut.size() - 12));
    write_text(reskin / "after.png", png_text(16, 16, 2));
    write_text(root / "fetch.json", R"({"fetch": [
        {"type": "image", "width": 16, "height": 16, "source": "cut.png", "dest": "icons/cut.png"},
        {"type": "image", "width": 16, "height": 16, "source": "after.png", "dest": "icons/after.png"}]})");
    file_events events(reskin, data / "icons");

    Core::FilesFetcher::Fetch(root / "fetch.json", reskin);

    ASSERT_EQ(errors().size(), 2u);
    EXPECT_EQ(events.taken(), std::vector<std::string>{"open cut.png"});
    EXPECT_TRUE(fs::is_empty(data / "icons"));
}

TEST_F(files_fetcher, no_copy_past_a_picture_whose_body_fails_to_decode_is_written) {
    // Its header and end mark are sound, so the pictures after it are decoded ahead; they must
    // leave nothing behind, not even a temporary file beside their destinations.
    std::string damaged = png_text(16, 16, 1);
    const std::size_t idat = damaged.find("IDAT");
    ASSERT_NE(idat, std::string::npos);
    // The data starts 4 bytes after the chunk's type. Its first two bytes, the zlib header, are
    // spared and the next eight are changed, so the damage lies in the compressed data, past what
    // a look at the picture's header sees.
    for (std::size_t at = idat + 6; at < idat + 14; ++at) {
        damaged[at] = static_cast<char>(damaged[at] ^ 0x5A);
    }
    write_text(reskin / "one.png", png_text(16, 16, 0));
    write_text(reskin / "damaged.png", damaged);
    std::string list = R"({"fetch": [
        {"type": "image", "width": 16, "height": 16, "source": "one.png", "dest": "icons/one.png"},
        {"type": "image", "width": 16, "height": 16, "source": "damaged.png", "dest": "icons/damaged.png"})";
    for (int i = 0; i < 12; ++i) {
        write_text(reskin / fmt::format("p{}.png", i), png_text(16, 16, i + 2));
        list += fmt::format(R"(, {{"type": "image", "width": 16, "height": 16, )"
                            R"("source": "p{}.png", "dest": "icons/p{}.png"}})",
                            i, i);
    }
    write_text(root / "fetch.json", list + "]}");
    file_events events(reskin, data / "icons");
    // A second queue for creations: a temporary file made and deleted again would show here, while
    // file_events reports only moves into place.
    const int created = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(created, 0);
    ::inotify_add_watch(created, (data / "icons").c_str(), IN_CREATE);

    Core::FilesFetcher::Fetch(root / "fetch.json", reskin);

    int files_created = 0;
    alignas(inotify_event) char buffer[1 << 16];
    for (ssize_t got; (got = ::read(created, buffer, sizeof buffer)) > 0;) {
        for (char* at = buffer; at < buffer + got;) {
            ++files_created;
            at += sizeof(inotify_event) + reinterpret_cast<const inotify_event*>(at)->len;
        }
    }
    ::close(created);
    // one.png is made once under a temporary name and then moved, and a move is no creation, so
    // the count is 1.
    EXPECT_EQ(files_created, 1) << "only the copy of one.png is written";
    ASSERT_FALSE(errors().empty());
    EXPECT_TRUE(errors()[0].starts_with("can't decode " + (reskin / "damaged.png").string()))
        << errors()[0];
    std::vector<std::string> left;
    for (const fs::directory_entry& entry : fs::directory_iterator(data / "icons")) {
        left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{"one.png"});
    const std::vector<std::string> taken = events.taken();
    EXPECT_EQ(std::count(taken.begin(), taken.end(), "write one.png"), 1);
    EXPECT_EQ(std::count_if(taken.begin(), taken.end(),
                            [](const std::string& e) { return e.starts_with("write "); }),
              1);
}
