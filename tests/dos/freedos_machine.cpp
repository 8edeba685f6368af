#include "freedos_machine.h"

#include <unistd.h>

#include <array>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "fat_floppy.h"
#include "host_process.h"
#include "scenario_driver.h"
#include "support/file_bytes.h"

namespace fs = std::filesystem;

namespace dos_test {

namespace {

// QEMU's number for a key: its set-1 make code, with 80h for the E0
// prefix. Pause, which has no make code of its own, is QEMU's C6h.
int qemu_number(const model::physical_key& key) {
    if (key.sequence == model::key_sequence::pause) return 0xC6;
    return key.code | (key.extended ? 0x80 : 0);
}

// QEMU's keyboard holds 16 bytes that the guest has not read yet and drops
// what comes beyond them; keys sent together must fit.
constexpr std::size_t KEYBOARD_QUEUE = 16;

// HOLD.COM's word in the intra-application area at 0040:00F0.
constexpr uint32_t HOLD_MARK = 0x4F0;

}  // namespace

freedos::freedos(const fs::path& programs, const fs::path& boot_image, const dos_setup& setup,
                 const freedos_options& options) {
    char pattern[] = "/tmp/ballsetup-freedos-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
    folder_ = pattern;
    fs::path boot = folder_ / "A.IMG";
    fs::copy_file(boot_image, boot);
    fs::permissions(boot, fs::perms::owner_read | fs::perms::owner_write);
    std::ofstream(folder_ / "RUN.BAT", std::ios::binary) << setup.batch;
    std::ofstream(folder_ / "AUTOEXEC.BAT", std::ios::binary)
        << "@ECHO OFF\r\nB:\r\nA:\\RUN.BAT\r\n";
    std::string copies;
    for (const auto& name : dos_program_files()) copies += " " + quoted((programs / name).string());
    copies += " " + quoted((folder_ / "RUN.BAT").string());
    copies += " " + quoted((folder_ / "AUTOEXEC.BAT").string());
    run_capture("mcopy -o -i " + quoted(boot.string()) + copies + " :: 2>&1");
    fs::path scratch = folder_ / "files";
    fs::create_directory(scratch);
    make_fat_floppy(folder_ / "B.IMG", scratch, setup.files, setup.disk);

    std::string socket = (folder_ / "qmp").string();
    pid_ = spawn({"qemu-system-i386",
                  "-M",
                  "pc",
                  "-m",
                  "4",
                  "-display",
                  "none",
                  "-no-reboot",
                  "-accel",
                  "tcg",
                  "-qmp",
                  "unix:" + socket + ",server=on,wait=off",
                  "-drive",
                  "id=fd0,file=" + boot.string() + ",if=floppy,index=0,format=raw",
                  "-drive",
                  "id=fd1,file=" + (folder_ / "B.IMG").string() + ",if=floppy,index=1,format=raw" +
                      (options.write_protected ? ",readonly=on" : ""),
                  "-boot",
                  "a",
                  "-serial",
                  "null",
                  "-parallel",
                  "none",
                  "-net",
                  "none"},
                 (folder_ / "qemu.log").string());
    try {
        qmp_ = std::make_unique<qmp_client>(socket);
    } catch (const std::exception& e) {
        std::ifstream log(folder_ / "qemu.log");
        std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
        stop(pid_);
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
        throw std::runtime_error(std::string(e.what()) + "\n" + text);
    }
}

freedos::~freedos() {
    qmp_.reset();
    stop(pid_);
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

// Each event is its own command, so QEMU's keyboard sees a press and a
// release as two, as from a real keyboard.
void freedos::type(const std::vector<key_event>& events) {
    std::size_t bytes = 0;
    for (const auto& e : events)
        bytes += (e.press ? model::make_bytes(e.key) : model::break_bytes(e.key)).size();
    if (bytes > KEYBOARD_QUEUE)
        throw std::runtime_error("keys sent together overflow the keyboard's queue");
    if (halted_) {
        qmp_->execute("cont");
        halted_ = false;
    }
    for (const auto& e : events)
        qmp_->execute("input-send-event",
                      std::string("{\"events\":[{\"type\":\"key\",\"data\":{\"down\":") +
                          (e.press ? "true" : "false") + ",\"key\":{\"type\":\"number\",\"data\":" +
                          std::to_string(qemu_number(e.key)) + "}}}]}");
}

std::vector<uint8_t> freedos::memory(uint32_t address, uint32_t size) {
    fs::path dump = folder_ / "memory.bin";
    std::error_code ignored;
    fs::remove(dump, ignored);
    qmp_->execute("pmemsave", "{\"val\":" + std::to_string(address) +
                                  ",\"size\":" + std::to_string(size) + ",\"filename\":\"" +
                                  dump.string() + "\"}");
    auto bytes = scenario::read_bytes(dump);
    if (bytes.size() != size) throw std::runtime_error("pmemsave gave a short dump");
    return bytes;
}

std::vector<std::string> freedos::screen() {
    auto cells = memory(0xB8000, 80 * 25 * 2);
    std::vector<std::string> rows;
    for (int row = 0; row < 25; ++row) {
        std::string text;
        for (int column = 0; column < 80; ++column)
            text += static_cast<char>(cells[(row * 80 + column) * 2]);
        text.erase(text.find_last_not_of(' ') + 1);
        rows.push_back(text);
    }
    return rows;
}

std::optional<bool> freedos::keyboard_captured() {
    auto vector = memory(9 * 4, 4);
    unsigned segment = vector[2] | vector[3] << 8;
    return segment != 0xF000 && segment != 0x0070;
}

long freedos::disk_operations() {
    std::string stats = qmp_->execute("query-blockstats");
    auto device = stats.find("\"device\": \"fd1\"");
    if (device == std::string::npos) throw std::runtime_error("no statistics of B:");
    // The drive's own figures are the last "stats" of its entry; those of
    // the image file under it come first.
    auto end = stats.find("\"device\":", device + 1);
    auto from = stats.rfind("\"stats\": {", end);
    if (from == std::string::npos || from < device) throw std::runtime_error("no count of B:");
    long total = 0;
    for (const char* field : {"\"rd_operations\": ", "\"wr_operations\": "}) {
        auto at = stats.find(field, from);
        if (at == std::string::npos || at > end) throw std::runtime_error("no count of B:");
        total += std::stol(stats.substr(at + std::string(field).size()));
    }
    return total;
}

bool freedos::batch_ended() {
    auto mark = memory(HOLD_MARK, 4);
    return std::string(mark.begin(), mark.end()) == "HOLD";
}

// QEMU killed: what its throttle still held back never reaches the image,
// as what a PC had not yet written is lost at a reset. (A system_reset
// under -no-reboot would first finish every write queued.)
void freedos::reset() {
    qmp_.reset();
    stop(pid_);
    pid_ = -1;
    halted_ = true;
}

// QEMU stopped has finished every write to the images.
void freedos::halt() {
    if (halted_) return;
    qmp_->execute("stop");
    halted_ = true;
}

std::optional<int> freedos::exit_status() {
    if (!batch_ended()) return std::nullopt;
    halt();
    return status_of(floppy_file(folder_ / "A.IMG", STATUS_FILE).value_or(std::vector<uint8_t>{}));
}

std::optional<std::vector<uint8_t>> freedos::read(const std::string& name) {
    halt();
    return floppy_file(folder_ / "B.IMG", name);
}

std::optional<std::vector<uint8_t>> freedos::read_boot_floppy(const std::string& name) {
    halt();
    return floppy_file(folder_ / "A.IMG", name);
}

std::optional<std::vector<std::string>> freedos::directory() {
    halt();
    return floppy_names(folder_ / "B.IMG", {"STATE.DAT"});
}

fs::path freedos_boot_image() {
    return FREEDOS_BOOT_IMAGE;
}

namespace {

// SeaBIOS's keyboard interrupt types no character for Alt held over keypad
// digits, as an IBM BIOS (and the model) does; and the floppy's FreeDOS
// shows code page 437 only.
std::string seabios_lacks(const scenario::script& s) {
    if (code_page(s) != 437) return "the boot floppy has no KEYB for another code page";
    std::vector<key_event> events;
    for (const auto* part : {&s.before_start, &s.body})
        for (const auto& d : *part) {
            auto more = key_events(d);
            events.insert(events.end(), more.begin(), more.end());
        }
    int alts_down = 0;
    for (const auto& e : events) {
        if (e.key.name == "LALT" || e.key.name == "RALT") alts_down += e.press ? 1 : -1;
        bool keypad_digit = e.key.name.size() == 3 && e.key.name.substr(0, 2) == "KP" &&
                            e.key.name[2] >= '0' && e.key.name[2] <= '9';
        if (alts_down > 0 && keypad_digit && e.press)
            return "SeaBIOS has no Alt with keypad digits";
    }
    return "";
}

}  // namespace

machine_kind freedos_kind(const fs::path& programs) {
    return {
        "FreeDOS", "A:\\",
        [programs](const dos_setup& setup) {
            return std::unique_ptr<dos_machine>(new freedos(programs, freedos_boot_image(), setup));
        },
        seabios_lacks};
}

}  // namespace dos_test
