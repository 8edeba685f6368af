/*
 * Runs DOS programs in an emulator held by a Node child process, with one request line and one
 * answer line at a time over two pipes. A machine first lays out a temporary folder that becomes
 * drive C:, then takes an idle driver or starts one, and only then asks for the boot. Keys, frames
 * and file reads all pass through ask, but pictures and file contents come back as host files in
 * that folder. The screen text is read from a cached frame with a glyph atlas, so calibration has
 * to run once before a machine can read text. A finished machine parks its driver for reuse only
 * if the driver confirmed the stop.
 */
#include "dosbox_x_machine.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "fat_floppy.h"
#include "host_process.h"
#include "line_reader.h"
#include "scenario_driver.h"
#include "support/file_bytes.h"

namespace fs = std::filesystem;

namespace dos_test {

namespace {

// GLFW's key codes, which the emulator takes, for the keys as scenario
// scripts name them.
const std::map<std::string, int, std::less<>>& glfw_codes() {
    // Built on the first call and then kept. With std::less<> a lookup compares the key's name
    // directly, without needing a std::string made from it.
    static const std::map<std::string, int, std::less<>> codes = [] {
        std::map<std::string, int, std::less<>> c = {
            {"ESC", 256},    {"-", 45},        {"=", 61},        {"BS", 259},
            {"TAB", 258},    {"[", 91},        {"]", 93},        {"ENTER", 257},
            {"LCTRL", 341},  {";", 59},        {"'", 39},        {"`", 96},
            {"LSHIFT", 340}, {"\\", 92},       {",", 44},        {".", 46},
            {"/", 47},       {"RSHIFT", 344},  {"KPSTAR", 332},  {"LALT", 342},
            {"SPACE", 32},   {"CAPS", 280},    {"NUMLOCK", 282}, {"SCROLLLOCK", 281},
            {"KP7", 327},    {"KP8", 328},     {"KP9", 329},     {"KPMINUS", 333},
            {"KP4", 324},    {"KP5", 325},     {"KP6", 326},     {"KPPLUS", 334},
            {"KP1", 321},    {"KP2", 322},     {"KP3", 323},     {"KP0", 320},
            {"KPDOT", 330},  {"KPENTER", 335}, {"RCTRL", 345},   {"KPSLASH", 331},
            {"PRTSC", 283},  {"RALT", 346},    {"PAUSE", 284},   {"HOME", 268},
            {"UP", 265},     {"PGUP", 266},    {"LEFT", 263},    {"RIGHT", 262},
            {"END", 269},    {"DOWN", 264},    {"PGDN", 267},    {"INS", 260},
            {"DEL", 261},    {"LWIN", 343},    {"RWIN", 347},    {"MENU", 348},
        };
        // Digits and letters are their ASCII codes (letters upper case);
        // F1-F12 follow each other.
        for (char d = '0'; d <= '9'; ++d) c[std::string(1, d)] = d;
        // Scripts name letters in lower case: "a" gives 0 + 65 = 65, while "A" is not in the
        // table.
        for (char l = 'a'; l <= 'z'; ++l) c[std::string(1, l)] = l - 'a' + 'A';
        // F1 is 290 and F12 is 301.
        for (int f = 1; f <= 12; ++f) c["F" + std::to_string(f)] = 289 + f;
        return c;
    }();
    return codes;
}

int glfw_code(const model::physical_key& key) {
    auto found = glfw_codes().find(key.name);
    if (found == glfw_codes().end())
        throw std::runtime_error("no GLFW key code for " + std::string(key.name));
    return found->second;
}

// In one read: a frame is most of a megabyte, read many times a second.
std::string slurp(const fs::path& path) {
    // Opened at the end so that tellg gives the size to allocate. A file that cannot be opened
    // reads the same as an empty one.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Keeps only the bytes that arrived, in case the read came up short of the measured size.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// The end of the driver's log for a message: Node quotes the emulator's
// one-line script in its stack traces, so long lines are cut.
std::string log_tail(const fs::path& path) {
    std::istringstream log(slurp(path));
    std::string tail;
    for (std::string line; std::getline(log, line);) {
        // Cut before joining, so one huge line cannot push the others out of the tail: 250
        // characters become 200 plus the dots.
        if (line.size() > 200) line = line.substr(0, 200) + "...";
        tail += line + "\n";
    }
    // Counts bytes, not lines, so the tail may begin in the middle of a line.
    return tail.size() > 3000 ? tail.substr(tail.size() - 3000) : tail;
}

// A text screen in 9-dot cells (VGA) loses each cell's ninth column, which
// is blank or repeats the eighth: the cells become the reader's 8x16.
std::optional<image> as_text_cells(const image& picture) {
    // Only 25 rows of 16 pixels, 400 in all, count as a text screen; other heights, such as those
    // of graphics modes, give nothing.
    if (picture.height != 25 * 16) return std::nullopt;
    int cell_width = picture.width / 80;
    // The remainder is checked because the division rounds down: 725 / 80 is 9 but leaves 5, so it
    // is refused. 640 passes with cells of 8 and 720 with cells of 9.
    if (picture.width % 80 != 0 || (cell_width != 8 && cell_width != 9)) return std::nullopt;
    if (cell_width == 8) return picture;
    image cells;
    cells.width = 640;
    cells.height = picture.height;
    cells.rgb.resize(static_cast<std::size_t>(cells.width) * cells.height * 3);
    auto to = cells.rgb.begin();
    for (int y = 0; y < picture.height; ++y)
        for (int cell = 0; cell < 80; ++cell) {
            // Three bytes per pixel. In a picture 720 wide, row 1, cell 2 starts at (720 + 18) * 3
            // = 2214; 24 bytes are copied and the ninth pixel's 3 are skipped. `to` is never
            // reset, because the output is filled in the same order.
            auto from = picture.rgb.begin() +
                        (static_cast<std::ptrdiff_t>(y) * picture.width + cell * 9) * 3;
            to = std::copy(from, from + 8 * 3, to);
        }
    return cells;
}

// The image lies on drive C: under this name, which the mount command and the reading back must
// share.
constexpr const char* FLOPPY = "FLOPPY.IMG";

}  // namespace

// Owns the child process, both pipe ends and the log folder, and gives them up together in end(),
// hence no copying. It can serve many machines, one after another.
class dosbox_x_driver {
  public:
    // Starts Node on driver.js and waits until the emulator is compiled.
    explicit dosbox_x_driver(const dosbox_x_options& options)
        : driver_(options.driver), node_modules_(options.node_modules) {
        char pattern[] = "/tmp/ballsetup-dosbox-x-driver-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
        folder_ = pattern;
        // A driver that died must show as an error, not end the runner when
        // it writes the next request.
        ::signal(SIGPIPE, SIG_IGN);
        int to_child[2], from_child[2];
        // Closed on exec: a driver or a tool started later must not hold
        // this driver's pipes open.
        if (::pipe2(to_child, O_CLOEXEC) != 0 || ::pipe2(from_child, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        std::string log = log_path().string();
        // Flushed before the fork so that the child inherits no pending output of the runner.
        std::cout.flush();
        std::fflush(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(to_child[0], 0);
            ::dup2(from_child[1], 1);
            // Node's error output goes to the log that error messages quote. If the log cannot be
            // opened, stderr stays the runner's own.
            int log_fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (log_fd >= 0) ::dup2(log_fd, 2);
            for (int fd : {to_child[0], to_child[1], from_child[0], from_child[1]}) ::close(fd);
            ::setenv("NODE_PATH", options.node_modules.c_str(), 1);
            ::execlp("node", "node", options.driver.c_str(), nullptr);
            // Reached only if node could not be run. _exit skips the runner's exit handlers in the
            // child; the parent then finds the pipe closed and ask throws.
            _exit(127);
        }
        ::close(to_child[0]);
        ::close(from_child[1]);
        // The parent has just closed its copy of the child's writing end; otherwise a dead driver
        // would never show as a closed pipe.
        to_driver_ = ::fdopen(to_child[1], "w");
        from_driver_ = from_child[0];
        std::string first;
        // The destructor does not run when a constructor throws, so both failure paths here call
        // end() themselves.
        try {
            first = ask("");
        } catch (...) {
            end();
            throw;
        }
        if (first != "ready") {
            // Read before end(), which deletes the log with its folder.
            std::string text = log_tail(log);
            end();
            throw std::runtime_error("the DOSBox-X driver did not start (" + first + "):\n" + text);
        }
    }
    ~dosbox_x_driver() { end(); }
    dosbox_x_driver(const dosbox_x_driver&) = delete;
    dosbox_x_driver& operator=(const dosbox_x_driver&) = delete;

    // Only what the process was started with matters. The programs, CPU type and video adapter are
    // set per machine, through its folder and dosbox.conf.
    bool serves(const dosbox_x_options& options) const {
        return options.driver == driver_ && options.node_modules == node_modules_;
    }

    fs::path log_path() const { return folder_ / "driver.log"; }

    // An empty request only waits for the next line.
    std::string ask(const std::string& request) {
        // Requests and answers are matched by order alone, so a request must be a single line and
        // its answer must be read before the next is sent.
        if (!request.empty()) {
            std::fputs((request + "\n").c_str(), to_driver_);
            std::fflush(to_driver_);
        }
        std::string line;
        // The deadline is counted afresh for each request. A timeout and a closed pipe both throw,
        // so callers only ever see a real answer line.
        switch (lines_.next(from_driver_, std::chrono::steady_clock::now() + PATIENCE, line)) {
            case line_reader::outcome::timed_out:
                throw std::runtime_error("the DOSBox-X driver did not answer \"" + request + "\"");
            case line_reader::outcome::closed:
                throw std::runtime_error("the DOSBox-X driver ended:\n" + log_tail(log_path()));
            case line_reader::outcome::line:
                break;
        }
        // A crash can be the answer to any request, so it is turned into an exception here and
        // callers need only check their own answers.
        if (line.rfind("crashed", 0) == 0)
            throw std::runtime_error("DOSBox-X " + line + "\n" + log_tail(log_path()));
        return line;
    }

  private:
    void end() {
        // The pipes close first, then the process is stopped, and the folder goes last because the
        // driver logs into it. Removal errors are dropped, since this also runs from the
        // destructor.
        if (to_driver_ != nullptr) std::fclose(to_driver_);
        to_driver_ = nullptr;
        if (from_driver_ >= 0) ::close(from_driver_);
        from_driver_ = -1;
        stop(pid_);
        pid_ = -1;
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    fs::path driver_, node_modules_;
    fs::path folder_;  // the driver's log
    pid_t pid_ = -1;
    FILE* to_driver_ = nullptr;
    int from_driver_ = -1;
    line_reader lines_;  // the driver's answers
};

namespace {

// Drivers whose DOSBox-X has ended, ready for the next; ended with the
// runner.
std::vector<std::unique_ptr<dosbox_x_driver>>& idle_drivers() {
    static std::vector<std::unique_ptr<dosbox_x_driver>> drivers;
    return drivers;
}

// The driver leaves the idle list before it is returned, so two live machines never share one. The
// list has no lock: machines must be made and destroyed on one thread.
std::unique_ptr<dosbox_x_driver> take_driver(const dosbox_x_options& options) {
    auto& idle = idle_drivers();
    for (auto d = idle.begin(); d != idle.end(); ++d)
        if ((*d)->serves(options)) {
            auto driver = std::move(*d);
            idle.erase(d);
            return driver;
        }
    return std::make_unique<dosbox_x_driver>(options);
}

}  // namespace

// Everything the boot needs must be in the folder before the start request: programs, batch file,
// test files and configuration.
dosbox_x::dosbox_x(const dosbox_x_options& options, const dos_setup& setup,
                   const glyph_atlas* atlas)
    : atlas_(atlas), floppy_(setup.fat_disk) {
    char pattern[] = "/tmp/ballsetup-dosbox-x-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
    folder_ = pattern;
    fs::create_directory(folder_ / "C");
    for (const auto& name : dos_program_files())
        fs::copy_file(options.programs / name, folder_ / "C" / name);
    // The temporary stream closes at the end of this statement, so the batch file is complete on
    // disk.
    std::ofstream(folder_ / "C" / "RUN.BAT") << setup.batch;
    // The driver lays out files only: directories are made by DOS itself.
    std::string start_in;
    if (setup.fat_disk) {
        fs::create_directory(folder_ / "floppy");
        make_fat_floppy(folder_ / "C" / FLOPPY, folder_ / "floppy", setup.files, setup.disk);
        // A: becomes the current drive, which is why the autoexec section calls RUN.BAT by its
        // full path on C:.
        start_in = "imgmount a " + std::string(FLOPPY) + " -t floppy\na:\n";
    }
    for (const auto& file : setup.files) {
        // With a floppy, the files are already inside the image and must not also appear on C:.
        if (setup.fat_disk) break;
        if (file.directory) {
            start_in += "MD " + file.name + "\n";
            continue;
        }
        scenario::write_bytes(folder_ / "C" / file.name, file.bytes);
    }
    std::ofstream conf(folder_ / "C" / "dosbox.conf");
    conf << "[sdl]\nautolock=false\n"
            "[dosbox]\nmachine="
         << options.machine
         << "\nmemsize=4\n"
            "[cpu]\ncore=normal\ncputype="
         << options.cputype
         << "\ncycles=fixed 20000\n"
            "[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n[joystick]\njoysticktype=none\n"
            "[autoexec]\n@echo off\nmount c .\nc:\n"
         << start_in << "C:\\RUN.BAT\n";
    // Closed explicitly to flush the configuration before DOSBox-X is told to start.
    conf.close();

    std::string started;
    // The destructor will not run if this fails, so shut() cleans up. If no driver could be had,
    // driver_ is still null and only the folder is removed.
    try {
        driver_ = take_driver(options);
        started = ask("start " + (folder_ / "C").string());
    } catch (...) {
        shut();
        throw;
    }
    if (started != "started") {
        // The log is read first because shut() gives the driver away or destroys it, log included.
        std::string text = log_tail(driver_->log_path());
        shut();
        throw std::runtime_error("DOSBox-X did not start (" + started + "):\n" + text);
    }
}

dosbox_x::~dosbox_x() {
    shut();
}

// A driver whose DOSBox-X would not stop, or that failed in any way, ends
// with it: the next machine gets a new one.
void dosbox_x::shut() {
    if (driver_) {
        bool stopped = false;
        // This also runs from the destructor, so a failed request must not escape; it merely
        // leaves `stopped` false.
        try {
            stopped = ask("stop") == "stopped";
        } catch (const std::exception&) {
        }
        // After the move driver_ is null and the reset below does nothing. Otherwise the reset
        // destroys the driver, which ends its process.
        if (stopped) idle_drivers().push_back(std::move(driver_));
        driver_.reset();
    }
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

std::string dosbox_x::ask(const std::string& request) {
    return driver_->ask(request);
}

// Presses and releases 20 ms apart, as a person types: the emulator stamps
// each with the time it came.
void dosbox_x::type(const std::vector<key_event>& events) {
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Pressing and releasing "a" sends "key 65 1" and then "key 65 0". Each event is
        // acknowledged before the next goes out.
        std::string answer = ask("key " + std::to_string(glfw_code(events[i].key)) + " " +
                                 (events[i].press ? "1" : "0"));
        if (answer != "ok") throw std::runtime_error("DOSBox-X took no key: " + answer);
    }
}

bool dosbox_x::fetch_frame() {
    fs::path file = folder_ / "frame.ppm";
    std::string answer = ask("frame " + file.string());
    // "same" is believed only while a frame is held; without one, the file is read as if the frame
    // were new.
    if (answer.rfind("same ", 0) == 0 && frame_) return false;
    if (answer.rfind("frame ", 0) == 0 || answer.rfind("same ", 0) == 0)
        frame_ = parse_ppm(slurp(file));
    else
        frame_.reset();
    // rows_ must always belong to frame_. It is cleared here, not in screen(), because frame() and
    // text_picture() fetch frames too.
    rows_.reset();
    return true;
}

std::optional<image> dosbox_x::frame() {
    fetch_frame();
    return frame_;
}

std::optional<image> dosbox_x::text_picture() {
    auto picture = frame();
    if (!picture) return std::nullopt;
    return as_text_cells(*picture);
}

std::vector<std::string> dosbox_x::screen() {
    if (atlas_ == nullptr) return {};
    // An unchanged frame is not enough: frame() may have fetched it since the last reading, which
    // leaves rows_ empty.
    if (!fetch_frame() && rows_) return *rows_;
    std::optional<image> cells;
    if (frame_) cells = as_text_cells(*frame_);
    // A missing picture or one that is not a text screen is cached as no rows, so it is not
    // examined again until the frame changes.
    rows_ = cells ? read_screen(*cells, *atlas_) : std::vector<std::string>{};
    return *rows_;
}

// On a floppy machine each call copies out the whole image first, so the file is looked up in its
// current state.
std::optional<std::vector<uint8_t>> dosbox_x::read(const std::string& name) {
    if (!floppy_) return read_c(name);
    auto image = floppy_image();
    if (!image) return std::nullopt;
    return floppy_file(*image, name);
}

// The floppy as DOSBox-X holds it now, copied out.
std::optional<fs::path> dosbox_x::floppy_image() {
    auto bytes = read_c(FLOPPY);
    if (!bytes) return std::nullopt;
    // This copy stands beside the C folder, not in it, so it never overwrites the mounted image.
    // Each call replaces it.
    fs::path image = folder_ / "floppy.img";
    scenario::write_bytes(image, *bytes);
    return image;
}

std::optional<std::vector<std::string>> dosbox_x::directory() {
    if (!floppy_) return std::nullopt;
    auto image = floppy_image();
    if (!image) return std::nullopt;
    return floppy_names(*image);
}

std::optional<std::vector<uint8_t>> dosbox_x::read_c(const std::string& name) {
    // One scratch file serves every read; its bytes are loaded into memory before another request
    // can replace it.
    fs::path file = folder_ / "read.bin";
    std::string answer = ask("read " + name + " " + file.string());
    // A missing file is an ordinary result, so callers can poll for it; any answer other than
    // "missing" or "file ..." throws.
    if (answer == "missing") return std::nullopt;
    if (answer.rfind("file ", 0) != 0)
        throw std::runtime_error("DOSBox-X could not read " + name + ": " + answer);
    return scenario::read_bytes(file);
}

std::optional<int> dosbox_x::exit_status() {
    // Read from C: even when the program runs on the floppy. No status file yet means no exit
    // status, not an error.
    auto bytes = read_c(STATUS_FILE);
    if (!bytes) return std::nullopt;
    return status_of(*bytes);
}

glyph_atlas calibrate_dosbox_x(const dosbox_x_options& options) {
    dos_setup setup;
    setup.batch = CALIBRATION_BATCH;
    // Runs without an atlas, since this is what makes one. When the box goes out of scope, a
    // driver that stopped properly is left idle for the next machine.
    dosbox_x box(options, setup, nullptr);
    return calibrated_atlas([&] { return box.text_picture(); });
}

machine_kind dosbox_x_kind(const dosbox_x_options& options, const glyph_atlas& atlas) {
    // "auto" gives plain "DOSBox-X", and "286" gives "DOSBox-X 286".
    std::string name = options.cputype == "auto" ? "DOSBox-X" : "DOSBox-X " + options.cputype;
    return {name, "C:\\",
            [options, &atlas](const dos_setup& setup) {
                // The options were copied into the lambda but the atlas is only referred to, so it
                // must outlive the returned kind and every machine made from it.
                return std::unique_ptr<dos_machine>(new dosbox_x(options, setup, &atlas));
            },
            [](const scenario::script& s) {
                // An empty string means there is no objection to the script; any code page but 437
                // gives the reason instead.
                return code_page(s) == 437 ? std::string()
                                           : std::string("no KEYB for another code page here");
            }};
}

}  // namespace dos_test
