// Storing ball.cfg on the host: what lies beside it or where it points,
// who owns it, system calls that fail, and a kill at every step. Runs that
// need another user, a fault or a kill happen in a child process.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/model/host_files.h"
#include "support/case_name.h"
#include "support/host_call_faults.h"
#include "support/scratch_directory.h"

namespace {

using platform::file_status;
using scenario::call_fault;
using scenario::host_call;

const std::string OLD_RECORD("\x02\x00\x00\x01\x01\x01\x01\x01\x02\x02\x02\x02\x02", 13);
const std::string NEW_RECORD("\x01\x00\x00\x11\x1E\x20\x2D\x39\x48\x4B\x4D\x50\x52", 13);
constexpr uid_t USER = 65534;  // nobody
constexpr gid_t USER_GROUP = 65534;
constexpr uid_t NEIGHBOUR = 1234;
constexpr gid_t USERS = 100;

std::string read(const std::string& name) {
    if (std::filesystem::is_directory(name)) return "<directory>";
    std::ifstream in(name, std::ios::binary);
    if (!in) return "<absent>";
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void put(const std::string& name, const std::string& bytes, mode_t mode = 0644, uid_t uid = 0,
         gid_t gid = 0) {
    std::ofstream(name, std::ios::binary) << bytes;
    ASSERT_EQ(::chown(name.c_str(), uid, gid), 0);
    ASSERT_EQ(::chmod(name.c_str(), mode), 0);
}

void plant_link(const char* target, const char* name, uid_t owner = 0) {
    ASSERT_EQ(::symlink(target, name), 0);
    ASSERT_EQ(::lchown(name, owner, owner), 0);
}

struct stat status_of(const std::string& name) {
    struct stat st {};
    ::lstat(name.c_str(), &st);
    return st;
}

std::vector<std::string> listing() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator("."))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

// Scratch suffixes a test can plant things at: AAAAAA, BBBBBB, ...
std::function<std::string()> known_suffixes() {
    auto next = std::make_shared<char>('A');
    return [next] { return std::string(6, (*next)++); };
}

struct outcome {
    bool killed;
    file_status status;
};

// One store of the new record in a child process, as `uid` when not root.
outcome store_in_child(scenario::host_call_faults faults = {}, uid_t uid = 0, gid_t gid = 0) {
    pid_t pid = ::fork();
    if (pid == 0) {
        if (uid != 0 && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0))
            _exit(100);
        scenario::clear_host_faults();  // counts from this store on
        scenario::host_faults() = faults;
        model::host_files files;
        files.scratch_suffix = known_suffixes();
        auto bytes = reinterpret_cast<const uint8_t*>(NEW_RECORD.data());
        _exit(static_cast<int>(files.store("ball.cfg", bytes, 13)));
    }
    int wait_status = 0;
    ::waitpid(pid, &wait_status, 0);
    if (WIFSIGNALED(wait_status)) return {true, file_status::io_error};
    EXPECT_NE(WEXITSTATUS(wait_status), 100) << "cannot become the user";
    return {false, static_cast<file_status>(WEXITSTATUS(wait_status))};
}

file_status store_here() {
    model::host_files files;
    files.scratch_suffix = known_suffixes();
    return files.store("ball.cfg", reinterpret_cast<const uint8_t*>(NEW_RECORD.data()), 13);
}

// --- Things planted where the scratch file goes ----------------------------

struct planted_case {
    std::string what;
    bool ball_cfg_before;
    std::function<void()> plant;
    std::vector<std::string> planted;  // names the plant adds
};

class PlantedNames : public testing::TestWithParam<planted_case> {};

TEST_P(PlantedNames, ChangeNothingButBallCfg) {
    scenario::scratch_directory directory;
    const auto& c = GetParam();
    put("victim", "VICTIM");
    if (c.ball_cfg_before) put("ball.cfg", OLD_RECORD);
    c.plant();
    std::vector<std::string> before;
    for (const auto& name : c.planted) before.push_back(read(name));
    auto planted_stat = status_of(c.planted[0]);

    EXPECT_EQ(store_here(), file_status::ok);

    EXPECT_EQ(read("ball.cfg"), NEW_RECORD);
    EXPECT_TRUE(S_ISREG(status_of("ball.cfg").st_mode));
    EXPECT_EQ(read("victim"), "VICTIM");
    for (std::size_t i = 0; i < c.planted.size(); ++i)
        EXPECT_EQ(read(c.planted[i]), before[i]) << c.planted[i];
    EXPECT_EQ(status_of(c.planted[0]).st_ino, planted_stat.st_ino);
    auto names = c.planted;
    names.push_back("victim");
    names.push_back("ball.cfg");
    EXPECT_EQ(listing(), sorted(names));
}

std::vector<planted_case> planted_cases() {
    std::vector<planted_case> plain = {
        {"link at the scratch name",
         false,
         [] { plant_link("victim", "ball.cfg.AAAAAA"); },
         {"ball.cfg.AAAAAA"}},
        {"links at the first scratch names",
         false,
         [] {
             plant_link("victim", "ball.cfg.AAAAAA");
             plant_link("victim", "ball.cfg.BBBBBB");
         },
         {"ball.cfg.AAAAAA", "ball.cfg.BBBBBB"}},
        {"link at the old scratch name",
         false,
         [] { plant_link("victim", "ballcfg.new"); },
         {"ballcfg.new"}},
        {"dangling link at the scratch name",
         false,
         [] { plant_link("somewhere", "ball.cfg.AAAAAA"); },
         {"ball.cfg.AAAAAA"}},
        {"directory at the scratch name",
         false,
         [] { ::mkdir("ball.cfg.AAAAAA", 0755); },
         {"ball.cfg.AAAAAA"}},
        {"stale scratch file of another user",
         false,
         [] {
             put("ball.cfg.AAAAAA", "STALE", 0600, NEIGHBOUR, NEIGHBOUR);
             put("ballcfg.new", "STALE", 0600, NEIGHBOUR, NEIGHBOUR);
         },
         {"ball.cfg.AAAAAA", "ballcfg.new"}},
    };
    std::vector<planted_case> all;
    for (auto c : plain) {
        all.push_back(c);
        c.what += " over a file";
        c.ball_cfg_before = true;
        all.push_back(c);
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(FileStore, PlantedNames, testing::ValuesIn(planted_cases()),
                         scenario::case_name());

// --- What ball.cfg is --------------------------------------------------------

struct kind_case {
    std::string what;
    std::function<void()> setup;
    file_status status;
    std::function<void()> check;  // after the store
    std::vector<std::string> names;
};

class BallCfgKinds : public testing::TestWithParam<kind_case> {};

TEST_P(BallCfgKinds, AreKeptAsTheUserMadeThem) {
    scenario::scratch_directory directory;
    const auto& c = GetParam();
    c.setup();
    EXPECT_EQ(store_here(), c.status);
    c.check();
    EXPECT_EQ(listing(), sorted(c.names));
}

void expect_link(const char* name, const char* target) {
    char buffer[256] = {};
    ASSERT_GT(::readlink(name, buffer, sizeof buffer - 1), 0) << name << " is no link";
    EXPECT_STREQ(buffer, target);
}

INSTANTIATE_TEST_SUITE_P(
    FileStore, BallCfgKinds,
    testing::Values(
        kind_case{"link to a file",
                  [] {
                      put("target.cfg", OLD_RECORD);
                      plant_link("target.cfg", "ball.cfg");
                  },
                  file_status::ok,
                  [] {
                      expect_link("ball.cfg", "target.cfg");
                      EXPECT_EQ(read("target.cfg"), NEW_RECORD);
                  },
                  {"ball.cfg", "target.cfg"}},
        kind_case{"chain of links into a subdirectory",
                  [] {
                      ::mkdir("sub", 0755);
                      put("sub/t.cfg", OLD_RECORD);
                      plant_link("t.cfg", "sub/l");
                      plant_link("sub/l", "ball.cfg");
                  },
                  file_status::ok,
                  [] {
                      expect_link("ball.cfg", "sub/l");
                      expect_link("sub/l", "t.cfg");
                      EXPECT_EQ(read("sub/t.cfg"), NEW_RECORD);
                      EXPECT_EQ(std::distance(std::filesystem::directory_iterator("sub"),
                                              std::filesystem::directory_iterator()),
                                2);
                  },
                  {"ball.cfg", "sub"}},
        kind_case{"dangling link creates its target",
                  [] { plant_link("made.cfg", "ball.cfg"); },
                  file_status::ok,
                  [] {
                      expect_link("ball.cfg", "made.cfg");
                      EXPECT_EQ(read("made.cfg"), NEW_RECORD);
                  },
                  {"ball.cfg", "made.cfg"}},
        kind_case{"link into a missing directory",
                  [] { plant_link("nowhere/x.cfg", "ball.cfg"); },
                  file_status::broken_link,
                  [] { expect_link("ball.cfg", "nowhere/x.cfg"); },
                  {"ball.cfg"}},
        kind_case{"link to itself",
                  [] { plant_link("ball.cfg", "ball.cfg"); },
                  file_status::broken_link,
                  [] { expect_link("ball.cfg", "ball.cfg"); },
                  {"ball.cfg"}},
        kind_case{"hard linked file",
                  [] {
                      put("ball.cfg", OLD_RECORD);
                      ::link("ball.cfg", "other.cfg");
                  },
                  file_status::ok,
                  [] {
                      EXPECT_EQ(read("other.cfg"), NEW_RECORD);
                      EXPECT_EQ(status_of("ball.cfg").st_ino, status_of("other.cfg").st_ino);
                  },
                  {"ball.cfg", "other.cfg"}},
        kind_case{"longer file with a second name",
                  [] {
                      put("ball.cfg", OLD_RECORD + OLD_RECORD);
                      ::link("ball.cfg", "other.cfg");
                  },
                  file_status::ok,
                  [] { EXPECT_EQ(read("other.cfg"), NEW_RECORD); },
                  {"ball.cfg", "other.cfg"}},
        kind_case{"file with extended attributes",
                  [] {
                      put("ball.cfg", OLD_RECORD);
                      // Where the file system has no user attributes there
                      // is nothing to keep.
                      ::setxattr("ball.cfg", "user.note", "kept", 4, 0);
                  },
                  file_status::ok,
                  [] {
                      EXPECT_EQ(read("ball.cfg"), NEW_RECORD);
                      char value[8] = {};
                      if (::getxattr("ball.cfg", "user.note", value, sizeof value) < 0) {
                          EXPECT_EQ(errno, ENOTSUP) << "the attribute is gone";
                      } else {
                          EXPECT_STREQ(value, "kept");
                      }
                  },
                  {"ball.cfg"}},
        kind_case{"directory",
                  [] { ::mkdir("ball.cfg", 0755); },
                  file_status::is_directory,
                  [] {},
                  {"ball.cfg"}},
        kind_case{"pipe",
                  [] { ::mkfifo("ball.cfg", 0644); },
                  file_status::not_a_file,
                  [] {},
                  {"ball.cfg"}},
        kind_case{"read only file",
                  [] { put("ball.cfg", OLD_RECORD, 0444); },
                  file_status::read_only,
                  [] { EXPECT_EQ(read("ball.cfg"), OLD_RECORD); },
                  {"ball.cfg"}}),
    scenario::case_name());

// --- Owner, group and mode, stored by root ------------------------------------

struct owner_case {
    std::string what;
    uid_t uid;
    gid_t gid;
    mode_t mode;
};

class OwnersAsRoot : public testing::TestWithParam<owner_case> {};

TEST_P(OwnersAsRoot, Survive) {
    scenario::scratch_directory directory;
    const auto& c = GetParam();
    put("ball.cfg", OLD_RECORD, c.mode, c.uid, c.gid);
    EXPECT_EQ(store_here(), file_status::ok);
    auto st = status_of("ball.cfg");
    EXPECT_EQ(read("ball.cfg"), NEW_RECORD);
    EXPECT_EQ(st.st_uid, c.uid);
    EXPECT_EQ(st.st_gid, c.gid);
    if (c.mode != 0) {
        EXPECT_EQ(st.st_mode & 07777, c.mode);
    }
    EXPECT_EQ(listing(), std::vector<std::string>{"ball.cfg"});
}

INSTANTIATE_TEST_SUITE_P(FileStore, OwnersAsRoot,
                         testing::Values(owner_case{"user setgid file", USER, USERS, 02664},
                                         owner_case{"root private file", 0, 0, 0600},
                                         owner_case{"group readable", 0, USERS, 0640}),
                         scenario::case_name());

// --- Stored by a user ------------------------------------------------------------

struct user_case {
    std::string what;
    mode_t directory_mode;
    std::function<void()> setup;
    file_status status;
    std::string record;  // ball.cfg's bytes afterwards
    uid_t owner;         // ball.cfg's owner and group afterwards
    gid_t group;
    bool same_file;  // still the file that was there
};

class AsAUser : public testing::TestWithParam<user_case> {};

TEST_P(AsAUser, GetsWhatWbWouldGive) {
    scenario::scratch_directory directory;
    const auto& c = GetParam();
    c.setup();
    ASSERT_EQ(::chmod(".", c.directory_mode), 0);
    auto before = listing();
    auto inode = status_of("ball.cfg").st_ino;
    auto mode = status_of("ball.cfg").st_mode;

    auto result = store_in_child({}, USER, USER_GROUP);

    EXPECT_FALSE(result.killed);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(read("ball.cfg"), c.record);
    auto st = status_of("ball.cfg");
    EXPECT_EQ(st.st_uid, c.owner);
    EXPECT_EQ(st.st_gid, c.group);
    if (c.same_file) {
        EXPECT_EQ(st.st_ino, inode);
    }
    EXPECT_EQ(st.st_mode, mode);
    auto after = listing();
    if (c.status == file_status::ok &&
        std::find(before.begin(), before.end(), "ball.cfg") == before.end())
        before.push_back("ball.cfg");
    EXPECT_EQ(after, sorted(before));
}

INSTANTIATE_TEST_SUITE_P(
    FileStore, AsAUser,
    testing::Values(user_case{"writable file in a directory the user cannot write", 0755,
                              [] { put("ball.cfg", OLD_RECORD, 0666); }, file_status::ok,
                              NEW_RECORD, 0, 0, true},
                    user_case{"own file in a group the user is not in", 0777,
                              [] { put("ball.cfg", OLD_RECORD, 0664, USER, USERS); },
                              file_status::ok, NEW_RECORD, USER, USERS, true},
                    user_case{"own setgid file", 0777,
                              [] { put("ball.cfg", OLD_RECORD, 02664, USER, USER_GROUP); },
                              file_status::ok, NEW_RECORD, USER, USER_GROUP, false},
                    user_case{"own write only file", 0777,
                              [] { put("ball.cfg", OLD_RECORD, 0200, USER, USER_GROUP); },
                              file_status::ok, NEW_RECORD, USER, USER_GROUP, false},
                    // Rewritten in place, its old bytes could not be put
                    // back after a failure.
                    user_case{"own write only file with a second name", 0777,
                              [] {
                                  put("ball.cfg", OLD_RECORD, 0200, USER, USER_GROUP);
                                  ::link("ball.cfg", "other.cfg");
                              },
                              file_status::no_access, OLD_RECORD, USER, USER_GROUP, true},
                    user_case{"file of root", 0777, [] { put("ball.cfg", OLD_RECORD, 0644); },
                              file_status::read_only, OLD_RECORD, 0, 0, true},
                    user_case{"no file in a directory the user cannot write", 0755, [] {},
                              file_status::no_access, "<absent>", 0, 0, false},
                    user_case{"stale scratch files of another user", 0777,
                              [] {
                                  put("ball.cfg", OLD_RECORD, 0644, USER, USER_GROUP);
                                  put("ballcfg.new", "STALE", 0600, NEIGHBOUR, NEIGHBOUR);
                                  put("ball.cfg.AAAAAA", "STALE", 0600, NEIGHBOUR, NEIGHBOUR);
                              },
                              file_status::ok, NEW_RECORD, USER, USER_GROUP, false},
                    user_case{"link of a neighbour in a sticky directory", 01777,
                              [] {
                                  put("target.cfg", OLD_RECORD, 0666, USER, USER_GROUP);
                                  plant_link("target.cfg", "ball.cfg", NEIGHBOUR);
                              },
                              file_status::no_access, OLD_RECORD, NEIGHBOUR, NEIGHBOUR, true}),
    scenario::case_name());

// --- A kill at every step -------------------------------------------------------

struct kill_case {
    std::string what;
    std::function<void()> setup;
    std::string record_file;  // where the record lands
    std::string old_record;   // what it held before
};

class KillAtEveryStep : public testing::TestWithParam<kill_case> {};

TEST_P(KillAtEveryStep, LeavesTheOldOrTheNewRecordWhole) {
    const auto& c = GetParam();
    int kills = 0;
    for (int step = 1; step < 30; ++step) {
        scenario::scratch_directory directory;
        c.setup();
        scenario::host_call_faults faults;
        faults.kill_at_step = step;
        auto result = store_in_child(faults);
        std::string now = read(c.record_file);
        if (!result.killed) {
            EXPECT_EQ(result.status, file_status::ok);
            EXPECT_EQ(now, NEW_RECORD);
            break;
        }
        ++kills;
        EXPECT_TRUE(now == c.old_record || now == NEW_RECORD)
            << "killed at step " << step << ": " << c.record_file << " holds " << now.size()
            << " bytes";
        if (c.record_file == "target.cfg") {
            EXPECT_TRUE(S_ISLNK(status_of("ball.cfg").st_mode));
        }
    }
    EXPECT_GE(kills, 2);
}

INSTANTIATE_TEST_SUITE_P(
    FileStore, KillAtEveryStep,
    testing::Values(
        kill_case{"no file", [] {}, "ball.cfg", "<absent>"},
        kill_case{"plain file", [] { put("ball.cfg", OLD_RECORD); }, "ball.cfg", OLD_RECORD},
        kill_case{"file of another owner", [] { put("ball.cfg", OLD_RECORD, 02664, USER, USERS); },
                  "ball.cfg", OLD_RECORD},
        kill_case{"hard linked file rewritten in place",
                  [] {
                      put("ball.cfg", OLD_RECORD);
                      ::link("ball.cfg", "other.cfg");
                  },
                  "other.cfg", OLD_RECORD},
        kill_case{"link to a file",
                  [] {
                      put("target.cfg", OLD_RECORD);
                      plant_link("target.cfg", "ball.cfg");
                  },
                  "target.cfg", OLD_RECORD}),
    scenario::case_name());

// --- Rewriting in place, with system calls that fail -------------------------

// A ball.cfg longer than the record: what lies past 13 bytes must come back
// too.
const std::string LONG_OLD = OLD_RECORD + "and 29 more bytes of the tail";

struct in_place_case {
    std::string what;
    std::string old_bytes;  // ball.cfg, which has a second name, other.cfg
    std::vector<call_fault> faults;
    file_status status;
    std::string after;  // what both names hold afterwards
};

class InPlaceRewrites : public testing::TestWithParam<in_place_case> {};

TEST_P(InPlaceRewrites, EndWithTheOldBytesOrTheRecord) {
    scenario::scratch_directory directory;
    const auto& c = GetParam();
    put("ball.cfg", c.old_bytes);
    ASSERT_EQ(::link("ball.cfg", "other.cfg"), 0);
    auto inode = status_of("ball.cfg").st_ino;

    auto result = store_in_child({.faults = c.faults});

    EXPECT_FALSE(result.killed);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(read("other.cfg"), c.after);
    EXPECT_EQ(status_of("ball.cfg").st_ino, inode);
    EXPECT_EQ(status_of("other.cfg").st_ino, inode);
    EXPECT_EQ(listing(), (std::vector<std::string>{"ball.cfg", "other.cfg"}));
}

INSTANTIATE_TEST_SUITE_P(
    FileStore, InPlaceRewrites,
    testing::Values(
        in_place_case{"flush fails with EIO",
                      LONG_OLD,
                      {{.call = host_call::flush, .error = EIO}},
                      file_status::io_error,
                      LONG_OLD},
        in_place_case{"flush fails with ENOSPC",
                      LONG_OLD,
                      {{.call = host_call::flush, .error = ENOSPC}},
                      file_status::disk_full,
                      LONG_OLD},
        in_place_case{"flush after the cut fails",
                      LONG_OLD,
                      {{.call = host_call::flush, .error = EIO, .from = 2, .times = 1}},
                      file_status::io_error,
                      LONG_OLD},
        in_place_case{"cut fails",
                      LONG_OLD,
                      {{.call = host_call::truncate, .error = EIO, .times = 1}},
                      file_status::io_error,
                      LONG_OLD},
        in_place_case{"write fails",
                      LONG_OLD,
                      {{.call = host_call::write, .error = EIO, .times = 1}},
                      file_status::io_error,
                      LONG_OLD},
        in_place_case{
            "short write",
            LONG_OLD,
            {{.call = host_call::write, .error = ENOSPC, .times = 2, .short_write = true}},
            file_status::disk_full,
            LONG_OLD},
        in_place_case{"file as long as the record flush fails",
                      OLD_RECORD,
                      {{.call = host_call::flush, .error = EIO}},
                      file_status::io_error,
                      OLD_RECORD},
        in_place_case{"shorter file flush fails",
                      "abc",
                      {{.call = host_call::flush, .error = EIO}},
                      file_status::io_error,
                      "abc"},
        in_place_case{"empty file flush fails",
                      "",
                      {{.call = host_call::flush, .error = EIO}},
                      file_status::io_error,
                      ""},
        in_place_case{"old bytes cannot be read",
                      LONG_OLD,
                      {{.call = host_call::read, .error = EIO}},
                      file_status::io_error,
                      LONG_OLD},
        in_place_case{"file status cannot be read",
                      LONG_OLD,
                      {{.call = host_call::stat, .error = EIO}},
                      file_status::io_error,
                      LONG_OLD},
        // Everything is on the disk by then: the record is stored.
        in_place_case{"close fails after a good write",
                      LONG_OLD,
                      {{.call = host_call::close, .error = EIO}},
                      file_status::ok,
                      NEW_RECORD},
        in_place_case{"file as large as can be kept",
                      std::string(model::host_files::MAX_KEPT_BYTES, 'x'),
                      {},
                      file_status::ok,
                      NEW_RECORD},
        in_place_case{"file too large to keep",
                      std::string(model::host_files::MAX_KEPT_BYTES + 1, 'x'),
                      {},
                      file_status::too_large,
                      std::string(model::host_files::MAX_KEPT_BYTES + 1, 'x')}),
    scenario::case_name());

// --- A file system that cannot rename only where no file is -------------------

struct no_replace_case {
    std::string what;
    int error;                   // what the rename that must not replace says
    std::function<void()> race;  // just before the new file takes its name
    file_status status;
    std::string after;
    mode_t mode;  // 0: as the umask gives a new file
};

class RenameNoReplaceUnsupported : public testing::TestWithParam<no_replace_case> {};

TEST_P(RenameNoReplaceUnsupported, NeverTakesAFileThatAppeared) {
    scenario::scratch_directory directory;
    const auto& c = GetParam();
    auto result =
        store_in_child({.faults = {{.call = host_call::rename_noreplace, .error = c.error},
                                   {.call = host_call::link, .before = c.race}}});
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(read("ball.cfg"), c.after);
    auto st = status_of("ball.cfg");
    EXPECT_EQ(st.st_nlink, 1u);
    if (c.mode != 0) {
        EXPECT_EQ(st.st_mode & 07777, c.mode);
    }
    EXPECT_EQ(listing(), std::vector<std::string>{"ball.cfg"});
}

std::vector<no_replace_case> no_replace_cases() {
    std::vector<no_replace_case> all;
    for (int error : {EINVAL, ENOSYS}) {
        std::string name = error == EINVAL ? "EINVAL" : "ENOSYS";
        all.push_back({name + " nothing appears", error, [] {}, file_status::ok, NEW_RECORD, 0});
        // Somebody's read-only file: it is found on the second look.
        all.push_back({name + " a file appears", error,
                       [] {
                           std::ofstream("ball.cfg") << "THEIRS";
                           ::chmod("ball.cfg", 0444);
                       },
                       file_status::read_only, "THEIRS", 0444});
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(FileStore, RenameNoReplaceUnsupported,
                         testing::ValuesIn(no_replace_cases()), scenario::case_name());

}  // namespace
