// Runs the scenario scripts against the real SETUP.COM in DOSBox: a private
// Xvfb display, keys typed into DOSBox's window with xte (real presses and
// releases, so the real vector 9 sees real scan codes), the screen read
// back from screenshots, ball.cfg and the exit status read from the folder
// that DOSBox mounts as C:.
//
// Nothing here may depend on how fast the machine is: the runner waits for
// what it can see (the screen, a file) with generous limits, and never holds
// a key while it waits, since DOSBox repeats a held key in emulated time.
// Before each key the screen must be the one the modeled PC showed when the
// program asked for that key, so no key arrives before the program is ready
// for it.
//
// Usage: dosbox_runner DOS_BUILD_DIR SCENARIO_DIR
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/model/cp437.h"
#include "platform/model/physical_keys.h"
#include "support/model_runner.h"
#include "support/scenario.h"
#include "text_screen_reader.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string display;

// How long anything may take before the runner gives up: far more than
// a loaded machine needs, so that only a real fault runs into it.
constexpr auto PATIENCE = 90s;

// Polls `done` until it holds or PATIENCE has passed.
template <class Condition>
bool wait_until(Condition done) {
    auto give_up = std::chrono::steady_clock::now() + PATIENCE;
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(50ms);
    }
}

std::string run_capture(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

pid_t spawn(const std::vector<std::string>& argv, const std::string& log) {
    std::cout.flush();
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("DISPLAY", display.c_str(), 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        std::freopen(log.c_str(), "w", stdout);
        std::freopen(log.c_str(), "a", stderr);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        _exit(127);
    }
    return pid;
}

void stop(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// A file or directory that stands where SETUP.COM runs before it starts.
struct dos_file {
    std::string name;
    std::vector<uint8_t> bytes;
    bool read_only = false;
    bool directory = false;
    std::string attributes = "";  // further mattrib changes on a floppy, such as "+h +s"
};

// A private X display. Xvfb picks a free display number itself and names it
// once it takes clients, so runners that start together never share one.
class xvfb {
  public:
    xvfb() {
        int pipe_ends[2];
        if (::pipe(pipe_ends) != 0) throw std::runtime_error("pipe");
        pid_ = spawn({"Xvfb", "-displayfd", std::to_string(pipe_ends[1]), "-screen", "0",
                      "800x600x24", "-nolisten", "tcp", "-noreset"},
                     "/dev/null");
        ::close(pipe_ends[1]);
        std::string number;
        auto give_up = std::chrono::steady_clock::now() + PATIENCE;
        pollfd readable = {pipe_ends[0], POLLIN, 0};
        char c = 0;
        while (c != '\n' && std::chrono::steady_clock::now() < give_up &&
               ::poll(&readable, 1, 1000) >= 0) {
            if (readable.revents == 0) continue;
            if (::read(pipe_ends[0], &c, 1) != 1) break;
            if (c >= '0' && c <= '9') number += c;
        }
        ::close(pipe_ends[0]);
        if (c != '\n' || number.empty()) {
            stop(pid_);
            throw std::runtime_error("cannot start Xvfb");
        }
        display = ":" + number;
        // Scripts say when a key repeats; the X server must not repeat a
        // held key on its own.
        run_capture("DISPLAY=" + display + " xset r off 2>&1");
    }
    // Asked to end, Xvfb removes its lock file and socket; killed, it
    // leaves them behind for every later server to step around.
    ~xvfb() {
        ::kill(pid_, SIGTERM);
        bool ended = wait_until([&] { return ::waitpid(pid_, nullptr, WNOHANG) == pid_; });
        if (!ended) stop(pid_);
    }

  private:
    pid_t pid_ = -1;
};

std::string x(const std::string& command) {
    return run_capture("DISPLAY=" + display + " " + command + " 2>/dev/null");
}

struct key_event {
    std::string action;  // keydown or keyup
    std::string keysym;
};

// One DOSBox with a fresh C: folder that runs RUN.BAT.
class dosbox {
  public:
    // `files` stand in the current directory when SETUP.COM starts; with
    // `floppy` that directory is the root of a FAT floppy image in A:, with
    // `disk` "full" one without a free cluster, with "root-full" one whose
    // root directory has no free entry. With `disk` "cdrom" it is instead
    // an empty folder mounted as a CD-ROM drive, D:. `machine` is DOSBox's
    // name of the video adapter, `cycles` its processor speed.
    dosbox(const fs::path& programs, const std::string& batch,
           const std::vector<dos_file>& files = {}, bool floppy = false,
           const std::string& disk = "", const std::string& machine = "svga_s3",
           const std::string& cycles = "fixed 20000") {
        char pattern[] = "/tmp/ballsetup-dosbox-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
        folder_ = pattern;
        for (const char* name : {"SETUP.COM", "HOLD.COM", "WAITKEYS.COM", "CP437.COM", "STATE.COM",
                                 "TIGHT.COM", "SETMODE.COM"})
            fs::copy_file(programs / name, folder_ / name);
        std::ofstream(folder_ / "RUN.BAT") << batch;
        for (const auto& file : files) {
            if (file.directory) {
                fs::create_directory(folder_ / file.name);
                continue;
            }
            std::ofstream out(folder_ / file.name, std::ios::binary);
            out.write(reinterpret_cast<const char*>(file.bytes.data()),
                      static_cast<std::streamsize>(file.bytes.size()));
        }
        std::string start_in = "c:";
        if (disk == "cdrom") {
            fs::create_directory(folder_ / "CD");
            start_in = "mount d \"" + (folder_ / "CD").string() + "\" -t cdrom\nd:";
        }
        if (floppy) {
            make_floppy(files, disk);
            start_in = "imgmount a \"" + (folder_ / "FLOPPY.IMG").string() + "\" -t floppy\na:";
        }
        std::ofstream conf(folder_ / "dosbox.conf");
        conf << "[sdl]\nfullscreen=false\noutput=surface\nautolock=false\n"
                "[dosbox]\nmachine="
             << machine
             << "\nmemsize=4\n"
                "[render]\nframeskip=0\naspect=false\nscaler=none\n"
                "[cpu]\ncore=normal\ncputype=386\ncycles="
             << cycles
             << "\n"
                "[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n[joystick]\njoysticktype=none\n"
                "[autoexec]\n@echo off\nmount c \""
             << folder_.string() << "\"\n"
             << start_in << "\nC:\\RUN.BAT\n";
        conf.close();
        pid_ = spawn({"dosbox", "-conf", (folder_ / "dosbox.conf").string()},
                     (folder_ / "dosbox.log").string());
        // Keys go to the focus through XTEST, so that they carry the X
        // server's own times: SDL takes a release and a press of one key
        // that come within 2 ms for an auto-repeat, and drops both.
        bool focused = wait_until([&] {
            if (window_.empty()) {
                std::istringstream ids(x("xdotool search --onlyvisible --class dosbox"));
                ids >> window_;
                if (window_.empty()) return false;
            }
            x("xdotool windowfocus " + window_);
            std::istringstream focus(x("xdotool getwindowfocus -f"));
            std::string id;
            focus >> id;
            return id == window_;
        });
        if (!focused) {
            std::ifstream log(folder_ / "dosbox.log");
            std::string text((std::istreambuf_iterator<char>(log)),
                             std::istreambuf_iterator<char>());
            throw std::runtime_error("DOSBox shows no window that takes the keys:\n" + text);
        }
    }
    ~dosbox() {
        stop(pid_);
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    bool on_floppy() const { return fs::exists(folder_ / "FLOPPY.IMG"); }

    // Bytes of a file in the directory SETUP.COM ran in, if it is there.
    std::optional<std::vector<uint8_t>> read(const std::string& name) const {
        std::string bytes;
        if (on_floppy()) {
            bytes = run_capture("mtype -i '" + (folder_ / "FLOPPY.IMG").string() + "' ::" + name +
                                " 2>/dev/null");
            std::string listing = run_capture(
                "mdir -a -b -i '" + (folder_ / "FLOPPY.IMG").string() + "' :: 2>/dev/null");
            std::string upper = name;
            for (auto& c : upper) c = static_cast<char>(std::toupper(c));
            if (listing.find(upper) == std::string::npos) return std::nullopt;
        } else {
            auto path = find(name);
            if (!path) return std::nullopt;
            std::ifstream in(*path, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }

    // Presses and releases at once, as a person types, 20 ms apart. xte
    // (unlike xdotool) sends no extra modifier keys; each xte has every
    // event handled by the server before it ends, so an xte that waits
    // before its first event gives it a later time than any before.
    void keys(const std::vector<key_event>& events) {
        std::string command;
        for (std::size_t i = 0; i < events.size(); ++i) {
            bool again = i > 0 && events[i].action == "keydown" &&
                         events[i - 1].action == "keyup" &&
                         events[i - 1].keysym == events[i].keysym;
            if (again) x(command);
            if (i == 0 || again) command = "xte";
            command += " 'usleep 20000' '" + events[i].action + " " + events[i].keysym + "'";
        }
        if (!command.empty()) x(command);
    }

    std::optional<dos_test::image> screenshot() {
        return dos_test::parse_ppm(
            run_capture("DISPLAY=" + display + " xwd -silent -id " + window_ +
                        " 2>/dev/null | /usr/bin/convert xwd:- ppm:- 2>/dev/null"));
    }

    // A file of the C: folder, whatever the case of its name.
    std::optional<fs::path> find(const std::string& name) const {
        for (const auto& entry : fs::directory_iterator(folder_)) {
            std::string n = entry.path().filename().string();
            if (n.size() == name.size() &&
                std::equal(n.begin(), n.end(), name.begin(),
                           [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
                return entry.path();
        }
        return std::nullopt;
    }

  private:
    // A 360 KiB FAT12 floppy holding the given files, with their DOS
    // attributes, made with mtools.
    void make_floppy(const std::vector<dos_file>& files, const std::string& disk) {
        std::string q = "'" + (folder_ / "FLOPPY.IMG").string() + "'";
        run_capture("dd if=/dev/zero of=" + q + " bs=1024 count=360 2>/dev/null && mformat -i " +
                    q + " -f 360 ::");
        for (const auto& file : files) {
            if (file.directory) {
                run_capture("mmd -i " + q + " ::" + file.name);
                continue;
            }
            run_capture("mcopy -i " + q + " '" + (folder_ / file.name).string() +
                        "' ::" + file.name);
            if (file.read_only) run_capture("mattrib -i " + q + " +r ::" + file.name);
            if (!file.attributes.empty())
                run_capture("mattrib -i " + q + " " + file.attributes + " ::" + file.name);
        }
        if (disk == "root-full") {
            // A 360 KiB floppy's root directory holds 112 entries.
            std::string names;
            for (std::size_t n = files.size(); n < 112; ++n) {
                char name[16];
                std::snprintf(name, sizeof name, "FILL%04zu.DAT", n);
                std::ofstream(folder_ / name).close();
                names += " '" + (folder_ / name).string() + "'";
            }
            run_capture("mcopy -i " + q + names + " ::");
        }
        if (disk == "full") {
            // mdir ends with "  361 472 bytes free": one file of that size
            // takes every free cluster.
            std::string listing = run_capture("mdir -i " + q + " ::");
            std::string digits;
            auto end = listing.find("bytes free");
            for (auto i = listing.rfind('\n', end) + 1; i < end; ++i)
                if (std::isdigit(static_cast<unsigned char>(listing[i]))) digits += listing[i];
            std::ofstream(folder_ / FILL_NAME).close();
            fs::resize_file(folder_ / FILL_NAME, std::stoull(digits));
            run_capture("mcopy -i " + q + " '" + (folder_ / FILL_NAME).string() +
                        "' ::" + FILL_NAME);
        }
    }

  public:
    // The DOS attributes of a file on the floppy as mattrib shows them,
    // letters only, sorted ("AHS" for archive, hidden and system).
    std::string floppy_attributes(const std::string& name) const {
        std::string listing = run_capture("mattrib -i '" + (folder_ / "FLOPPY.IMG").string() +
                                          "' ::" + name + " 2>/dev/null");
        std::string letters;
        for (char c : listing.substr(0, listing.find("::")))
            if (std::isalpha(static_cast<unsigned char>(c))) letters += c;
        std::sort(letters.begin(), letters.end());
        return letters;
    }

    // The names in the CD-ROM folder.
    std::vector<std::string> cd_names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_ / "CD"))
            names.push_back(entry.path().filename().string());
        return names;
    }

    // The names in the floppy's root, hidden ones too, upper case, without the filler files
    // (FILL*) that use up its room.
    std::vector<std::string> floppy_names() const {
        std::istringstream listing(run_capture(
            "mdir -a -b -i '" + (folder_ / "FLOPPY.IMG").string() + "' :: 2>/dev/null"));
        std::vector<std::string> names;
        for (std::string line; std::getline(listing, line);) {
            auto name = line.substr(line.rfind('/') + 1);
            if (!name.empty() && name.rfind("FILL", 0) != 0) names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    static constexpr const char* FILL_NAME = "FILL.DAT";

  private:
    fs::path folder_;
    pid_t pid_ = -1;
    std::string window_;
};

// The keys a burst of terminal bytes types, as the terminal's decoder reads
// them: each make or break of the decoded steps.
std::vector<scenario::key_action> burst_actions(const scenario::directive& d) {
    std::vector<scenario::key_action> actions;
    for (const auto& step : scenario::burst_steps(d, true)) {
        for (std::size_t i = 0; i < step.size(); ++i) {
            bool extended = step[i] == 0xE0 && i + 1 < step.size();
            if (extended) ++i;
            auto key = model::key_by_code(step[i] & 0x7F, extended);
            if (!key) throw std::runtime_error("no key for a byte of " + scenario::burst_bytes(d));
            actions.push_back({(step[i] & 0x80) == 0, *key});
        }
    }
    return actions;
}

// The X events of an input directive; empty for a check.
std::vector<key_event> key_events(const scenario::directive& d) {
    std::vector<key_event> events;
    auto actions = d.verb == "burst" ? burst_actions(d) : scenario::key_actions(d);
    for (const auto& action : actions) {
        if (action.key.keysym.empty())
            throw std::runtime_error("no X key for " + std::string(action.key.name));
        events.push_back({action.press ? "keydown" : "keyup", std::string(action.key.keysym)});
    }
    return events;
}

bool runs_in_dosbox(const scenario::script& s) {
    if (s.only_model) return false;
    for (const auto& d : s.before_start)
        if (d.verb == "fault") return false;
    auto uses_bytes = [](const scenario::directive& d) { return d.verb == "bytes"; };
    // A burst while SETUP.COM runs would need all its keys in the BIOS's
    // buffer before the program looks, which typing into DOSBox cannot
    // promise; typed before the start they simply wait there.
    auto bursts = [](const scenario::directive& d) { return d.verb == "burst"; };
    return std::none_of(s.body.begin(), s.body.end(), uses_bytes) &&
           std::none_of(s.body.begin(), s.body.end(), bursts) &&
           std::none_of(s.before_start.begin(), s.before_start.end(), uses_bytes);
}

std::vector<key_event> input_before_start(const scenario::script& s) {
    std::vector<key_event> input;
    for (const auto& d : s.before_start) {
        auto events = key_events(d);
        input.insert(input.end(), events.begin(), events.end());
    }
    return input;
}

// Keys typed ahead that leave something in the BIOS buffer: every press but
// those of Shift, Ctrl, Alt and the locks.
int keys_typed_ahead(const scenario::script& s) {
    int keys = 0;
    for (const auto& d : s.before_start)
        for (const auto& action : d.verb == "burst" ? burst_actions(d) : scenario::key_actions(d))
            if (action.press && action.key.code != 0x1D && action.key.code != 0x2A &&
                action.key.code != 0x36 && action.key.code != 0x38 && action.key.code != 0x3A &&
                action.key.code != 0x45 && action.key.code != 0x46)
                ++keys;
    return keys;
}

std::vector<dos_file> files_before(const scenario::script& s) {
    std::vector<dos_file> files;
    for (const auto& d : s.before_start) {
        if (d.verb != "before") continue;
        dos_file file;
        file.name = d.words.at(0);
        for (auto& c : file.name) c = static_cast<char>(std::toupper(c));
        std::size_t first_byte = 1;
        if (d.words.size() > 1 && d.words[1] == "directory") file.directory = true;
        if (d.words.size() > 1 && d.words[1] == "read-only") {
            file.read_only = true;
            first_byte = 2;
        }
        if (!file.directory) file.bytes = scenario::hex_bytes(d.words, first_byte);
        files.push_back(file);
    }
    return files;
}

// What a "disk" directive asks for: "full", "root-full" or nothing.
std::string disk_state(const scenario::script& s) {
    for (const auto& d : s.before_start)
        if (d.verb == "disk") return d.words.at(0);
    return "";
}

// DOS attributes such as read-only and a full disk need a FAT disk: those
// scripts run on a floppy image.
bool needs_floppy(const scenario::script& s) {
    auto files = files_before(s);
    return !disk_state(s).empty() ||
           std::any_of(files.begin(), files.end(), [](const dos_file& f) { return f.read_only; });
}

// Shown while WAITKEYS.COM waits for keys typed before SETUP.COM starts.
constexpr const char* TYPE_AHEAD = "TYPE AHEAD NOW";

// With `start_mode`, SETMODE.COM sets that video mode first, and STATE.COM
// records the PC before SETUP.COM starts and once it has ended.
std::string batch_for(const scenario::script& s, const std::string& start_mode = "") {
    // Programs and the status live on C:; SETUP.COM runs in the current
    // directory, which is C: or a floppy in A:.
    std::string batch = "@ECHO OFF\r\n";
    std::string state;
    if (!start_mode.empty()) {
        batch += "C:\\SETMODE.COM " + start_mode + "\r\nC:\\STATE.COM\r\n";
        state = "C:\\STATE.COM\r\n";
    }
    if (!input_before_start(s).empty())
        batch += "ECHO " + std::string(TYPE_AHEAD) + "\r\nC:\\WAITKEYS.COM " +
                 std::to_string(keys_typed_ahead(s)) + "\r\n";
    // SETUP.COM reads nothing from its command line: words after it, even
    // ballsetup's options, change nothing in any scenario.
    batch +=
        "C:\\SETUP.COM -C GAME /? --help\r\nIF ERRORLEVEL 1 GOTO FAILED\r\nECHO OK> "
        "C:\\STATUS.TXT\r\nGOTO HOLD\r\n"
        ":FAILED\r\nECHO FAIL> C:\\STATUS.TXT\r\n:HOLD\r\n" +
        state + "C:\\HOLD.COM\r\n";
    return batch;
}

class scenario_run {
  public:
    scenario_run(const scenario::script& s, const fs::path& programs,
                 const dos_test::glyph_atlas& atlas, const std::string& start_mode = "")
        : script_(s),
          box_(programs, batch_for(s, start_mode), files_before(s), needs_floppy(s), disk_state(s)),
          atlas_(atlas) {
        scenario::run_on_model(s, &ready_screens_);
    }

    dosbox& box() { return box_; }

    std::vector<std::string> run() {
        auto ahead = input_before_start(script_);
        if (!ahead.empty()) {
            if (!wait_until([&] { return shows(TYPE_AHEAD); })) {
                failures_.push_back(script_.name + " (DOSBox): WAITKEYS.COM never ran");
                return failures_;
            }
            box_.keys(ahead);
        }
        std::size_t step = 0;
        std::set<std::string> held;
        std::vector<key_event> typing;
        for (const auto& d : script_.body) {
            auto events = key_events(d);
            if (events.empty()) {
                if (!held.empty()) {
                    failed(d, "a key is held down across this check, and DOSBox repeats it");
                    break;
                }
                if (!check(d)) break;
                continue;
            }
            bool ready = true;
            for (const auto& e : events) {
                // Keys down together go out together, so no key is held while
                // the screen is read: only a press with every key up waits.
                if (e.action == "keydown" && held.empty() && step < ready_screens_.size() &&
                    !shown(ready_screens_[step])) {
                    failed(d, "before " + e.keysym + " the screen is not the model's:\n" +
                                  text(last_screen_));
                    ready = false;
                    break;
                }
                ++step;
                typing.push_back(e);
                if (e.action == "keydown")
                    held.insert(e.keysym);
                else
                    held.erase(e.keysym);
                if (held.empty()) {
                    box_.keys(typing);
                    typing.clear();
                }
            }
            if (!ready) break;
        }
        // Nothing stays down for the next scenario's DOSBox.
        for (const auto& sym : held) typing.push_back({"keyup", sym});
        if (!typing.empty()) box_.keys(typing);
        return failures_;
    }

  private:
    void failed(const scenario::directive& d, const std::string& what) {
        failures_.push_back(script_.name + ":" + std::to_string(d.line) + " (DOSBox): " + what);
    }

    std::vector<std::string> screen() {
        auto shot = box_.screenshot();
        if (!shot || shot->width < 640 || shot->height < 400) return {};
        auto rows = dos_test::read_screen(*shot, atlas_);
        for (auto& r : rows) r = model::cp437_to_utf8(r);
        return rows;
    }

    static std::string text(const std::vector<std::string>& rows) {
        std::string all;
        for (const auto& r : rows) all += '|' + r + '\n';
        return all;
    }

    bool shows(const std::string& words) {
        auto rows = screen();
        return std::any_of(rows.begin(), rows.end(), [&](const std::string& row) {
            return row.find(words) != std::string::npos;
        });
    }

    // Waits until the screen is `rows`.
    bool shown(const std::vector<std::string>& rows) {
        if (rows == last_screen_) return true;
        return wait_until([&] {
            last_screen_ = screen();
            return last_screen_ == rows;
        });
    }

    // Waits until RUN.BAT has written the exit status after SETUP.COM ended.
    std::optional<std::string> status() {
        std::string word;
        wait_until([&] {
            auto path = box_.find("STATUS.TXT");
            if (!path) return false;
            std::ifstream in(*path);
            in >> word;
            return word == "OK" || word == "FAIL";
        });
        if (word != "OK" && word != "FAIL") return std::nullopt;
        return word;
    }

    // False when the check failed in a way that makes the rest meaningless.
    bool check(const scenario::directive& d) {
        if (d.verb == "screen") {
            if (!shown(d.screen)) {
                failed(d, "the screen differs:\n" + text(last_screen_));
                return false;
            }
        } else if (d.verb == "file") {
            if (!status()) {
                failed(d, "SETUP.COM did not end");
                return false;
            }
            std::string name = scenario::file_name(d);
            std::vector<uint8_t> got = box_.read(name).value_or(std::vector<uint8_t>{});
            std::vector<uint8_t> want = scenario::file_bytes(d);
            if (got != want) failed(d, name + " holds [" + scenario::hex_text(got) + "]");
        } else if (d.verb == "directory" && box_.on_floppy()) {
            if (!status()) {
                failed(d, "SETUP.COM did not end");
                return false;
            }
            std::vector<std::string> want;
            for (auto name : d.words) {
                for (auto& c : name) c = static_cast<char>(std::toupper(c));
                want.push_back(name);
            }
            std::sort(want.begin(), want.end());
            auto got = box_.floppy_names();
            if (got != want) {
                std::string names;
                for (const auto& n : got) names += " " + n;
                failed(d, "the floppy holds" + names);
            }
        } else if (d.verb == "exit") {
            auto word = status();
            if (!word) {
                failed(d, "SETUP.COM did not end");
                return false;
            }
            int exit_status = *word == "OK" ? 0 : 1;
            if (exit_status != std::stoi(d.words.at(0)))
                failed(d, "exit status " + std::to_string(exit_status));
        }
        // Cursor visibility, and the listing of C:, which holds the test's
        // own programs, are the model's to check.
        return true;
    }

    const scenario::script& script_;
    dosbox box_;
    const dos_test::glyph_atlas& atlas_;
    // The model's screen each time the program asked for the next key.
    std::vector<scenario::screen_rows> ready_screens_;
    std::vector<std::string> last_screen_;
    std::vector<std::string> failures_;
};

// --- The PC as SETUP.COM leaves it ------------------------------------------
// Cases a script cannot say: STATE.COM records the BIOS's keyboard flags and
// cursor shape before and after the run, and the cursor cell at the first
// prompt is watched on each kind of adapter.

// One STATE.COM record.
struct pc_state {
    uint8_t flags17, flags18, flags96;
    uint16_t cursor_shape;
    uint8_t video_mode;
    uint8_t keys_waiting;  // non-zero when the BIOS buffer holds a key
};

std::vector<pc_state> read_states(const dosbox& box) {
    std::vector<pc_state> states;
    auto bytes = box.read("STATE.DAT").value_or(std::vector<uint8_t>{});
    for (std::size_t i = 0; i + 7 <= bytes.size(); i += 7)
        states.push_back({bytes[i], bytes[i + 1], bytes[i + 2],
                          static_cast<uint16_t>(bytes[i + 3] | bytes[i + 4] << 8), bytes[i + 5],
                          bytes[i + 6]});
    return states;
}

std::string hex(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

// Shift, Ctrl and Alt down (and the pending E0/E1 prefix) in the BIOS data.
std::string held_keys(const pc_state& s) {
    std::string held;
    if (s.flags17 & 0x0F) held += " 0040:0017=" + hex(s.flags17);
    if (s.flags18 & 0xF7) held += " 0040:0018=" + hex(s.flags18);
    if (s.flags96 & 0x0F) held += " 0040:0096=" + hex(s.flags96);
    return held;
}

constexpr char STATE_BATCH[] =
    "@ECHO OFF\r\nC:\\STATE.COM\r\nC:\\SETUP.COM\r\nC:\\STATE.COM\r\n"
    "ECHO OK> C:\\STATUS.TXT\r\nC:\\HOLD.COM\r\n";

bool shows(dosbox& box, const dos_test::glyph_atlas& atlas, const std::string& text) {
    auto shot = box.screenshot();
    if (!shot || shot->width < 640 || shot->height < 400) return false;
    for (const auto& row : dos_test::read_screen(*shot, atlas))
        if (row.find(text) != std::string::npos) return true;
    return false;
}

// Presses (+name) and releases (-name), in order.
void send(dosbox& box, const std::vector<std::string>& events) {
    std::vector<key_event> keys;
    for (const auto& e : events) keys.push_back({e[0] == '+' ? "keydown" : "keyup", e.substr(1)});
    box.keys(keys);
}

void tap(dosbox& box, const std::string& keysym) {
    send(box, {"+" + keysym, "-" + keysym});
}

// Shift held over Y, released once the capture has begun: the release goes
// to the capture, never to the BIOS, which must not count Shift as held
// after the run.
std::vector<std::string> shift_released_during_capture(const fs::path& programs,
                                                       const dos_test::glyph_atlas& atlas) {
    std::vector<std::string> failures;
    dosbox box(programs, STATE_BATCH);
    auto step = [&](const std::string& text) {
        if (wait_until([&] { return shows(box, atlas, text); })) return true;
        failures.push_back("shift_released_during_capture: never showed \"" + text + "\"");
        return false;
    };
    if (!step("1 Player or 2 Player")) return failures;
    tap(box, "1");
    if (!step("Keyboard or Joystick")) return failures;
    tap(box, "k");
    // Fire's label is drawn last, just before the keyboard is flushed.
    if (!step("SPACE")) return failures;
    // The one screen read with a key down: DOSBox repeats only the key
    // pressed last, so once Y is up the held Shift sends nothing more until
    // it is released.
    send(box, {"+Shift_L", "+y", "-y"});
    bool capturing = step("Press key selection");
    send(box, {"-Shift_L"});
    if (!capturing) return failures;
    for (const char* key : {"a", "s", "d", "f", "g"}) tap(box, key);
    if (!wait_until([&] { return read_states(box).size() == 2 && box.find("STATUS.TXT"); })) {
        failures.push_back("shift_released_during_capture: SETUP.COM did not end");
        return failures;
    }
    auto states = read_states(box);
    std::string held = held_keys(states[1]);
    if (!held.empty())
        failures.push_back("shift_released_during_capture: the BIOS still counts keys as held:" +
                           held);
    auto cfg = box.read("ball.cfg").value_or(std::vector<uint8_t>{});
    std::vector<uint8_t> want = {1,    0,    0,    0x1E, 0x1F, 0x20, 0x21,
                                 0x22, 0x48, 0x4B, 0x4D, 0x50, 0x52};
    if (cfg != want)
        failures.push_back("shift_released_during_capture: ball.cfg holds [" +
                           scenario::hex_text(cfg) + "]");
    return failures;
}

// Pause taken as the fifth key: its 1D or 45 fills Fire's slot, and the
// rest of its bytes (on DOSBox E1 9D C5 come with its release) go to the
// capture, not to the BIOS, which would take them for Num Lock: afterwards
// Num Lock is neither toggled nor held, and no key waits. At 3000 cycles a
// millisecond a capture that does not wait for the rest has given vector 9
// back before DOSBox hands over the 45, and the BIOS counts Num Lock as
// held (seen with every run); at the suite's usual speed the 45 comes first.
std::vector<std::string> pause_as_fifth_key(const fs::path& programs,
                                            const dos_test::glyph_atlas& atlas) {
    std::vector<std::string> failures;
    dosbox box(programs, STATE_BATCH, {}, false, "", "svga_s3", "fixed 3000");
    auto step = [&](const std::string& text) {
        if (wait_until([&] { return shows(box, atlas, text); })) return true;
        failures.push_back("pause_as_fifth_key: never showed \"" + text + "\"");
        return false;
    };
    if (!step("1 Player or 2 Player")) return failures;
    tap(box, "1");
    if (!step("Keyboard or Joystick")) return failures;
    tap(box, "k");
    if (!step("SPACE")) return failures;
    tap(box, "y");
    if (!step("Press key selection")) return failures;
    for (const char* key : {"a", "s", "d", "f", "Pause"}) tap(box, key);
    if (!wait_until([&] { return read_states(box).size() == 2 && box.find("STATUS.TXT"); })) {
        failures.push_back("pause_as_fifth_key: SETUP.COM did not end");
        return failures;
    }
    auto states = read_states(box);
    if ((states[1].flags17 ^ states[0].flags17) & 0x20)
        failures.push_back("pause_as_fifth_key: Num Lock toggled: 0040:0017=" +
                           hex(states[1].flags17) + ", " + hex(states[0].flags17) + " before");
    std::string held = held_keys(states[1]);
    if (!held.empty())
        failures.push_back("pause_as_fifth_key: the BIOS still counts keys as held:" + held);
    if (states[1].keys_waiting != 0)
        failures.push_back("pause_as_fifth_key: a key waits at the DOS prompt");
    auto cfg = box.read("ball.cfg").value_or(std::vector<uint8_t>{});
    bool pause_in_fire = cfg.size() == 13 && (cfg[7] == 0x1D || cfg[7] == 0x45);
    std::vector<uint8_t> rest(cfg.begin(), cfg.end());
    if (pause_in_fire) rest[7] = 0;
    std::vector<uint8_t> want = {1, 0, 0, 0x1E, 0x1F, 0x20, 0x21, 0, 0x48, 0x4B, 0x4D, 0x50, 0x52};
    if (!pause_in_fire || rest != want)
        failures.push_back("pause_as_fifth_key: ball.cfg holds [" + scenario::hex_text(cfg) + "]");
    return failures;
}

// Any pixel of the cell that differs from the screen's blank corner.
bool cell_lit(const dos_test::image& shot, int row, int column) {
    int cell_w = shot.width / 80, cell_h = shot.height / 25;
    auto pixel = [&](int x, int y) {
        const uint8_t* p = &shot.rgb[(static_cast<std::size_t>(y) * shot.width + x) * 3];
        return p[0] << 16 | p[1] << 8 | p[2];
    };
    int blank = pixel(shot.width - 1, shot.height - 1);
    for (int y = row * cell_h; y < (row + 1) * cell_h; ++y)
        for (int x = column * cell_w; x < (column + 1) * cell_w; ++x)
            if (pixel(x, y) != blank) return true;
    return false;
}

// The first prompt ("1 Player or 2 Player?(1/2) : ") leaves the cursor at
// row 12, column 54; hidden, that cell stays blank through several blinks.
// Afterwards the BIOS keeps the video mode and cursor shape it had before
// the run. With `start_mode`, SETMODE.COM sets that mode first.
std::vector<std::string> cursor_hidden(const fs::path& programs, const std::string& machine,
                                       const std::string& start_mode = "") {
    std::vector<std::string> failures;
    std::string name = "cursor_hidden_" +
                       (start_mode.empty() ? "" : "in_mode_" + start_mode + "_") + "on_" + machine;
    std::string batch = STATE_BATCH;
    if (!start_mode.empty())
        batch.insert(batch.find("C:\\STATE"), "C:\\SETMODE.COM " + start_mode + "\r\n");
    dosbox box(programs, batch, {}, false, "", machine);
    auto prompt_shown = [&] {
        auto shot = box.screenshot();
        return shot && shot->width >= 640 && cell_lit(*shot, 11, 24) && cell_lit(*shot, 11, 51);
    };
    if (!wait_until(prompt_shown)) {
        failures.push_back(name + ": SETUP.COM never showed a prompt");
        return failures;
    }
    // DOSBox blinks the cursor a few times a second: watch for 2 s or more.
    auto start = std::chrono::steady_clock::now();
    for (int shots = 0; shots < 10 || std::chrono::steady_clock::now() - start < 2s; ++shots) {
        auto shot = box.screenshot();
        if (shot && shot->width >= 640 && cell_lit(*shot, 11, 53)) {
            failures.push_back(name + ": the cursor shows at the prompt");
            break;
        }
        std::this_thread::sleep_for(50ms);
    }
    tap(box, "1");
    tap(box, "j");
    if (!wait_until([&] { return read_states(box).size() == 2 && box.find("STATUS.TXT"); })) {
        failures.push_back(name + ": SETUP.COM did not end");
        return failures;
    }
    auto states = read_states(box);
    if (!start_mode.empty() && states[0].video_mode != std::stoi(start_mode, nullptr, 16))
        failures.push_back(name + ": SETMODE.COM left mode " + hex(states[0].video_mode));
    if (states[1].video_mode != states[0].video_mode)
        failures.push_back(name + ": video mode " + hex(states[1].video_mode) + " after, " +
                           hex(states[0].video_mode) + " before");
    if (states[1].cursor_shape != states[0].cursor_shape)
        failures.push_back(name + ": cursor shape " + hex(states[1].cursor_shape) + " after, " +
                           hex(states[0].cursor_shape) + " before");
    return failures;
}

constexpr char SETUP_BATCH[] =
    "@ECHO OFF\r\nC:\\SETUP.COM\r\nIF ERRORLEVEL 1 GOTO FAILED\r\nECHO OK> C:\\STATUS.TXT\r\n"
    "GOTO HOLD\r\n:FAILED\r\nECHO FAIL> C:\\STATUS.TXT\r\n:HOLD\r\nC:\\HOLD.COM\r\n";

// One player on the joystick, typed as each prompt shows; then the status
// RUN.BAT wrote ("OK" or "FAIL"), or what went wrong.
std::string answer_one_joystick(dosbox& box, const dos_test::glyph_atlas& atlas) {
    if (!wait_until([&] { return shows(box, atlas, "1 Player or 2 Player"); }))
        return "no player-count prompt";
    tap(box, "1");
    if (!wait_until([&] { return shows(box, atlas, "Keyboard or Joystick"); }))
        return "no device prompt";
    tap(box, "j");
    // RUN.BAT writes it to C:, wherever SETUP.COM ran.
    std::string status;
    wait_until([&] {
        auto path = box.find("STATUS.TXT");
        if (!path) return false;
        std::ifstream in(*path, std::ios::binary);
        status.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return status.find("\r\n") != std::string::npos;
    });
    if (status.find("\r\n") == std::string::npos) {
        std::string screen;
        if (auto shot = box.screenshot())
            for (const auto& row : dos_test::read_screen(*shot, atlas))
                if (!row.empty()) screen += "\n|" + row;
        return "SETUP.COM did not end; the screen:" + screen;
    }
    return status.substr(0, status.find("\r\n"));
}

// A hidden system BALL.CFG on a floppy, archive bit clear: the new record
// keeps hidden and system (DOSBox ignores 21h/4301h, so only the create
// can give them), carries the archive bit as any written file does, and no
// scratch or aside file is left.
std::vector<std::string> hidden_system_kept(const fs::path& programs,
                                            const dos_test::glyph_atlas& atlas) {
    dos_file old{"BALL.CFG", {2, 0, 0, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2}, false, false, "+h +s -a"};
    dosbox box(programs, SETUP_BATCH, {old}, true);
    std::string status = answer_one_joystick(box, atlas);
    if (status != "OK") return {"hidden_system_kept: " + status};
    std::vector<std::string> failures;
    auto cfg = box.read("BALL.CFG").value_or(std::vector<uint8_t>{});
    std::vector<uint8_t> want = {1,    1,    0,    0x11, 0x1E, 0x20, 0x2D,
                                 0x39, 0x48, 0x4B, 0x4D, 0x50, 0x52};
    if (cfg != want)
        failures.push_back("hidden_system_kept: BALL.CFG holds [" + scenario::hex_text(cfg) + "]");
    std::string attributes = box.floppy_attributes("BALL.CFG");
    if (attributes != "AHS")
        failures.push_back("hidden_system_kept: BALL.CFG has attributes \"" + attributes +
                           "\", not archive, hidden and system");
    auto names = box.floppy_names();
    if (names != std::vector<std::string>{"BALL.CFG"})
        failures.push_back("hidden_system_kept: the floppy holds " + std::to_string(names.size()) +
                           " names");
    return failures;
}

// A CD-ROM drive takes no writes: the reason says so (DOSBox reports no
// free space there and answers a create with "file not found", which read
// as a full disk or directory), and nothing is created.
std::vector<std::string> cd_rom_refused(const fs::path& programs,
                                        const dos_test::glyph_atlas& atlas) {
    dosbox box(programs, SETUP_BATCH, {}, false, "cdrom");
    std::string status = answer_one_joystick(box, atlas);
    std::vector<std::string> failures;
    if (status != "FAIL") failures.push_back("cd_rom_refused: status " + status);
    if (!shows(box, atlas, "Cannot write ball.cfg: the disk is write-protected."))
        failures.push_back("cd_rom_refused: the reason is not \"the disk is write-protected\"");
    if (!box.cd_names().empty()) failures.push_back("cd_rom_refused: a file appeared on the CD");
    return failures;
}

// Started in the 40-column mode 1, as after MODE CO40: every screen of a
// remap reads as the model's 80x25 one, and mode 1 is back afterwards
// with its cursor shape.
std::vector<std::string> forty_columns(const fs::path& programs, const fs::path& scenarios,
                                       const dos_test::glyph_atlas& atlas) {
    auto s = scenario::load((scenarios / "remap_one_player.scn").string());
    scenario_run run(s, programs, atlas, "1");
    auto failures = run.run();
    for (auto& f : failures) f = "forty_columns: " + f;
    if (!wait_until([&] { return read_states(run.box()).size() == 2; })) {
        failures.push_back("forty_columns: SETUP.COM did not end");
        return failures;
    }
    auto states = read_states(run.box());
    if (states[0].video_mode != 1)
        failures.push_back("forty_columns: SETMODE.COM left mode " + hex(states[0].video_mode));
    if (states[1].video_mode != 1)
        failures.push_back("forty_columns: mode " + hex(states[1].video_mode) + " after the run");
    if (states[1].cursor_shape != states[0].cursor_shape)
        failures.push_back("forty_columns: cursor shape " + hex(states[1].cursor_shape) +
                           " after, " + hex(states[0].cursor_shape) + " before");
    return failures;
}

// TIGHT.COM has DOS load SETUP.COM into a block that holds its file but not
// its data and stack: one line, status 1, and nothing run over.
std::vector<std::string> too_little_memory(const fs::path& programs) {
    dosbox box(programs,
               "@ECHO OFF\r\nC:\\TIGHT.COM > C:\\OUT.TXT\r\n"
               "IF ERRORLEVEL 255 GOTO NOLOAD\r\nIF ERRORLEVEL 1 GOTO FAILED\r\n"
               "ECHO OK> C:\\STATUS.TXT\r\nGOTO HOLD\r\n"
               ":NOLOAD\r\nECHO NOLOAD> C:\\STATUS.TXT\r\nGOTO HOLD\r\n"
               ":FAILED\r\nECHO FAIL> C:\\STATUS.TXT\r\n:HOLD\r\nC:\\HOLD.COM\r\n");
    // RUN.BAT writes it to C:, wherever SETUP.COM ran.
    std::string status;
    wait_until([&] {
        auto path = box.find("STATUS.TXT");
        if (!path) return false;
        std::ifstream in(*path, std::ios::binary);
        status.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return status.find("\r\n") != std::string::npos;
    });
    if (status != "FAIL\r\n") return {"too_little_memory: status " + status};
    auto out = box.read("OUT.TXT").value_or(std::vector<uint8_t>{});
    std::string text(out.begin(), out.end());
    if (text != "Not enough memory.\r\n") return {"too_little_memory: SETUP.COM printed: " + text};
    return {};
}

dos_test::glyph_atlas calibrate(const fs::path& programs) {
    dosbox box(programs, "@ECHO OFF\r\nCP437.COM\r\n");
    std::optional<dos_test::glyph_atlas> atlas;
    wait_until([&] {
        auto shot = box.screenshot();
        if (!shot || shot->width != 640 || shot->height != 400) return false;
        atlas = dos_test::glyph_atlas::from_calibration(*shot);
        // Code page 437 has about 250 distinct glyphs; fewer means the
        // calibration screen is not up yet.
        return atlas->size() > 200;
    });
    if (!atlas || atlas->size() <= 200)
        throw std::runtime_error("the calibration screen never appeared");
    return *atlas;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: dosbox_runner DOS_BUILD_DIR SCENARIO_DIR [SCRIPT.scn|CASE...]\n";
        return 2;
    }
    fs::path programs = argv[1];
    std::vector<fs::path> scripts;
    std::vector<std::string> named_cases;
    if (argc > 3) {
        for (int i = 3; i < argc; ++i) {
            if (fs::path(argv[i]).extension() == ".scn")
                scripts.push_back(fs::path(argv[2]) / argv[i]);
            else
                named_cases.push_back(argv[i]);
        }
    } else {
        for (const auto& e : fs::directory_iterator(argv[2]))
            if (e.path().extension() == ".scn") scripts.push_back(e.path());
    }
    std::sort(scripts.begin(), scripts.end());

    int passed = 0, failed = 0, skipped = 0;
    try {
        xvfb screen;
        auto atlas = calibrate(programs);
        std::cout << "glyph atlas: " << atlas.size() << " distinct glyphs\n";
        for (const auto& path : scripts) {
            auto s = scenario::load(path.string());
            if (!runs_in_dosbox(s)) {
                ++skipped;
                continue;
            }
            auto start = std::chrono::steady_clock::now();
            auto failures = scenario_run(s, programs, atlas).run();
            auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - start);
            if (failures.empty()) {
                ++passed;
                std::cout << "ok    " << s.name << " (" << ms.count() << " ms)\n";
            } else {
                ++failed;
                std::cout << "FAIL  " << s.name << "\n";
                for (const auto& f : failures) std::cout << f << "\n";
            }
        }
        {
            struct pc_case {
                std::string name;
                std::function<std::vector<std::string>()> run;
            };
            const pc_case cases[] = {
                {"shift_released_during_capture",
                 [&] { return shift_released_during_capture(programs, atlas); }},
                {"cursor_hidden_on_vga", [&] { return cursor_hidden(programs, "svga_s3"); }},
                {"cursor_hidden_on_ega", [&] { return cursor_hidden(programs, "ega"); }},
                {"cursor_hidden_in_mode_7_on_svga_s3",
                 [&] { return cursor_hidden(programs, "svga_s3", "7"); }},
                {"cursor_hidden_in_mode_7_on_vgaonly",
                 [&] { return cursor_hidden(programs, "vgaonly", "7"); }},
                {"forty_columns", [&] { return forty_columns(programs, argv[2], atlas); }},
                {"pause_as_fifth_key", [&] { return pause_as_fifth_key(programs, atlas); }},
                {"too_little_memory", [&] { return too_little_memory(programs); }},
                {"hidden_system_kept", [&] { return hidden_system_kept(programs, atlas); }},
                {"cd_rom_refused", [&] { return cd_rom_refused(programs, atlas); }},
            };
            for (const auto& c : cases) {
                if (argc > 3 &&
                    std::find(named_cases.begin(), named_cases.end(), c.name) == named_cases.end())
                    continue;
                auto failures = c.run();
                if (failures.empty()) {
                    ++passed;
                    std::cout << "ok    " << c.name << "\n";
                } else {
                    ++failed;
                    std::cout << "FAIL  " << c.name << "\n";
                    for (const auto& f : failures) std::cout << f << "\n";
                }
            }
        }
    } catch (const std::exception& e) {
        std::cout << "DOSBox tests could not run: " << e.what() << "\n";
        return 1;
    }
    std::cout << "DOSBox scenarios: " << passed << " passed, " << failed << " failed, " << skipped
              << " skipped\n";
    return failed == 0 ? 0 : 1;
}
