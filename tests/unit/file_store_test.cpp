// Storing ball.cfg on the host: what lies beside it or where it points,
// who owns it, system calls that fail, and a kill at every step. Runs that
// need another user, a fault or a kill happen in a child process.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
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

// Both records are 13 bytes and differ from the first byte on, so a mix of the two equals neither.
// The explicit length is needed because the literals hold zero bytes, at which a plain C string
// would end.
const std::string OLD_RECORD("\x02\x00\x00\x01\x01\x01\x01\x01\x02\x02\x02\x02\x02", 13);
const std::string NEW_RECORD("\x01\x00\x00\x11\x1E\x20\x2D\x39\x48\x4B\x4D\x50\x52", 13);
constexpr uid_t USER = 65534;  // nobody
constexpr gid_t USER_GROUP = 65534;
// A third user, neither root nor USER, for files and links that the storing user does not own.
constexpr uid_t NEIGHBOUR = 1234;
// A group USER is not in: store_in_child drops the supplementary groups and sets USER_GROUP before
// it becomes USER.
constexpr gid_t USERS = 100;

// Who runs the tests: root, or a normal user, who can give a file to no
// other owner and only to a group of its own. The files a case makes are
// this user's unless it names another owner.
const uid_t ME = ::geteuid();
const gid_t MY_GROUP = ::getegid();
const bool AS_ROOT = ME == 0;
constexpr gid_t NO_GROUP = static_cast<gid_t>(-1);

// A group besides MY_GROUP that a file of ME's can be given: any group for
// root; for a normal user one of its other groups, NO_GROUP where it has
// none.
gid_t second_group() {
    if (AS_ROOT) return USERS;
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
    int count = ::getgroups(static_cast<int>(groups.size()), groups.data());
    groups.resize(static_cast<std::size_t>(std::max(count, 0)));
    if (std::find(groups.begin(), groups.end(), USERS) != groups.end() && USERS != MY_GROUP)
        return USERS;
    for (gid_t group : groups)
        if (group != MY_GROUP) return group;
    return NO_GROUP;
}
const gid_t OTHER_GROUP = second_group();

// The owner of a file that a store must give a new file, owner and group
// both: as root, a user's file in a group it is not in; as a normal user,
// its own file in another of its groups, so that the group is still given.
const uid_t OTHER_OWNER = AS_ROOT ? USER : ME;
const char* const NO_OTHER_OWNER =
    "a file whose owner or group the new file must be given needs root, or a second "
    "group of the user's";

std::string read(const std::string& name) {
    if (std::filesystem::is_directory(name)) return "<directory>";
    // Root reads a write-only file; a normal user lends its own file the
    // read while it looks, so that both see the same bytes.
    struct stat st {};
    bool lent = ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ME &&
                ::access(name.c_str(), R_OK) != 0 &&
                ::chmod(name.c_str(), st.st_mode | S_IRUSR) == 0;
    std::ifstream in(name, std::ios::binary);
    std::string bytes =
        in ? std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())
           : "<absent>";
    if (lent) ::chmod(name.c_str(), st.st_mode & 07777);
    return bytes;
}

void put(const std::string& name, const std::string& bytes, mode_t mode = 0644, uid_t uid = ME,
         gid_t gid = MY_GROUP) {
    std::ofstream(name, std::ios::binary) << bytes;
    ASSERT_EQ(::chown(name.c_str(), uid, gid), 0);
    ASSERT_EQ(::chmod(name.c_str(), mode), 0);
}

void plant_link(const char* target, const char* name, uid_t owner = ME, gid_t group = MY_GROUP) {
    ASSERT_EQ(::symlink(target, name), 0);
    ASSERT_EQ(::lchown(name, owner, group), 0);
}

// A file of OTHER_OWNER's in OTHER_GROUP; the test is skipped where there
// is no such group (the caller returns when IsSkipped()).
void put_of_other_owner(const std::string& name, const std::string& bytes, mode_t mode) {
    if (OTHER_GROUP == NO_GROUP) GTEST_SKIP() << NO_OTHER_OWNER;
    put(name, bytes, mode, OTHER_OWNER, OTHER_GROUP);
}

// Looks at the name itself and does not follow a link. When nothing is there the result stays all
// zero, so a missing file has inode, mode, owner and group 0; the tests compare those values for
// names that do not exist.
struct stat status_of(const std::string& name) {
    struct stat st {};
    ::lstat(name.c_str(), &st);
    return st;
}

std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

// Scratch suffixes a test can plant things at: AAAAAA, BBBBBB, ...
std::function<std::string()> known_suffixes() {
    // The letter lives behind a shared pointer because a std::function may be copied: the copies
    // then go on with one sequence instead of each starting again at A. The names a store tries
    // are therefore ball.cfg.AAAAAA, then ball.cfg.BBBBBB.
    auto next = std::make_shared<char>('A');
    return [next] { return std::string(6, (*next)++); };
}

// How the child ended. When killed is true the status is only a filler; otherwise it is the
// child's exit status and may have SIGNAL_HELD added.
struct outcome {
    bool killed;
    file_status status;
};

// The exit status of a child whose store returned with an ending signal
// still held: the store's status plus this.
constexpr int SIGNAL_HELD = 64;

// One store of the new record in a child process, as `uid` when that is
// not ME, holding the ending signals as the program does when `hold` is set.
outcome store_in_child(scenario::host_call_faults faults = {}, uid_t uid = ME, gid_t gid = MY_GROUP,
                       bool hold = false, int* killed_by = nullptr) {
    pid_t pid = ::fork();
    if (pid == 0) {
        if (uid != ME && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0))
            _exit(100);
        struct rlimit no_core = {0, 0};  // SIGQUIT leaves no core file beside ball.cfg
        ::setrlimit(RLIMIT_CORE, &no_core);
        scenario::clear_host_faults();  // counts from this store on
        scenario::host_faults() = faults;
        model::host_files files;
        files.scratch_suffix = known_suffixes();
        files.hold_ending_signals = hold;
        auto bytes = reinterpret_cast<const uint8_t*>(NEW_RECORD.data());
        int status = static_cast<int>(files.store("ball.cfg", bytes, 13));
        sigset_t pending;
        ::sigpending(&pending);
        for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT})
            if (sigismember(&pending, sig)) status += SIGNAL_HELD;
        _exit(status);
    }
    int wait_status = 0;
    ::waitpid(pid, &wait_status, 0);
    if (killed_by != nullptr) *killed_by = WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : 0;
    if (WIFSIGNALED(wait_status)) return {true, file_status::io_error};
    EXPECT_NE(WEXITSTATUS(wait_status), 100) << "cannot become the user";
    return {false, static_cast<file_status>(WEXITSTATUS(wait_status))};
}

// The plain store, in the test's own process: no faults, no change of user, no signals held. Tests
// that need one of those call store_in_child.
file_status store_here() {
    model::host_files files;
    files.scratch_suffix = known_suffixes();
    return files.store("ball.cfg", reinterpret_cast<const uint8_t*>(NEW_RECORD.data()), 13);
}

// --- Things planted where the scratch file goes ----------------------------

struct planted_case {
    std::string what;
    bool ball_cfg_before;
    // Runs inside the fresh scratch directory, after victim and perhaps ball.cfg have been
    // written.
    std::function<void()> plant;
    // At least one name is needed, as the test compares the inode of the first.
    std::vector<std::string> planted;  // names the plant adds
};

class PlantedNames : public testing::TestWithParam<planted_case> {};

// Stores with other things at the scratch names and then checks that each of them, and the file
// the links lead to, is as it was.
TEST_P(PlantedNames, ChangeNothingButBallCfg) {
    scenario::scratch_directory directory;
    const auto& c = GetParam();
    put("victim", "VICTIM");
    if (c.ball_cfg_before) put("ball.cfg", OLD_RECORD);
    c.plant();
    std::vector<std::string> before;
    // Read through links, so a record written through a planted link would show up here as changed
    // contents of victim.
    for (const auto& name : c.planted) before.push_back(read(name));
    // The inode of the name itself tells whether the planted entry was removed and made anew,
    // which equal contents would hide.
    auto planted_stat = status_of(c.planted[0]);

    EXPECT_EQ(store_here(), file_status::ok);

    EXPECT_EQ(read("ball.cfg"), NEW_RECORD);
    // The status is taken without following links, so this fails if a planted link was renamed to
    // ball.cfg and the record merely reads correctly through it.
    EXPECT_TRUE(S_ISREG(status_of("ball.cfg").st_mode));
    EXPECT_EQ(read("victim"), "VICTIM");
    for (std::size_t i = 0; i < c.planted.size(); ++i)
        EXPECT_EQ(read(c.planted[i]), before[i]) << c.planted[i];
    EXPECT_EQ(status_of(c.planted[0]).st_ino, planted_stat.st_ino);
    auto names = c.planted;
    names.push_back("victim");
    names.push_back("ball.cfg");
    // The exact list of names catches both a scratch file left behind and a planted entry that was
    // removed. It would also show a file made at the target of the dangling link.
    EXPECT_EQ(scenario::names_here(), sorted(names));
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
        // Root may write another user's file as a normal user may write
        // its own: either way the store must leave a taken name alone.
        {"stale scratch file of another user",
         false,
         [] {
             const uid_t stale = AS_ROOT ? NEIGHBOUR : ME;
             const gid_t group = AS_ROOT ? NEIGHBOUR : MY_GROUP;
             put("ball.cfg.AAAAAA", "STALE", 0600, stale, group);
             put("ballcfg.new", "STALE", 0600, stale, group);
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
    // Makes ball.cfg, as root, in an otherwise empty scratch directory.
    std::function<void()> setup;
    file_status status;
    std::function<void()> check;  // after the store
    // The complete listing afterwards, so a scratch file left behind fails the case.
    std::vector<std::string> names;
};

class BallCfgKinds : public testing::TestWithParam<kind_case> {};

// The store either puts the record where ball.cfg leads or refuses with a status of its own for
// that kind; in both cases the entry called ball.cfg has to remain what it was.
TEST_P(BallCfgKinds, AreKeptAsTheUserMadeThem) {
    scenario::scratch_directory directory;
    const auto& c = GetParam();
    c.setup();
    EXPECT_EQ(store_here(), c.status);
    c.check();
    EXPECT_EQ(scenario::names_here(), sorted(c.names));
}

void expect_link(const char* name, const char* target) {
    // readlink does not terminate what it writes. The zeroed buffer and the one byte held back
    // make the result a proper string.
    char buffer[256] = {};
    ASSERT_GT(::readlink(name, buffer, sizeof buffer - 1), 0) << name << " is no link";
    EXPECT_STREQ(buffer, target);
}

// These stores run as root, whom permission bits do not normally stop from writing. The read only
// case therefore expects the store to heed mode 0444 itself, not to wait for an open that fails.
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
                      // A relative link is resolved from the directory it stands in, so t.cfg here
                      // means sub/t.cfg and not a file beside ball.cfg.
                      plant_link("t.cfg", "sub/l");
                      plant_link("sub/l", "ball.cfg");
                  },
                  file_status::ok,
                  [] {
                      expect_link("ball.cfg", "sub/l");
                      expect_link("sub/l", "t.cfg");
                      EXPECT_EQ(read("sub/t.cfg"), NEW_RECORD);
                      // Two entries, the link l and the file t.cfg: no scratch file may stay
                      // beside the final target either.
                      EXPECT_EQ(std::distance(std::filesystem::directory_iterator("sub"),
                                              std::filesystem::directory_iterator()),
                                2);
                  },
                  {"ball.cfg", "sub"}},
        kind_case{"dangling link creates its target",
                  [] { plant_link("made.cfg", "ball.cfg"); },
                  file_status::ok,
                  [] {
                      // The link stays and the new file appears under the name it points to;
                      // putting a file in the link's place would fail here.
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
                      // An equal inode means the two names still share one file. Replacing
                      // ball.cfg by a rename would have left other.cfg with the old record.
                      EXPECT_EQ(status_of("ball.cfg").st_ino, status_of("other.cfg").st_ino);
                  },
                  {"ball.cfg", "other.cfg"}},
        kind_case{"longer file with a second name",
                  [] {
                      // 26 bytes, twice the record, so writing 13 over them is not enough: the
                      // rest must be cut off or other.cfg keeps an old tail.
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
                      // ENOTSUP means that the file system has no user attributes, and then the
                      // setup could not set one either. Any other error counts as a lost
                      // attribute.
                      if (::getxattr("ball.cfg", "user.note", value, sizeof value) < 0) {
                          EXPECT_EQ(errno, ENOTSUP) << "the attribute is gone";
                      } else {
                          // Four bytes were stored without a terminator; the zeroed buffer of
                          // eight supplies it.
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

// --- The game's file, whatever its case -------------------------------------

// Every name in the directory with what it holds (a link: where it leads).
std::map<std::string, std::string> contents() {
    // A picture of the whole directory that two moments can be compared by. Links are shown by
    // their target text, so a link turned into a file with the same contents still makes a
    // difference.
    std::map<std::string, std::string> all;
    for (const auto& name : scenario::names_here()) {
        // Cleared for each name and filled to at most 255 bytes, so the target is always
        // terminated.
        char target[256] = {};
        all[name] = S_ISLNK(status_of(name).st_mode) &&
                            ::readlink(name.c_str(), target, sizeof target - 1) > 0
                        ? std::string("-> ") + target
                        : read(name);
    }
    return all;
}

struct case_case {
    std::string what;
    std::function<void()> setup;
    file_status status;
    // Also the key under which the test expects the new record in the directory's contents, so for
    // a link it is the target's name.
    std::string holder;              // the file that gets the record; "" for none
    std::vector<std::string> names;  // the names the store reports
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// raw bytes of the struct.
void PrintTo(const case_case& c, std::ostream* out) {
    *out << c.what;
}

class NameCase : public testing::TestWithParam<case_case> {};

// The store of the case, with `faults` in force, and what it leaves.
void store_name_case(const case_case& c, const scenario::host_call_faults& faults) {
    scenario::scratch_directory directory;
    put("BALL.CF", "NEAR MISS");
    c.setup();
    auto before = contents();

    scenario::clear_host_faults();
    scenario::host_faults() = faults;
    model::host_files files;
    files.scratch_suffix = known_suffixes();
    file_status status =
        files.store("ball.cfg", reinterpret_cast<const uint8_t*>(NEW_RECORD.data()), 13);
    scenario::clear_host_faults();
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(files.last_store().names, c.names);

    auto expected = before;
    if (!c.holder.empty()) expected[c.holder] = NEW_RECORD;
    EXPECT_EQ(contents(), expected);
}

TEST_P(NameCase, RecordGoesToTheOneFileOfThatName) {
    store_name_case(GetParam(), {});
}

// A folder that may be searched but not listed: each spelling is looked up
// by name, which finds what the listing would, and the same file gets the
// record (or the same names stand in each other's way).
TEST_P(NameCase, AreLookedUpWhereTheFolderCannotBeListed) {
    store_name_case(GetParam(), {.faults = {{.call = host_call::open_directory, .error = EACCES}}});
}

// The reported names are the spellings found in the directory, not the file written: the link case
// reports BALL.CFG while the record lands in target.cfg. With nothing found the list is empty and
// the file is made in lower case; with two spellings both are reported and neither is written.
INSTANTIATE_TEST_SUITE_P(FileStore, NameCase,
                         testing::Values(case_case{"none", [] {}, file_status::ok, "ball.cfg", {}},
                                         case_case{"upper case",
                                                   [] { put("BALL.CFG", OLD_RECORD); },
                                                   file_status::ok,
                                                   "BALL.CFG",
                                                   {"BALL.CFG"}},
                                         case_case{"mixed case",
                                                   [] { put("Ball.Cfg", OLD_RECORD); },
                                                   file_status::ok,
                                                   "Ball.Cfg",
                                                   {"Ball.Cfg"}},
                                         case_case{"link in upper case",
                                                   [] {
                                                       put("target.cfg", OLD_RECORD);
                                                       plant_link("target.cfg", "BALL.CFG");
                                                   },
                                                   file_status::ok,
                                                   "target.cfg",
                                                   {"BALL.CFG"}},
                                         case_case{"upper and lower case",
                                                   [] {
                                                       put("BALL.CFG", OLD_RECORD);
                                                       put("ball.cfg", "lower");
                                                   },
                                                   file_status::name_in_several_cases,
                                                   "",
                                                   {"BALL.CFG", "ball.cfg"}}),
                         scenario::case_name());

// Before the dialog: the names are found as the store finds them, a clash
// is told, nothing is changed.
TEST_P(NameCase, AreCheckedBeforeAsTheStoreFindsThem) {
    scenario::scratch_directory directory;
    const auto& c = GetParam();
    put("BALL.CF", "NEAR MISS");
    c.setup();
    auto before = contents();

    model::host_files files;
    EXPECT_EQ(files.check("ball.cfg"), c.status);
    EXPECT_EQ(files.last_store().names, c.names);
    EXPECT_EQ(contents(), before);
}

// Where a lookup fails as well, the folder's refusal stands, as the
// system's words: EACCES is "permission denied" on Linux, not DOS's
// "access denied".
TEST(FileStore, FolderThatCanNeitherBeListedNorSearchedIsRefused) {
    scenario::scratch_directory directory;
    put("ball.cfg", OLD_RECORD);
    scenario::clear_host_faults();
    scenario::host_faults() = {.faults = {{.call = host_call::open_directory, .error = EACCES},
                                          {.call = host_call::look_up, .error = EACCES}}};
    model::host_files files;
    file_status status =
        files.store("ball.cfg", reinterpret_cast<const uint8_t*>(NEW_RECORD.data()), 13);
    scenario::clear_host_faults();
    EXPECT_EQ(status, file_status::no_access);
    EXPECT_EQ(files.last_store().error, EACCES);
    EXPECT_EQ(read("ball.cfg"), OLD_RECORD);
}

// --- Told before the dialog ---------------------------------------------------

struct check_case {
    std::string what;
    std::function<void()> setup;
    file_status status;  // what check() tells, and what the store then gives
};

void PrintTo(const check_case& c, std::ostream* out) {
    *out << c.what;
}

class CheckBefore : public testing::TestWithParam<check_case> {};

// A failure that can be seen without writing is told, and is the store's
// own; where nothing is sure, the check says ok. It changes nothing.
TEST_P(CheckBefore, TellsTheStoresSureFailures) {
    scenario::scratch_directory directory;
    const auto& c = GetParam();
    c.setup();
    auto before = contents();
    model::host_files files;
    EXPECT_EQ(files.check("ball.cfg"), c.status);
    EXPECT_EQ(contents(), before);
    EXPECT_EQ(store_here(), c.status);
}

INSTANTIATE_TEST_SUITE_P(
    FileStore, CheckBefore,
    testing::Values(check_case{"nothing there", [] {}, file_status::ok},
                    check_case{"plain file", [] { put("ball.cfg", OLD_RECORD); }, file_status::ok},
                    check_case{"read only file in upper case",
                               [] { put("BALL.CFG", OLD_RECORD, 0444); }, file_status::read_only},
                    check_case{"directory", [] { ASSERT_EQ(::mkdir("ball.cfg", 0755), 0); },
                               file_status::is_directory},
                    check_case{"link in a circle", [] { plant_link("ball.cfg", "ball.cfg"); },
                               file_status::broken_link},
                    check_case{"link into a missing directory",
                               [] { plant_link("gone/ball.cfg", "ball.cfg"); },
                               file_status::broken_link},
                    check_case{"link to a missing file",
                               [] { plant_link("target.cfg", "ball.cfg"); }, file_status::ok}),
    scenario::case_name());

// --- Owner, group and mode, stored by the file's owner or by root ------------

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
    if (c.gid == NO_GROUP) GTEST_SKIP() << NO_OTHER_OWNER;
    put("ball.cfg", OLD_RECORD, c.mode, c.uid, c.gid);
    EXPECT_EQ(store_here(), file_status::ok);
    auto st = status_of("ball.cfg");
    EXPECT_EQ(read("ball.cfg"), NEW_RECORD);
    EXPECT_EQ(st.st_uid, c.uid);
    EXPECT_EQ(st.st_gid, c.gid);
    if (c.mode != 0) {
        EXPECT_EQ(st.st_mode & 07777, c.mode);
    }
    EXPECT_EQ(scenario::names_here(), std::vector<std::string>{"ball.cfg"});
}

INSTANTIATE_TEST_SUITE_P(FileStore, OwnersAsRoot,
                         testing::Values(owner_case{"user setgid file", OTHER_OWNER, OTHER_GROUP,
                                                    02664},
                                         owner_case{"root private file", ME, MY_GROUP, 0600},
                                         owner_case{"group readable", ME, OTHER_GROUP, 0640}),
                         scenario::case_name());

// --- Stored by a user ------------------------------------------------------------

// Root's tests store as nobody, in root's directory, beside files of
// root's and of a neighbour's. A normal user stores as itself, in a
// directory of its own, and the files the cases give root are its own too;
// it cannot plant a neighbour's file or put its own in a group it is not in.
const uid_t STORER = AS_ROOT ? USER : ME;
const gid_t STORER_GROUP = AS_ROOT ? USER_GROUP : MY_GROUP;

// The mode that gives the storer, the owner of the directory, what `mode`
// gives nobody in root's.
mode_t for_the_storer(mode_t mode) {
    return AS_ROOT ? mode : (mode & ~S_IRWXU) | ((mode & S_IRWXO) << 6);
}

struct user_case {
    std::string what;
    mode_t directory_mode;  // root's directory, as nobody sees it
    std::function<void()> setup;
    file_status status;
    std::string record;  // ball.cfg's bytes afterwards
    uid_t owner;         // ball.cfg's owner and group afterwards
    gid_t group;
    bool same_file;               // still the file that was there
    std::string needs_root = {};  // why a normal user cannot run the case, where it cannot
};

class AsAUser : public testing::TestWithParam<user_case> {};

TEST_P(AsAUser, GetsWhatWbWouldGive) {
    scenario::scratch_directory directory;
    const auto& c = GetParam();
    if (!AS_ROOT && !c.needs_root.empty()) GTEST_SKIP() << c.needs_root;
    c.setup();
    ASSERT_EQ(::chmod(".", for_the_storer(c.directory_mode)), 0);
    auto before = scenario::names_here();
    auto inode = status_of("ball.cfg").st_ino;
    auto mode = status_of("ball.cfg").st_mode;

    auto result = store_in_child({}, STORER, STORER_GROUP);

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
    auto after = scenario::names_here();
    if (c.status == file_status::ok &&
        std::find(before.begin(), before.end(), "ball.cfg") == before.end())
        before.push_back("ball.cfg");
    EXPECT_EQ(after, sorted(before));
}

INSTANTIATE_TEST_SUITE_P(
    FileStore, AsAUser,
    testing::Values(user_case{"writable file in a directory the user cannot write", 0755,
                              [] { put("ball.cfg", OLD_RECORD, 0666); }, file_status::ok,
                              NEW_RECORD, ME, MY_GROUP, true},
                    user_case{"own file in a group the user is not in", 0777,
                              [] { put("ball.cfg", OLD_RECORD, 0664, USER, USERS); },
                              file_status::ok, NEW_RECORD, USER, USERS, true,
                              "only root can give a file a group its owner is not in"},
                    user_case{"own setgid file", 0777,
                              [] { put("ball.cfg", OLD_RECORD, 02664, STORER, STORER_GROUP); },
                              file_status::ok, NEW_RECORD, STORER, STORER_GROUP, false},
                    user_case{"own write only file", 0777,
                              [] { put("ball.cfg", OLD_RECORD, 0200, STORER, STORER_GROUP); },
                              file_status::ok, NEW_RECORD, STORER, STORER_GROUP, false},
                    // Rewritten in place, its old bytes could not be put
                    // back after a failure.
                    user_case{"own write only file with a second name", 0777,
                              [] {
                                  put("ball.cfg", OLD_RECORD, 0200, STORER, STORER_GROUP);
                                  ::link("ball.cfg", "other.cfg");
                              },
                              file_status::no_access, OLD_RECORD, STORER, STORER_GROUP, true},
                    user_case{"file of root", 0777, [] { put("ball.cfg", OLD_RECORD, 0644); },
                              file_status::read_only, OLD_RECORD, ME, MY_GROUP, true,
                              "only root can plant a file that is not the user's"},
                    // No file: the status of none is all zeros.
                    user_case{"no file in a directory the user cannot write", 0755, [] {},
                              file_status::no_access, "<absent>", 0, 0, false},
                    user_case{"stale scratch files of another user", 0777,
                              [] {
                                  put("ball.cfg", OLD_RECORD, 0644, STORER, STORER_GROUP);
                                  put("ballcfg.new", "STALE", 0600, NEIGHBOUR, NEIGHBOUR);
                                  put("ball.cfg.AAAAAA", "STALE", 0600, NEIGHBOUR, NEIGHBOUR);
                              },
                              file_status::ok, NEW_RECORD, STORER, STORER_GROUP, false,
                              "only root can plant another user's files"},
                    user_case{"link of a neighbour in a sticky directory", 01777,
                              [] {
                                  put("target.cfg", OLD_RECORD, 0666, STORER, STORER_GROUP);
                                  plant_link("target.cfg", "ball.cfg", NEIGHBOUR, NEIGHBOUR);
                              },
                              file_status::no_access, OLD_RECORD, NEIGHBOUR, NEIGHBOUR, true,
                              "only root can plant another user's link"}),
    scenario::case_name());

// Before the dialog, as the user: what the store is sure to refuse.
struct user_check_case {
    std::string what;
    mode_t directory_mode;  // root's directory, as nobody sees it
    std::function<void()> setup;
    file_status status;
    int error;                    // the system's error behind it
    std::string needs_root = {};  // why a normal user cannot run the case, where it cannot
};

void PrintTo(const user_check_case& c, std::ostream* out) {
    *out << c.what;
}

class CheckBeforeAsAUser : public testing::TestWithParam<user_check_case> {};

TEST_P(CheckBeforeAsAUser, TellsWhatTheStoreWould) {
    scenario::scratch_directory directory;
    const auto& c = GetParam();
    if (!AS_ROOT && !c.needs_root.empty()) GTEST_SKIP() << c.needs_root;
    c.setup();
    // Read before the folder is closed to its owner, which a normal user is.
    auto before = contents();
    ASSERT_EQ(::chmod(".", for_the_storer(c.directory_mode)), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        if (STORER != ME &&
            (::setgroups(0, nullptr) != 0 || ::setgid(STORER_GROUP) != 0 || ::setuid(STORER) != 0))
            _exit(100);
        model::host_files files;
        file_status status = files.check("ball.cfg");
        _exit(files.last_store().error == c.error ? static_cast<int>(status) : 101);
    }
    int wait_status = 0;
    ::waitpid(pid, &wait_status, 0);
    ::chmod(".", 0755);
    ASSERT_TRUE(WIFEXITED(wait_status));
    ASSERT_NE(WEXITSTATUS(wait_status), 100) << "cannot become the user";
    ASSERT_NE(WEXITSTATUS(wait_status), 101) << "not the system's error " << c.error;
    EXPECT_EQ(static_cast<file_status>(WEXITSTATUS(wait_status)), c.status);
    EXPECT_EQ(contents(), before);
    ::chmod(".", for_the_storer(c.directory_mode));
    EXPECT_EQ(store_in_child({}, STORER, STORER_GROUP).status, c.status);
}

INSTANTIATE_TEST_SUITE_P(
    FileStore, CheckBeforeAsAUser,
    testing::Values(user_check_case{"no file in a directory the user cannot write", 0755, [] {},
                                    file_status::no_access, EACCES},
                    user_check_case{"no file in a directory the user can only search", 0311, [] {},
                                    file_status::no_access, EACCES},
                    user_check_case{"writable file in a directory the user cannot write", 0755,
                                    [] { put("ball.cfg", OLD_RECORD, 0666); }, file_status::ok, 0},
                    user_check_case{"writable file in a directory the user can only search", 0311,
                                    [] { put("ball.cfg", OLD_RECORD, 0666); }, file_status::ok, 0},
                    user_check_case{"file of root", 0777, [] { put("ball.cfg", OLD_RECORD, 0644); },
                                    file_status::read_only, 0,
                                    "only root can plant a file that is not the user's"},
                    user_check_case{"link of a neighbour in a sticky directory", 01777,
                                    [] {
                                        put("target.cfg", OLD_RECORD, 0666, STORER, STORER_GROUP);
                                        plant_link("target.cfg", "ball.cfg", NEIGHBOUR, NEIGHBOUR);
                                    },
                                    file_status::no_access, 0,
                                    "only root can plant another user's link"}),
    scenario::case_name());

// --- A kill at every step -------------------------------------------------------

struct kill_case {
    std::string what;
    std::function<void()> setup;
    std::string record_file;  // where the record lands
    // As read gives it, so <absent> stands for a record that did not exist yet.
    std::string old_record;   // what it held before
};

class KillAtEveryStep : public testing::TestWithParam<kill_case> {};

TEST_P(KillAtEveryStep, LeavesTheOldOrTheNewRecordWhole) {
    const auto& c = GetParam();
    int kills = 0;
    for (int step = 1; step < 30; ++step) {
        scenario::scratch_directory directory;
        c.setup();
        if (IsSkipped()) return;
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
    testing::Values(kill_case{"no file", [] {}, "ball.cfg", "<absent>"},
                    kill_case{"plain file", [] { put("ball.cfg", OLD_RECORD); }, "ball.cfg",
                              OLD_RECORD},
                    kill_case{"file of another owner",
                              [] { put_of_other_owner("ball.cfg", OLD_RECORD, 02664); }, "ball.cfg",
                              OLD_RECORD},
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
    // from gives the call at which a fault begins and times how often it strikes, so from 2 with
    // times 1 on flush leaves the first flush alone and fails the second.
    std::vector<call_fault> faults;
    file_status status;
    std::string after;  // what both names hold afterwards
};

class InPlaceRewrites : public testing::TestWithParam<in_place_case> {};

// There is no rename to fall back on here: the store changes the only copy, so after an error it
// has to write the old bytes back. The test accepts the complete old contents or the complete
// record, matched with the status that says so.
TEST_P(InPlaceRewrites, EndWithTheOldBytesOrTheRecord) {
    scenario::scratch_directory directory;
    const auto& c = GetParam();
    put("ball.cfg", c.old_bytes);
    // The second name is what forces the rewrite in place.
    ASSERT_EQ(::link("ball.cfg", "other.cfg"), 0);
    auto inode = status_of("ball.cfg").st_ino;

    auto result = store_in_child({.faults = c.faults});

    EXPECT_FALSE(result.killed);
    EXPECT_EQ(result.status, c.status);
    // other.cfg is read, and the inode checks below show that ball.cfg is still the same file, so
    // this one comparison covers both names.
    EXPECT_EQ(read("other.cfg"), c.after);
    EXPECT_EQ(status_of("ball.cfg").st_ino, inode);
    EXPECT_EQ(status_of("other.cfg").st_ino, inode);
    EXPECT_EQ(scenario::names_here(), (std::vector<std::string>{"ball.cfg", "other.cfg"}));
}

// LONG_OLD is 42 bytes, 13 of record and 29 of tail, so a put back that restored only the
// overwritten part would be noticed. The shorter and the empty file test the opposite: the 13 new
// bytes made them longer and that has to be undone. The last two cases stand on either side of
// MAX_KEPT_BYTES: a file of exactly that size is rewritten, one byte more is refused untouched.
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

// --- Every call failing, once interrupted and once with a disk error ------------

// What stands in the directory before the store, and which file the record
// is for.
enum class scene {
    none,         // no ball.cfg
    plain,        // a plain ball.cfg: replaced by rename
    other_owner,  // one whose owner and group a new file must be given (put_of_other_owner)
    in_place,     // a longer one with a second name: rewritten in place
    link,         // a link to target.cfg
    no_replace,   // none, on a file system whose rename cannot refuse a taken name
    no_link,      // none, on one that cannot give a file a second name either
};

void set_scene(scene where) {
    switch (where) {
        case scene::none:
        case scene::no_replace:
        case scene::no_link:
            break;
        case scene::plain:
            put("ball.cfg", OLD_RECORD);
            break;
        case scene::other_owner:
            put_of_other_owner("ball.cfg", OLD_RECORD, 0644);
            break;
        case scene::in_place:
            put("ball.cfg", LONG_OLD);
            ::link("ball.cfg", "other.cfg");
            break;
        case scene::link:
            put("target.cfg", OLD_RECORD);
            plant_link("target.cfg", "ball.cfg");
            break;
    }
}

// The target is named for the link scene because the tests compare inodes, and status_of does not
// follow links.
std::string holder_of(scene where) {
    return where == scene::link ? "target.cfg" : "ball.cfg";
}

struct fault_case {
    std::string what;
    scene where;
    std::vector<call_fault> faults;
    // What the store must report. It goes with after: an error status such as io_error is expected
    // only together with the old contents.
    file_status status;
    std::string after;                   // what the record's file holds afterwards
    bool same_file;                      // it is still the file that was there (rewritten in place)
    std::vector<std::string> left = {};  // names left beside it that were not there before
};

void PrintTo(const fault_case& c, std::ostream* out) {
    *out << c.what;
}

class CallFaults : public testing::TestWithParam<fault_case> {};

TEST_P(CallFaults, AreRetriedOrReportedAsTheyHappened) {
    scenario::scratch_directory directory;
    const auto& c = GetParam();
    set_scene(c.where);
    if (IsSkipped()) return;
    const std::string holder = holder_of(c.where);
    auto inode = status_of(holder).st_ino;
    auto before = scenario::names_here();
    auto faults = c.faults;
    if (c.where == scene::no_replace)
        faults.push_back({.call = host_call::rename_noreplace, .error = EINVAL});

    auto result = store_in_child({.faults = faults});

    EXPECT_FALSE(result.killed);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(read(holder), c.after);
    if (c.same_file) {
        EXPECT_EQ(status_of(holder).st_ino, inode);
    }
    if (std::find(before.begin(), before.end(), holder) == before.end() && c.after != "<absent>")
        before.push_back(holder);
    for (const auto& name : c.left) before.push_back(name);
    EXPECT_EQ(scenario::names_here(), sorted(before));
}

std::vector<fault_case> fault_cases() {
    struct row {
        host_call call;
        scene where;
        file_status status;  // with a disk error (EIO)
        bool written;        // the record is stored all the same, in place
        std::vector<std::string> left = {};
        int from = 1;  // the call of that kind that fails
    };
    const row rows[] = {
        {host_call::open_directory, scene::plain, file_status::io_error, false},
        {host_call::read_directory, scene::plain, file_status::io_error, false},
        {host_call::look_up, scene::plain, file_status::io_error, false},
        {host_call::access, scene::plain, file_status::io_error, false},
        // Attributes that cannot be listed are kept by rewriting in place.
        {host_call::list_attributes, scene::plain, file_status::ok, true},
        {host_call::create, scene::none, file_status::io_error, false},
        {host_call::stat, scene::none, file_status::io_error, false},
        {host_call::stat, scene::plain, file_status::ok, true},
        {host_call::change_owner, scene::other_owner, file_status::ok, true},
        {host_call::change_mode, scene::plain, file_status::ok, true},
        {host_call::write, scene::plain, file_status::io_error, false},
        {host_call::flush, scene::plain, file_status::io_error, false},
        // The first close is the read back's, which wrote nothing.
        {host_call::close, scene::plain, file_status::io_error, false, {}, 2},
        {host_call::rename, scene::plain, file_status::io_error, false},
        {host_call::rename_noreplace, scene::none, file_status::io_error, false},
        {host_call::link, scene::no_replace, file_status::io_error, false},
        // The record has its name; the scratch name stays a second one.
        {host_call::unlink, scene::no_replace, file_status::ok, true, {"ball.cfg.AAAAAA"}},
        {host_call::read_link, scene::link, file_status::io_error, false},
        {host_call::stat_path, scene::link, file_status::io_error, false},
        {host_call::open, scene::in_place, file_status::io_error, false},
        {host_call::read, scene::in_place, file_status::io_error, false},
        {host_call::truncate, scene::in_place, file_status::io_error, false},
    };
    const char* scene_names[] = {"none", "plain",      "other owner", "in place",
                                 "link", "no replace", "no link"};
    const char* call_names[] = {"create",
                                "open",
                                "read",
                                "write",
                                "truncate",
                                "flush",
                                "close",
                                "stat",
                                "change owner",
                                "change mode",
                                "rename",
                                "rename noreplace",
                                "link",
                                "unlink",
                                "look up",
                                "stat path",
                                "access",
                                "read link",
                                "list attributes",
                                "open directory",
                                "read directory"};
    std::vector<fault_case> all;
    for (const auto& r : rows) {
        std::string name = std::string(call_names[static_cast<int>(r.call)]) + " " +
                           scene_names[static_cast<int>(r.where)];
        std::string old = r.where == scene::in_place                               ? LONG_OLD
                          : r.where == scene::none || r.where == scene::no_replace ? "<absent>"
                                                                                   : OLD_RECORD;
        bool in_place = r.where == scene::in_place;
        // Interrupted: made again, and the record is stored.
        all.push_back({name + " EINTR",
                       r.where,
                       {{.call = r.call, .error = EINTR, .from = r.from, .times = 1}},
                       file_status::ok,
                       NEW_RECORD,
                       in_place});
        all.push_back({name + " EIO",
                       r.where,
                       {{.call = r.call, .error = EIO, .from = r.from, .times = 1}},
                       r.status,
                       r.written ? NEW_RECORD : old,
                       in_place || (r.written && r.where != scene::no_replace),
                       r.left});
    }
    // Two faults in place: the put back fails too, and the status says what
    // the file holds.
    all.push_back({"tail cannot be put back after the flush",
                   scene::in_place,
                   {{.call = host_call::flush, .error = EIO, .from = 2},
                    {.call = host_call::write, .error = ENOSPC, .from = 2}},
                   file_status::holds_new,
                   NEW_RECORD,
                   true});
    all.push_back({"old bytes cannot be put back after the cut",
                   scene::in_place,
                   {{.call = host_call::truncate, .error = EIO},
                    {.call = host_call::write, .error = EIO, .from = 2}},
                   file_status::holds_neither,
                   NEW_RECORD + LONG_OLD.substr(13),
                   true});
    all.push_back({"old bytes put back but not flushed",
                   scene::in_place,
                   {{.call = host_call::flush, .error = EIO}},
                   file_status::io_error,
                   LONG_OLD,
                   true});
    return all;
}

INSTANTIATE_TEST_SUITE_P(FileStore, CallFaults, testing::ValuesIn(fault_cases()),
                         scenario::case_name());

// --- An ending signal at every call ------------------------------------------------

struct signal_case {
    std::string what;
    scene where;
};

void PrintTo(const signal_case& c, std::ostream* out) {
    *out << c.what;
}

class EndingSignalAtEveryCall : public testing::TestWithParam<signal_case> {};

// Held from the first call: before the file is changed it stops the store
// with nothing changed and ends the process; after that, the store ends and
// returns with the signal still held. Never a status that the file belies,
// never a scratch file left.
TEST_P(EndingSignalAtEveryCall, EndsWithTheOldFileOrAfterTheStore) {
    const auto& c = GetParam();
    const int signals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
    const std::string holder = holder_of(c.where);
    int stopped = 0, stored = 0;
    for (int call = 1;; ++call) {
        ASSERT_LT(call, 60) << "the signal is still held at the end";
        scenario::scratch_directory directory;
        set_scene(c.where);
        auto before = contents();
        int sig = signals[call % 4];
        int killed_by = 0;
        auto result =
            store_in_child({.signal_at_call = call, .signal = sig}, ME, MY_GROUP, true, &killed_by);
        auto after = contents();
        if (result.killed) {
            ++stopped;
            EXPECT_EQ(killed_by, sig) << "call " << call;
            EXPECT_EQ(after, before) << "changed though ended by the signal at call " << call;
            continue;
        }
        if (static_cast<int>(result.status) < SIGNAL_HELD) {
            // Fewer calls than that: the signal never came.
            EXPECT_EQ(result.status, file_status::ok);
            break;
        }
        ++stored;
        EXPECT_EQ(static_cast<int>(result.status), SIGNAL_HELD) << "call " << call;
        EXPECT_EQ(read(holder), NEW_RECORD) << "call " << call;
        auto expected = before;
        expected[holder] = NEW_RECORD;
        if (c.where == scene::in_place) expected["other.cfg"] = NEW_RECORD;
        EXPECT_EQ(after, expected) << "call " << call;
    }
    EXPECT_GE(stopped, 3);
    EXPECT_GE(stored, 1);
}

INSTANTIATE_TEST_SUITE_P(FileStore, EndingSignalAtEveryCall,
                         testing::Values(signal_case{"none", scene::none},
                                         signal_case{"plain", scene::plain},
                                         signal_case{"in place", scene::in_place},
                                         signal_case{"link", scene::link}),
                         scenario::case_name());

// --- A file system that cannot rename only where no file is -------------------

struct no_replace_case {
    std::string what;
    int error;                   // what the rename that must not replace says
    // Called in the child right before link, after the store has already looked for ball.cfg and
    // found none.
    std::function<void()> race;  // just before the new file takes its name
    file_status status;
    std::string after;
    mode_t mode;  // 0: as the umask gives a new file
};

class RenameNoReplaceUnsupported : public testing::TestWithParam<no_replace_case> {};

// Takes away the rename that refuses a taken name and lets a file appear in the last moment before
// its substitute. link fails when the name exists, so it cannot replace that file, where an
// ordinary rename would.
TEST_P(RenameNoReplaceUnsupported, NeverTakesAFileThatAppeared) {
    scenario::scratch_directory directory;
    const auto& c = GetParam();
    auto result =
        store_in_child({.faults = {{.call = host_call::rename_noreplace, .error = c.error},
                                   {.call = host_call::link, .before = c.race}}});
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(read("ball.cfg"), c.after);
    auto st = status_of("ball.cfg");
    // After link the new file has two names for a while; a count of 1 shows that the scratch name
    // was removed again.
    EXPECT_EQ(st.st_nlink, 1u);
    if (c.mode != 0) {
        EXPECT_EQ(st.st_mode & 07777, c.mode);
    }
    EXPECT_EQ(scenario::names_here(), std::vector<std::string>{"ball.cfg"});
}

std::vector<no_replace_case> no_replace_cases() {
    std::vector<no_replace_case> all;
    // EINVAL is what Linux reports when the file system does not support the flag, ENOSYS when the
    // kernel lacks the call. Each is tried with and without a file appearing, which gives four
    // cases.
    for (int error : {EINVAL, ENOSYS}) {
        std::string name = error == EINVAL ? "EINVAL" : "ENOSYS";
        all.push_back({name + " nothing appears", error, [] {}, file_status::ok, NEW_RECORD, 0});
        // Somebody's read-only file: it is found on the second look.
        all.push_back({name + " a file appears", error,
                       [] {
                           // Runs in the child but in the shared scratch directory, so the parent
                           // finds THEIRS there afterwards. Mode 0444 makes the second look end in
                           // read_only instead of a store into this file.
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

namespace {

// --- Read back afresh, and a file system without a free-name rename or links ---

// As the FUSE drivers of FAT and exFAT answer: neither a rename that refuses
// a taken name nor a second name.
const std::vector<call_fault> NO_RENAME_NO_LINK = {
    {.call = host_call::rename_noreplace, .error = EINVAL},
    {.call = host_call::link, .error = ENOSYS}};

// Another file takes ball.cfg's name, as a program that replaces it does.
void swap_ball_cfg() {
    std::ofstream("swap.tmp") << "SWAPPED";
    ::rename("swap.tmp", "ball.cfg");
}

struct kept_case {
    std::string what;
    scene where;
    std::vector<call_fault> faults;
    file_status status;
    // The names that hold other bytes afterwards ("<absent>": gone).
    std::map<std::string, std::string> changed = {};
    int error = 0;  // the system's error the reason names
};

void PrintTo(const kept_case& c, std::ostream* out) {
    *out << c.what;
}

class StoredAndReadBack : public testing::TestWithParam<kept_case> {};

// Status ok only for a record that a fresh open finds; anything else
// leaves the old file (and a made one is gone) and says why.
TEST_P(StoredAndReadBack, OnlyWhatTheDiskKeptCounts) {
    scenario::scratch_directory directory;
    const auto& c = GetParam();
    set_scene(c.where);
    if (IsSkipped()) return;
    auto expected = contents();
    for (const auto& [name, bytes] : c.changed) {
        if (bytes == "<absent>")
            expected.erase(name);
        else
            expected[name] = bytes;
    }
    bool made = status_of("ball.cfg").st_nlink == 0;
    auto inode = status_of("ball.cfg").st_ino;
    auto faults = c.faults;
    if (c.where == scene::no_link)
        faults.insert(faults.end(), NO_RENAME_NO_LINK.begin(), NO_RENAME_NO_LINK.end());

    scenario::clear_host_faults();
    scenario::host_faults() = {.faults = faults};
    model::host_files files;
    files.scratch_suffix = known_suffixes();
    file_status status =
        files.store("ball.cfg", reinterpret_cast<const uint8_t*>(NEW_RECORD.data()), 13);
    scenario::clear_host_faults();

    EXPECT_EQ(status, c.status);
    EXPECT_EQ(files.last_store().error, c.error);
    EXPECT_EQ(contents(), expected);
    auto st = status_of("ball.cfg");
    if (made && status == file_status::ok) {
        mode_t mask = ::umask(0);
        ::umask(mask);
        EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);
        EXPECT_EQ(st.st_nlink, 1u);
    }
    if (c.where == scene::in_place && c.changed.count("ball.cfg") == 0) {
        EXPECT_EQ(st.st_ino, inode);
    }
}

std::vector<kept_case> kept_cases() {
    std::vector<kept_case> all;
    // Every answer of a file system that has neither call: the file is made
    // under its own name.
    const std::pair<int, const char*> missing[] = {
        {EINVAL, "EINVAL"}, {ENOSYS, "ENOSYS"}, {EPERM, "EPERM"}, {EOPNOTSUPP, "EOPNOTSUPP"}};
    for (auto [rename_error, rename_name] : missing) {
        for (auto [link_error, link_name] : missing) {
            all.push_back({std::string("rename ") + rename_name + " link " + link_name,
                           scene::none,
                           {{.call = host_call::rename_noreplace, .error = rename_error},
                            {.call = host_call::link, .error = link_error}},
                           file_status::ok,
                           {{"ball.cfg", NEW_RECORD}}});
        }
    }
    std::vector<kept_case> more = {
        // The second create is the one under the name.
        {"no link a file appears before the create",
         scene::no_link,
         {{.call = host_call::create,
           .from = 2,
           .times = 1,
           .before =
               [] {
                   std::ofstream("ball.cfg") << "THEIRS";
                   ::chmod("ball.cfg", 0444);
               }}},
         file_status::read_only,
         {{"ball.cfg", "THEIRS"}}},
        {"no link the create finds the disk full",
         scene::no_link,
         {{.call = host_call::create, .error = ENOSPC, .from = 2}},
         file_status::disk_full},
        {"no link the write fails",
         scene::no_link,
         {{.call = host_call::write, .error = EIO, .from = 2}},
         file_status::io_error,
         {},
         EIO},
        {"no link the flush fails",
         scene::no_link,
         {{.call = host_call::flush, .error = EIO, .from = 2, .times = 1}},
         file_status::io_error,
         {},
         EIO},
        {"no link the record is dropped",
         scene::no_link,
         {{.call = host_call::write, .from = 2, .dropped = true}},
         file_status::not_kept},
        // A write that the disk answers and does not keep.
        {"none the record is dropped",
         scene::none,
         {{.call = host_call::write, .times = 1, .dropped = true}},
         file_status::not_kept},
        {"plain the record is dropped",
         scene::plain,
         {{.call = host_call::write, .times = 1, .dropped = true}},
         file_status::not_kept},
        {"link the record is dropped",
         scene::link,
         {{.call = host_call::write, .times = 1, .dropped = true}},
         file_status::not_kept},
        {"in place the record is dropped",
         scene::in_place,
         {{.call = host_call::write, .times = 1, .dropped = true}},
         file_status::not_kept},
        {"plain the read back cannot open",
         scene::plain,
         {{.call = host_call::open, .error = EIO, .times = 1}},
         file_status::io_error,
         {},
         EIO},
        {"in place the read back cannot open",
         scene::in_place,
         {{.call = host_call::open, .error = EIO, .from = 2, .times = 1}},
         file_status::io_error,
         {},
         EIO},
        // Swapped: the file that took the name is left alone, and the one
        // rewritten gets its old bytes back.
        {"in place swapped before the open",
         scene::in_place,
         {{.call = host_call::open, .times = 1, .before = swap_ball_cfg}},
         file_status::replaced_meanwhile,
         {{"ball.cfg", "SWAPPED"}}},
        {"in place swapped before the read back",
         scene::in_place,
         {{.call = host_call::open, .from = 2, .times = 1, .before = swap_ball_cfg}},
         file_status::replaced_meanwhile,
         {{"ball.cfg", "SWAPPED"}}},
        // A full copy-on-write disk (btrfs) refuses even a write over bytes
        // the file has.
        {"in place every write refused",
         scene::in_place,
         {{.call = host_call::write, .error = ENOSPC}},
         file_status::disk_full},
        {"plain every write refused",
         scene::plain,
         {{.call = host_call::write, .error = ENOSPC}},
         file_status::disk_full},
    };
    all.insert(all.end(), more.begin(), more.end());
    return all;
}

INSTANTIATE_TEST_SUITE_P(FileStore, StoredAndReadBack, testing::ValuesIn(kept_cases()),
                         scenario::case_name());

}  // namespace
