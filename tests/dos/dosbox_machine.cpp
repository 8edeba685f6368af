#include "dosbox_machine.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "fat_floppy.h"
#include "host_process.h"
#include "support/file_bytes.h"

namespace fs = std::filesystem;

namespace dos_test {

namespace {

std::string display;

std::string x(const std::string& command) {
    return run_capture("DISPLAY=" + display + " " + command + " 2>/dev/null");
}

std::string upper(std::string name) {
    for (auto& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

}  // namespace

xvfb::xvfb() {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) throw std::runtime_error("pipe");
    pid_ = spawn({"Xvfb", "-displayfd", std::to_string(pipe_ends[1]), "-screen", "0", "800x600x24",
                  "-nolisten", "tcp", "-noreset"},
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
    // Scripts say when a key repeats; the X server must not repeat a held
    // key on its own.
    run_capture("DISPLAY=" + display + " xset r off 2>&1");
}

// Asked to end, Xvfb removes its lock file and socket; killed, it leaves
// them behind for every later server to step around.
xvfb::~xvfb() {
    ::kill(pid_, SIGTERM);
    bool ended = wait_until([&] { return ::waitpid(pid_, nullptr, WNOHANG) == pid_; });
    if (!ended) stop(pid_);
}

dosbox::dosbox(const fs::path& programs, const dos_setup& setup, const glyph_atlas* atlas,
               const std::string& machine, const std::string& cycles)
    : atlas_(atlas) {
    char pattern[] = "/tmp/ballsetup-dosbox-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
    folder_ = pattern;
    for (const auto& name : dos_program_files()) fs::copy_file(programs / name, folder_ / name);
    std::ofstream(folder_ / "RUN.BAT") << setup.batch;
    // On a CD-ROM drive the script's files are on the disc.
    const fs::path files_in = setup.disk == "cdrom" ? folder_ / "CD" : folder_;
    std::string start_in = "c:";
    if (setup.disk == "cdrom") {
        fs::create_directory(folder_ / "CD");
        start_in = "mount d \"" + (folder_ / "CD").string() + "\" -t cdrom\nd:";
    }
    for (const auto& file : setup.files) {
        if (file.directory) {
            fs::create_directory(files_in / file.name);
            continue;
        }
        scenario::write_bytes(files_in / file.name, file.bytes);
    }
    if (setup.fat_disk) {
        make_fat_floppy(folder_ / "FLOPPY.IMG", folder_, setup.files, setup.disk);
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
         << (setup.code_page == 850 ? "keyb gr\n" : "") << start_in << "\nC:\\RUN.BAT\n";
    conf.close();
    pid_ = spawn({"dosbox", "-conf", (folder_ / "dosbox.conf").string()},
                 (folder_ / "dosbox.log").string(),
                 {{"DISPLAY", display}, {"SDL_AUDIODRIVER", "dummy"}});
    // Keys go to the focus through XTEST, so that they carry the X server's
    // own times: SDL takes a release and a press of one key that come within
    // 2 ms for an auto-repeat, and drops both.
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
        std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
        stop(pid_);
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
        throw std::runtime_error("DOSBox shows no window that takes the keys:\n" + text);
    }
}

dosbox::~dosbox() {
    stop(pid_);
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

bool dosbox::on_floppy() const {
    return fs::exists(folder_ / "FLOPPY.IMG");
}

std::optional<std::vector<uint8_t>> dosbox::read(const std::string& name) {
    if (on_floppy()) return floppy_file(folder_ / "FLOPPY.IMG", name);
    auto path = find(name, fs::exists(folder_ / "CD") ? folder_ / "CD" : folder_);
    if (!path) return std::nullopt;
    return scenario::read_bytes(*path);
}

std::optional<int> dosbox::exit_status() {
    auto path = find(STATUS_FILE);
    if (!path) return std::nullopt;
    return status_of(scenario::read_bytes(*path));
}

namespace {

// The X keysyms xte types the keys by, by the physical key's name; the
// keypad's keys as with Num Lock off.
const std::map<std::string_view, std::string_view>& x_keysyms() {
    static const std::map<std::string_view, std::string_view> keysyms = {
        {"ESC", "Escape"},
        {"1", "1"},
        {"2", "2"},
        {"3", "3"},
        {"4", "4"},
        {"5", "5"},
        {"6", "6"},
        {"7", "7"},
        {"8", "8"},
        {"9", "9"},
        {"0", "0"},
        {"-", "minus"},
        {"=", "equal"},
        {"BS", "BackSpace"},
        {"TAB", "Tab"},
        {"q", "q"},
        {"w", "w"},
        {"e", "e"},
        {"r", "r"},
        {"t", "t"},
        {"y", "y"},
        {"u", "u"},
        {"i", "i"},
        {"o", "o"},
        {"p", "p"},
        {"[", "bracketleft"},
        {"]", "bracketright"},
        {"ENTER", "Return"},
        {"LCTRL", "Control_L"},
        {"a", "a"},
        {"s", "s"},
        {"d", "d"},
        {"f", "f"},
        {"g", "g"},
        {"h", "h"},
        {"j", "j"},
        {"k", "k"},
        {"l", "l"},
        {";", "semicolon"},
        {"'", "apostrophe"},
        {"`", "grave"},
        {"LSHIFT", "Shift_L"},
        {"\\", "backslash"},
        {"z", "z"},
        {"x", "x"},
        {"c", "c"},
        {"v", "v"},
        {"b", "b"},
        {"n", "n"},
        {"m", "m"},
        {",", "comma"},
        {".", "period"},
        {"/", "slash"},
        {"RSHIFT", "Shift_R"},
        {"KPSTAR", "KP_Multiply"},
        {"LALT", "Alt_L"},
        {"SPACE", "space"},
        {"CAPS", "Caps_Lock"},
        {"F1", "F1"},
        {"F2", "F2"},
        {"F3", "F3"},
        {"F4", "F4"},
        {"F5", "F5"},
        {"F6", "F6"},
        {"F7", "F7"},
        {"F8", "F8"},
        {"F9", "F9"},
        {"F10", "F10"},
        {"NUMLOCK", "Num_Lock"},
        {"SCROLLLOCK", "Scroll_Lock"},
        {"KP7", "KP_Home"},
        {"KP8", "KP_Up"},
        {"KP9", "KP_Prior"},
        {"KPMINUS", "KP_Subtract"},
        {"KP4", "KP_Left"},
        {"KP5", "KP_Begin"},
        {"KP6", "KP_Right"},
        {"KPPLUS", "KP_Add"},
        {"KP1", "KP_End"},
        {"KP2", "KP_Down"},
        {"KP3", "KP_Next"},
        {"KP0", "KP_Insert"},
        {"KPDOT", "KP_Delete"},
        {"F11", "F11"},
        {"F12", "F12"},
        {"KPENTER", "KP_Enter"},
        {"RCTRL", "Control_R"},
        {"KPSLASH", "KP_Divide"},
        {"PRTSC", "Print"},
        {"RALT", "Alt_R"},
        {"PAUSE", "Pause"},
        {"HOME", "Home"},
        {"UP", "Up"},
        {"PGUP", "Prior"},
        {"LEFT", "Left"},
        {"RIGHT", "Right"},
        {"END", "End"},
        {"DOWN", "Down"},
        {"PGDN", "Next"},
        {"INS", "Insert"},
        {"DEL", "Delete"},
        {"LWIN", "Super_L"},
        {"RWIN", "Super_R"},
        {"MENU", "Menu"},
    };
    return keysyms;
}

std::string x_keysym(const model::physical_key& key) {
    auto found = x_keysyms().find(key.name);
    if (found == x_keysyms().end())
        throw std::runtime_error("no X key for " + std::string(key.name));
    return std::string(found->second);
}

}  // namespace

// xte (unlike xdotool) sends no extra modifier keys; each xte has every
// event handled by the server before it ends, so an xte that waits before
// its first event gives it a later time than any before.
void dosbox::type(const std::vector<key_event>& events) {
    std::string command;
    for (std::size_t i = 0; i < events.size(); ++i) {
        bool again = i > 0 && events[i].press && !events[i - 1].press &&
                     events[i - 1].key.name == events[i].key.name;
        if (again) x(command);
        if (i == 0 || again) command = "xte";
        command += " 'usleep 20000' '" + std::string(events[i].press ? "keydown " : "keyup ") +
                   x_keysym(events[i].key) + "'";
    }
    if (!command.empty()) x(command);
}

namespace {

// The picture in an X window dump as xwd writes it: a header of 32-bit
// big-endian fields, the window's name, the colour map, then the rows. Only
// the true-colour and direct-colour dumps of Xvfb's 24-bit screen are read;
// a direct-colour pixel's red, green and blue each go through the map.
std::optional<image> from_xwd(const std::string& dump) {
    auto field = [&](std::size_t i) -> uint32_t {
        const auto* b = reinterpret_cast<const unsigned char*>(dump.data()) + i * 4;
        return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
    };
    constexpr std::size_t FIELDS = 25, TRUE_COLOR = 4, DIRECT_COLOR = 5, Z_PIXMAP = 2;
    if (dump.size() < FIELDS * 4) return std::nullopt;
    uint32_t header_size = field(0), format = field(2), width = field(4), height = field(5),
             byte_order = field(7), bits_per_pixel = field(11), bytes_per_line = field(12),
             visual_class = field(13), masks[3] = {field(14), field(15), field(16)},
             colours = field(19);
    if (format != Z_PIXMAP || (visual_class != TRUE_COLOR && visual_class != DIRECT_COLOR) ||
        (bits_per_pixel != 32 && bits_per_pixel != 24) || width == 0 || height == 0)
        return std::nullopt;
    std::size_t bytes = bits_per_pixel / 8;
    std::size_t start = std::size_t{header_size} + std::size_t{colours} * 12;
    // An entry: the pixel (32 bits), red, green and blue (16 bits each),
    // flags and a pad byte.
    auto mapped = [&](uint32_t value, int channel) {
        std::size_t entry = std::size_t{header_size} + std::size_t{value} * 12 + 4 + channel * 2;
        return static_cast<uint8_t>(dump[entry]);
    };
    if (bytes_per_line < width * bytes ||
        dump.size() < start + std::size_t{bytes_per_line} * height)
        return std::nullopt;
    image picture;
    picture.width = static_cast<int>(width);
    picture.height = static_cast<int>(height);
    picture.rgb.resize(std::size_t{width} * height * 3);
    auto out = picture.rgb.begin();
    for (uint32_t y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const unsigned char*>(dump.data()) + start +
                          std::size_t{y} * bytes_per_line;
        for (uint32_t x = 0; x < width; ++x, row += bytes) {
            uint32_t pixel = 0;
            for (std::size_t i = 0; i < bytes; ++i)
                pixel |= uint32_t{row[i]} << (byte_order == 0 ? 8 * i : 8 * (bytes - 1 - i));
            for (int channel = 0; channel < 3; ++channel) {
                uint32_t mask = masks[channel];
                if (mask == 0) return std::nullopt;
                int shift = __builtin_ctz(mask);
                uint32_t value = (pixel & mask) >> shift, top = mask >> shift;
                if (visual_class == DIRECT_COLOR) {
                    if (value >= colours) return std::nullopt;
                    *out++ = mapped(value, channel);
                } else {
                    *out++ = static_cast<uint8_t>(value * 255 / top);
                }
            }
        }
    }
    return picture;
}

}  // namespace

// xwd straight from the runner: a shell and a converter for each look at
// the screen cost more than DOSBox itself.
void dosbox::dump_window(std::string& dump) const {
    run_output({"xwd", "-silent", "-id", window_}, {{"DISPLAY", display}}, dump);
}

std::optional<image> dosbox::screenshot() {
    std::string dump;
    dump_window(dump);
    return from_xwd(dump);
}

// Most looks find the window as it was: the same dump reads the same.
std::vector<std::string> dosbox::screen() {
    if (atlas_ == nullptr) return {};
    dump_window(dump_);
    if (dump_ == last_dump_) return last_rows_;
    auto shot = from_xwd(dump_);
    std::vector<std::string> rows;
    if (shot && shot->width >= 640 && shot->height >= 400) rows = read_screen(*shot, *atlas_);
    // The two dumps trade places: neither gives up its room.
    dump_.swap(last_dump_);
    last_rows_ = rows;
    return rows;
}

std::optional<fs::path> dosbox::find(const std::string& name) const {
    return find(name, folder_);
}

std::optional<fs::path> dosbox::find(const std::string& name, const fs::path& in) const {
    for (const auto& entry : fs::directory_iterator(in)) {
        std::string n = entry.path().filename().string();
        if (upper(n) == upper(name)) return entry.path();
    }
    return std::nullopt;
}

// The names in the floppy's root. C: holds the test's own programs: the
// model checks that one.
std::optional<std::vector<std::string>> dosbox::directory() {
    if (fs::exists(folder_ / "CD")) return cd_names();
    if (!on_floppy()) return std::nullopt;
    return floppy_names(folder_ / "FLOPPY.IMG");
}

std::string dosbox::floppy_attributes(const std::string& name) const {
    return dos_test::floppy_attributes(folder_ / "FLOPPY.IMG", name);
}

std::vector<std::string> dosbox::cd_names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_ / "CD"))
        names.push_back(entry.path().filename().string());
    return names;
}

glyph_atlas calibrate(const fs::path& programs, int code_page) {
    dos_setup setup;
    setup.code_page = code_page;
    setup.batch = CALIBRATION_BATCH;
    dosbox box(programs, setup, nullptr);
    return calibrated_atlas([&]() -> std::optional<image> {
        auto shot = box.screenshot();
        if (!shot || shot->width != 640 || shot->height != 400) return std::nullopt;
        return shot;
    });
}

machine_kind dosbox_kind(const fs::path& programs, const glyph_atlas& atlas) {
    // Another code page brings another font: its screens are read against
    // glyphs taken under that code page, calibrated when a script first
    // needs them.
    auto atlas_850 = std::make_shared<std::optional<glyph_atlas>>();
    return {"DOSBox", "C:\\", [programs, &atlas, atlas_850](const dos_setup& setup) {
                const glyph_atlas* glyphs = &atlas;
                if (setup.code_page == 850) {
                    if (!*atlas_850) *atlas_850 = calibrate(programs, 850);
                    glyphs = &**atlas_850;
                }
                return std::unique_ptr<dos_machine>(new dosbox(programs, setup, glyphs));
            }};
}

}  // namespace dos_test
