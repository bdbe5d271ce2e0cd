// scripts/reserve-build-number.sh against a local bare repository: the first reservation makes
// the branch, reservations at once each get a number of their own, and the builds folder is
// left one short so that update-version advances it to exactly the reserved number.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/testing/program_runner.hpp"
#include "tests/apps/scratch_git.hpp"

namespace {

namespace fs = std::filesystem;

const std::string script = (test_git::source_dir / "scripts" / "reserve-build-number.sh").string();
const std::string tool = MEMORY_BINARY_DIR "/apps/reskin-tool";

std::string record(int n) {
    return "{\"last_build_number\":" + std::to_string(n) + "}";
}

class reserve_build_number : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(
            test_git::git(root.path(), {"init", "-q", "--bare", remote().string()}, root.out())
                .status,
            0);
    }

    fs::path remote() const { return root.path() / "numbers.git"; }
    fs::path builds(const std::string& job = "job") const { return root.path() / job / "builds"; }

    std::vector<std::string> args(const std::string& name, const std::string& job = "job") const {
        return {name,           "--remote",          remote().string(), "--branch", "reskin-builds",
                "--builds-dir", builds(job).string()};
    }
    test_programs::run_result reserve(const std::string& name, const std::string& job = "job") {
        return test_programs::run(script, args(name, job), root.out());
    }
    test_programs::child start(const std::string& name, const std::string& job) {
        return test_programs::spawn(script, args(name, job), root.out(), {}, {}, job + "-");
    }

    test_programs::run_result remote_git(const std::vector<std::string>& args) {
        return test_git::git(remote(), args, root.out());
    }
    /// The branch's record of `name`, or "" when there is none.
    std::string stored(const std::string& name) {
        const test_programs::run_result show =
            remote_git({"show", "reskin-builds:" + name + "/data.json"});
        return show.status == 0 ? show.out : "";
    }
    /// A clone of the numbers branch at `work`, to change the records by hand.
    bool clone_branch(const fs::path& work) {
        return test_git::git(
                   root.path(),
                   {"clone", "-q", "-b", "reskin-builds", remote().string(), work.string()},
                   root.out())
                   .status == 0;
    }
    std::string tip() { return remote_git({"rev-parse", "-q", "--verify", "reskin-builds"}).out; }
    int commits() {
        const test_programs::run_result n = remote_git({"rev-list", "--count", "reskin-builds"});
        return n.status == 0 ? std::stoi(n.out) : 0;
    }
    /// The builds folder's record of `name` that the job's update-version reads.
    std::string handed(const std::string& name, const std::string& job = "job") const {
        return test_programs::read_all(builds(job) / "reskins_builds" / name / "data.json");
    }

    test_git::scratch_folder root;
};

TEST_F(reserve_build_number,
       the_first_reservation_makes_the_branch_and_update_version_lands_on_it) {
    const test_programs::run_result first = reserve("zoo");
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, "1\n");
    EXPECT_EQ(stored("zoo"), record(1));
    EXPECT_EQ(commits(), 1);
    EXPECT_EQ(remote_git({"log", "-1", "--format=%P", "reskin-builds"}).out, "\n")
        << "the branch starts with an orphan commit";
    EXPECT_EQ(handed("zoo"), record(0));

    // The job's own update-version advances the builds folder to exactly the reserved number.
    fs::create_directories(root.path() / "reskins" / "zoo");
    const std::vector<std::string> update = {"--builds-dir", builds().string(), "update-version",
                                             (root.path() / "reskins" / "zoo").string()};
    const test_programs::run_result advanced = test_programs::run(tool, update, root.out());
    ASSERT_EQ(advanced.status, 0) << advanced.err;
    EXPECT_EQ(advanced.out, "1.1\n");

    // A reskin never built, on a branch that exists, starts at 1 and leaves the others alone.
    const test_programs::run_result meadow = reserve("meadow");
    ASSERT_EQ(meadow.status, 0) << meadow.err;
    EXPECT_EQ(meadow.out, "1\n");
    EXPECT_EQ(stored("zoo"), record(1));
    EXPECT_EQ(stored("meadow"), record(1));

    // The next job of zoo, even on a fresh machine whose builds folder is empty, gets 2.
    const test_programs::run_result again = reserve("zoo", "fresh-machine");
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, "2\n");
    EXPECT_EQ(handed("zoo", "fresh-machine"), record(1));
    EXPECT_EQ(stored("zoo"), record(2));
    EXPECT_EQ(commits(), 3);
}

/// The remote's pre-receive hook holds the first push until the test releases it, so a second
/// reservation reads the branch and lands in between: the race, every time.
void hold_first_push(const fs::path& remote, const fs::path& root) {
    const fs::path hook = remote / "hooks" / "pre-receive";
    test_git::write_file(hook,
                         "#!/bin/sh\n"
                         "cat >/dev/null\n"
                         "if mkdir '" +
                             (root / "held").string() +
                             "' 2>/dev/null; then\n"
                             "  : > '" +
                             (root / "first-push-waiting").string() +
                             "'\n"
                             "  i=0\n"
                             "  while [ ! -e '" +
                             (root / "release").string() +
                             "' ] && [ $i -lt 6000 ]; do\n"
                             "    sleep 0.01; i=$((i + 1))\n"
                             "  done\n"
                             "fi\n");
    fs::permissions(hook, fs::perms::owner_all);
}

/// Waits (a bounded time) for `file` to exist.
bool appears(const fs::path& file) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(file)) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST_F(reserve_build_number, reservations_at_once_each_take_a_number_of_their_own) {
    ASSERT_EQ(reserve("zoo").status, 0);
    int last = 1;

    // The loser of a held race: it read the branch before the other pushed, and tries again.
    hold_first_push(remote(), root.path());
    test_programs::child held = start("zoo", "held");
    ASSERT_TRUE(appears(root.path() / "first-push-waiting"));
    const test_programs::run_result between = start("zoo", "between").wait();
    test_git::write_file(root.path() / "release", "");
    const test_programs::run_result loser = held.wait();
    ASSERT_EQ(between.status, 0) << between.err;
    ASSERT_EQ(loser.status, 0) << loser.err;
    EXPECT_EQ(between.out, std::to_string(last + 1) + "\n");
    EXPECT_EQ(loser.out, std::to_string(last + 2) + "\n");
    EXPECT_NE(loser.err.find("reskin-builds moved while reserving zoo's number; trying again"),
              std::string::npos)
        << loser.err;
    EXPECT_EQ(handed("zoo", "held"), record(last + 1));
    EXPECT_EQ(handed("zoo", "between"), record(last));
    last += 2;
    EXPECT_EQ(stored("zoo"), record(last));
    fs::remove(remote() / "hooks" / "pre-receive");

    // Free races, started together: two, then six (jobs in one second would make the very same
    // commit, and the second push would pass as "already there").
    for (const int jobs : {2, 6}) {
        SCOPED_TRACE(std::to_string(jobs) + " at once");
        std::vector<test_programs::child> running;
        for (int j = 0; j < jobs; ++j) {
            running.push_back(
                start("zoo", "free" + std::to_string(jobs) + "-" + std::to_string(j)));
        }
        std::set<int> numbers;
        for (test_programs::child& c : running) {
            const test_programs::run_result r = c.wait();
            ASSERT_EQ(r.status, 0) << r.err;
            numbers.insert(std::stoi(r.out));
        }
        std::set<int> expected;
        for (int n = last + 1; n <= last + jobs; ++n) {
            expected.insert(n);
        }
        EXPECT_EQ(numbers, expected) << "no number twice, none skipped";
        last += jobs;
        EXPECT_EQ(stored("zoo"), record(last));
    }
    EXPECT_EQ(commits(), last) << "one commit a reservation";
}

TEST_F(reserve_build_number, a_refused_name_a_broken_record_or_no_remote_changes_nothing) {
    // A name that reads as an option is refused too: "-h" printed the help and reserved nothing.
    for (const char* name : {"", "a b", "../x", "x/y", ".hidden", "..", "x;true", "caf\xc3\xa9",
                             "-h", "--help", "-x", "a.b"}) {
        SCOPED_TRACE(name);
        const test_programs::run_result r = reserve(name);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(r.err.starts_with("reserve-build-number.sh: a reskin's name ")) << r.err;
    }
    EXPECT_EQ(remote_git({"branch", "--list"}).out, "") << "nothing pushed";
    EXPECT_FALSE(fs::exists(builds())) << "nothing written";

    // A record that is not one is left as it is: starting over at 1 would repeat numbers.
    ASSERT_EQ(reserve("zoo").status, 0);
    const fs::path work = root.path() / "work";
    ASSERT_TRUE(clone_branch(work));
    test_git::write_file(work / "zoo" / "data.json", "{\"last_build_number\":\"seven\"}");
    ASSERT_EQ(test_git::git(work, {"commit", "-q", "-am", "broken"}, root.out()).status, 0);
    ASSERT_EQ(test_git::git(work, {"push", "-q", "origin", "reskin-builds"}, root.out()).status, 0);
    const std::string broken_tip = tip();
    fs::remove_all(builds());
    const test_programs::run_result broken = reserve("zoo");
    EXPECT_EQ(broken.status, 1);
    EXPECT_EQ(broken.out, "");
    EXPECT_NE(broken.err.find("zoo/data.json of reskin-builds in " + remote().string() +
                              " is not a build record"),
              std::string::npos)
        << broken.err;
    EXPECT_EQ(tip(), broken_tip);
    EXPECT_FALSE(fs::exists(builds()));

    // A remote that turns the push down (a protected branch) is an error at once, not a race
    // to retry: the branch did not move.
    const fs::path hook = remote() / "hooks" / "pre-receive";
    test_git::write_file(hook, "#!/bin/sh\necho 'the branch is protected' >&2\nexit 1\n");
    fs::permissions(hook, fs::perms::owner_all);
    ASSERT_EQ(remote_git({"update-ref", "refs/heads/reskin-builds", "reskin-builds~1"}).status, 0);
    const std::string protected_tip = tip();
    const test_programs::run_result refused = reserve("zoo");
    EXPECT_EQ(refused.status, 1);
    // In the remote's own words, not git's closing "Done".
    EXPECT_NE(refused.err.find("refused the push to reskin-builds: the branch is protected "
                               "(pre-receive hook declined)\n"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(refused.err.find("trying again"), std::string::npos) << refused.err;
    EXPECT_EQ(tip(), protected_tip);
    EXPECT_FALSE(fs::exists(builds()));
    fs::remove(hook);

    const std::vector<std::string> nowhere = {"zoo", "--remote", (root.path() / "none").string(),
                                              "--builds-dir", builds().string()};
    const test_programs::run_result unreachable = test_programs::run(script, nowhere, root.out());
    EXPECT_EQ(unreachable.status, 1);
    EXPECT_NE(unreachable.err.find("reserve-build-number.sh: can't read " +
                                   (root.path() / "none").string() + ": "),
              std::string::npos)
        << unreachable.err;
    EXPECT_FALSE(fs::exists(builds()));
}

TEST_F(reserve_build_number, every_broken_shape_of_a_record_is_one_line_and_changes_nothing) {
    ASSERT_EQ(reserve("zoo").status, 0);
    const fs::path work = root.path() / "work";
    ASSERT_TRUE(clone_branch(work));
    struct shape_case {
        const char* made;  // shell text run in the clone's zoo/ place, after zoo/ is removed
        const char* line;  // what the one line says after "zoo/data.json of ... is "
    };
    const std::vector<shape_case> cases = {
        {"mkdir -p zoo/data.json && echo 1 >zoo/data.json/x",
         "a folder, not a build record ({\"last_build_number\":N})"},
        {"echo 1 >zoo", "missing: zoo is a file, not a folder"},
        {"ln -s elsewhere zoo", "missing: zoo is a link, not a folder"},
        {"mkdir zoo && ln -s ../meadow.json zoo/data.json",
         "a link, not a build record ({\"last_build_number\":N})"},
        {"mkdir zoo && echo 1 >zoo/other.json", "missing: the folder zoo holds no data.json"},
        {"mkdir zoo && printf '{\"last_build_number\":-1}' >zoo/data.json",
         "not a build record ({\"last_build_number\":N})"},
    };
    for (const shape_case& c : cases) {
        SCOPED_TRACE(c.made);
        ASSERT_EQ(test_programs::run("/bin/sh",
                                     {"-c", std::string("cd '") + work.string() +
                                                "' && git rm -rqf zoo && " + c.made +
                                                " && git add -A && git -c user.name=t -c "
                                                "user.email=t@localhost commit -qm shape && "
                                                "git push -q origin reskin-builds"},
                                     root.out())
                      .status,
                  0);
        const std::string before = tip();
        fs::remove_all(builds());
        const test_programs::run_result r = reserve("zoo");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "reserve-build-number.sh: zoo/data.json of reskin-builds in " +
                             remote().string() + " is " + c.line + "; left as it is\n");
        EXPECT_EQ(tip(), before);
        EXPECT_FALSE(fs::exists(builds()));
    }
}

TEST_F(reserve_build_number, runs_sharing_a_repo_take_turns_and_leave_it_as_it_was) {
    // A full clone of a repository with history, as a CI checkout with fetch-depth 0 is, whose
    // remote "numbers" keeps the numbers; ten runs given it at once.
    const fs::path project = root.path() / "project";
    ASSERT_EQ(test_git::git(root.path(), {"init", "-q", project.string()}, root.out()).status, 0);
    for (int n = 0; n < 3; ++n) {
        test_git::write_file(project / "file.txt", std::to_string(n));
        ASSERT_EQ(test_git::git(project, {"add", "file.txt"}, root.out()).status, 0);
        ASSERT_EQ(test_git::git(project, {"commit", "-q", "-m", "c"}, root.out()).status, 0);
    }
    ASSERT_EQ(
        test_git::git(project, {"remote", "add", "numbers", remote().string()}, root.out()).status,
        0);
    const auto state = [&] {
        // Every file of the git folder with its size, and the refs: what a run must not change.
        std::string listing =
            test_git::git(project, {"for-each-ref", "--format=%(refname) %(objectname)"},
                          root.out())
                .out;
        for (const auto& entry : fs::recursive_directory_iterator(project / ".git")) {
            if (entry.is_regular_file()) {
                listing += entry.path().lexically_relative(project).string() + " " +
                           std::to_string(entry.file_size()) + "\n";
            }
        }
        return listing;
    };
    ASSERT_EQ(reserve("zoo").status, 0);
    const std::string before = state();
    std::vector<test_programs::child> running;
    for (int j = 0; j < 10; ++j) {
        const std::string job = "shared" + std::to_string(j);
        running.push_back(
            test_programs::spawn(script,
                                 {"zoo", "--remote", "numbers", "--repo", project.string(),
                                  "--builds-dir", builds(job).string()},
                                 root.out(), {}, {}, job + "-"));
    }
    std::set<int> numbers;
    for (test_programs::child& c : running) {
        const test_programs::run_result r = c.wait();
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("shallow"), std::string::npos) << r.err;
        numbers.insert(std::stoi(r.out));
    }
    EXPECT_EQ(numbers.size(), 10u);
    EXPECT_EQ(*numbers.begin(), 2);
    EXPECT_EQ(*numbers.rbegin(), 11);
    EXPECT_EQ(stored("zoo"), record(11));
    EXPECT_FALSE(fs::exists(project / ".git" / "shallow"));
    EXPECT_EQ(state(), before);
}

// An https remote on 127.0.0.1 that notes the Authorization header of every request it gets
// and turns each down; its port goes into a file once it listens.
constexpr const char* NOTING_SERVER = R"(import http.server, os, ssl, sys
log, cert, key, port_file = sys.argv[1:5]
class Handler(http.server.BaseHTTPRequestHandler):
    def answer(self):
        with open(log, "a") as f:
            f.write(self.headers.get("Authorization", "-") + "\n")
        self.send_response(403)
        self.send_header("Content-Length", "0")
        self.end_headers()
    do_GET = answer
    do_POST = answer
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
with open(port_file + ".new", "w") as f:
    f.write(str(server.server_port))
os.rename(port_file + ".new", port_file)
server.serve_forever()
)";

TEST_F(reserve_build_number, a_token_goes_to_the_https_remote_as_a_header_and_nowhere_else) {
    const fs::path dir = root.path() / "https";
    fs::create_directories(dir);
    const test_programs::run_result cert = test_programs::run(
        "/usr/bin/openssl",
        {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
         "-keyout", (dir / "key.pem").string(), "-out", (dir / "cert.pem").string(), "-days", "1",
         "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"},
        root.out());
    ASSERT_EQ(cert.status, 0) << cert.err;
    test_git::write_file(dir / "server.py", NOTING_SERVER);
    test_programs::child server = test_programs::spawn(
        "/usr/bin/python3",
        {(dir / "server.py").string(), (dir / "requests.txt").string(), (dir / "cert.pem").string(),
         (dir / "key.pem").string(), (dir / "port").string()},
        root.out(), {}, {}, "server-");
    for (int i = 0; i < 1000 && !fs::exists(dir / "port"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(fs::exists(dir / "port")) << test_programs::read_all(server.err_path);
    const std::string url =
        "https://127.0.0.1:" + test_programs::read_all(dir / "port") + "/numbers.git";
    // The CI checkout, which keeps no credentials: its remote "origin" is the https remote.
    const fs::path checkout = root.path() / "checkout";
    ASSERT_EQ(test_git::git(root.path(), {"init", "-q", checkout.string()}, root.out()).status, 0);
    ASSERT_EQ(test_git::git(checkout, {"remote", "add", "origin", url}, root.out()).status, 0);
    const std::string config_before = test_programs::read_all(checkout / ".git" / "config");

    const std::string token = "ghs_test-token-4711";
    const struct {
        std::string what;
        std::vector<std::string> env;
        std::string header;
    } cases[] = {
        {"with the step's token",
         {"GITHUB_TOKEN=" + token},
         // base64 of "x-access-token:" and the token
         "basic eC1hY2Nlc3MtdG9rZW46Z2hzX3Rlc3QtdG9rZW4tNDcxMQ=="},
        {"without one", {}, "-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(dir / "requests.txt");
        std::vector<std::string> env = c.env;
        env.insert(env.end(),
                   {"GIT_SSL_CAINFO=" + (dir / "cert.pem").string(), "GIT_TERMINAL_PROMPT=0"});
        const test_programs::run_result r =
            test_programs::spawn(script,
                                 {"zoo", "--remote", "origin", "--repo", checkout.string(),
                                  "--builds-dir", builds().string()},
                                 root.out(), {"GITHUB_TOKEN", "GH_TOKEN"}, env, "token-")
                .wait();
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("can't read origin: "), std::string::npos) << r.err;
        const std::string requests = test_programs::read_all(dir / "requests.txt");
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.substr(0, requests.find('\n')), c.header);
        // Never in the checkout's configuration, nor in what the script says.
        EXPECT_EQ(test_programs::read_all(checkout / ".git" / "config"), config_before);
        EXPECT_EQ(r.err.find(token), std::string::npos) << r.err;
    }
    server.process.send(SIGTERM);
    server.wait(std::chrono::seconds(10));
}

TEST_F(reserve_build_number, a_passed_build_is_recorded_with_its_commit_and_kept_by_reservations) {
    const fs::path project = root.path() / "project";
    ASSERT_EQ(test_git::git(root.path(), {"init", "-q", project.string()}, root.out()).status, 0);
    ASSERT_EQ(
        test_git::git(project, {"commit", "-q", "--allow-empty", "-m", "c"}, root.out()).status, 0);
    std::string built = test_git::git(project, {"rev-parse", "HEAD"}, root.out()).out;
    built = built.substr(0, built.find('\n'));
    ASSERT_EQ(reserve("zoo").status, 0);
    ASSERT_EQ(reserve("zoo").status, 0);
    const auto passed = [&](const std::string& commit) {
        return test_programs::run(script,
                                  {"zoo", "--succeeded", commit, "--repo", project.string(),
                                   "--remote", remote().string()},
                                  root.out());
    };
    const test_programs::run_result marked = passed("HEAD");
    ASSERT_EQ(marked.status, 0) << marked.err;
    EXPECT_EQ(marked.out, "");
    const std::string with_success = "{\"last_build_number\":2,\"last_success\":\"" + built + "\"}";
    EXPECT_EQ(stored("zoo"), with_success) << "the number stays";
    // The next reservation advances the number and keeps the passed build's commit.
    const test_programs::run_result next = reserve("zoo");
    ASSERT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(next.out, "3\n");
    EXPECT_EQ(stored("zoo"), "{\"last_build_number\":3,\"last_success\":\"" + built + "\"}");
    EXPECT_EQ(handed("zoo"), record(2));
    // What is no commit is a usage error, and nothing is recorded.
    const std::string before = tip();
    for (const std::string bad : {"no-such-revision", "--help"}) {
        const test_programs::run_result refused = passed(bad);
        EXPECT_EQ(refused.status, 2) << bad;
        EXPECT_NE(refused.err.find("not a commit"), std::string::npos) << refused.err;
    }
    EXPECT_EQ(tip(), before);
}

TEST_F(reserve_build_number, a_chunk_reserves_every_reskins_number_in_one_push_on_a_slow_remote) {
    ASSERT_EQ(reserve("zoo").status, 0);
    // Every push takes half a second in the remote's hook; three jobs run by hand race the
    // chunk for zoo's next number.
    const fs::path hook = remote() / "hooks" / "pre-receive";
    test_git::write_file(hook, "#!/bin/sh\nsleep 0.5\n");
    fs::permissions(hook, fs::perms::owner_all);
    std::string names = "[";
    for (int n = 1; n <= 255; ++n) {
        names += "\"r" + std::to_string(n) + "\",";
    }
    names += "\"zoo\"]";
    test_git::write_file(root.path() / "chunk.json", names);
    test_programs::child chunk =
        test_programs::spawn(script,
                             {"--chunk", (root.path() / "chunk.json").string(), "--remote",
                              remote().string(), "--branch", "reskin-builds"},
                             root.out(), {}, {}, "chunk-");
    std::vector<test_programs::child> by_hand;
    for (int j = 0; j < 3; ++j) {
        by_hand.push_back(start("zoo", "hand" + std::to_string(j)));
    }
    const test_programs::run_result listed = chunk.wait();
    ASSERT_EQ(listed.status, 0) << listed.err;
    const std::size_t said =
        listed.err.find("reserved the builds of 256 reskins in reskin-builds: ");
    ASSERT_NE(said, std::string::npos) << listed.err;
    // The pushes and tries it took, for the record.
    RecordProperty("chunk_of_256", listed.err.substr(said, listed.err.find('\n', said) - said));
    std::set<int> zoo_numbers;
    for (test_programs::child& c : by_hand) {
        const test_programs::run_result r = c.wait();
        ASSERT_EQ(r.status, 0) << r.err;
        zoo_numbers.insert(std::stoi(r.out));
    }
    std::string expected = "{";
    for (int n = 1; n <= 255; ++n) {
        expected += "\"r" + std::to_string(n) + "\":1,";
    }
    const std::size_t zoo_at = listed.out.find("\"zoo\":");
    ASSERT_NE(zoo_at, std::string::npos) << listed.out;
    const int chunk_zoo = std::stoi(listed.out.substr(zoo_at + 6));
    EXPECT_EQ(listed.out, expected + "\"zoo\":" + std::to_string(chunk_zoo) + "}\n");
    zoo_numbers.insert(chunk_zoo);
    EXPECT_EQ(zoo_numbers, (std::set<int>{2, 3, 4, 5})) << "no number twice, none skipped";
    EXPECT_EQ(stored("zoo"), record(5));
    EXPECT_EQ(stored("r1"), record(1));
    EXPECT_EQ(stored("r255"), record(1));
    fs::remove(hook);

    // Each job is handed its number: the builds folder one short, no remote asked.
    const test_programs::run_result handed_over = test_programs::run(
        script, {"r7", "--number", "1", "--builds-dir", builds("r7-job").string()}, root.out());
    ASSERT_EQ(handed_over.status, 0) << handed_over.err;
    EXPECT_EQ(handed_over.out, "1\n");
    EXPECT_EQ(handed("r7", "r7-job"), record(0));
    // As the workflow hands them: the chunk's whole output; a name it lacks (or no output at
    // all) reserves its own number, as a job run by hand does.
    struct numbers_case {
        std::string numbers;
        std::string name;
        std::string printed;
    };
    for (const numbers_case& c : std::vector<numbers_case>{{listed.out, "r9", "1\n"},
                                                           {listed.out, "newcomer", "1\n"},
                                                           {"", "r9", "2\n"},
                                                           {"{\"zoo\":12}", "zoo", "12\n"}}) {
        SCOPED_TRACE(c.name + " " + c.numbers.substr(0, 20));
        const test_programs::run_result r =
            test_programs::run(script,
                               {c.name, "--numbers", c.numbers, "--remote", remote().string(),
                                "--builds-dir", builds("numbers").string()},
                               root.out());
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.printed);
        EXPECT_EQ(handed(c.name, "numbers"), record(std::stoi(c.printed) - 1));
    }
    EXPECT_EQ(stored("r9"), record(2)) << "only the run without the chunk's number pushed";
    EXPECT_EQ(stored("zoo"), record(5));

    // A broken record leaves that reskin out, with its one line; the others are reserved.
    const fs::path work = root.path() / "work";
    ASSERT_TRUE(clone_branch(work));
    test_git::write_file(work / "r2" / "data.json", "broken");
    ASSERT_EQ(test_git::git(work, {"commit", "-q", "-am", "broken"}, root.out()).status, 0);
    ASSERT_EQ(test_git::git(work, {"push", "-q", "origin", "reskin-builds"}, root.out()).status, 0);
    test_git::write_file(root.path() / "three.txt", "r1\nr2\nr3\n");
    const test_programs::run_result partial = test_programs::run(
        script, {"--chunk", (root.path() / "three.txt").string(), "--remote", remote().string()},
        root.out());
    EXPECT_EQ(partial.status, 1);
    EXPECT_EQ(partial.out, "{\"r1\":2,\"r3\":2}\n");
    EXPECT_NE(partial.err.find("r2/data.json of reskin-builds in " + remote().string() +
                               " is not a build record"),
              std::string::npos)
        << partial.err;
    EXPECT_EQ(stored("r2"), "broken");
}

}  // namespace
