// FreeDOS booted by SeaBIOS under QEMU as a DOS machine: a real BIOS and a
// real DOS kernel. QEMU runs headless and is driven over QMP: keys go in as
// separate presses and releases of QEMU key codes (its keyboard controller
// makes the set-1 bytes, E0 prefixes included), the text screen and the
// BIOS data area come out of guest memory. Files go onto the floppies with
// mtools before the boot and come back once QEMU is stopped.
//
// A: is a copy of the FreeDOS boot floppy (tests/dos/freedos) with the
// helper programs and RUN.BAT; SETUP.COM runs in B:, a 360 KiB floppy that
// holds only the files the test puts there.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dos_machine.h"
#include "qmp_client.h"

namespace dos_test {

struct freedos_options {
    bool write_protected = false;  // B: as a write-protected floppy
};

class freedos : public dos_machine {
  public:
    freedos(const std::filesystem::path& programs, const std::filesystem::path& boot_image,
            const dos_setup& setup, const freedos_options& options = {});
    ~freedos() override;
    freedos(const freedos&) = delete;
    freedos& operator=(const freedos&) = delete;

    void type(const std::vector<key_event>& events) override;
    // QEMU's keyboard sends a make code once, however long the key is down.
    bool repeats_held_keys() const override { return false; }
    std::vector<std::string> screen() override;
    // Vector 9 outside the BIOS and the kernel: SeaBIOS lives at F000h, and
    // the FreeDOS kernel hooks vector 9 with a stub in its segment 0070h.
    std::optional<bool> keyboard_captured() override;
    std::optional<int> exit_status() override;
    // A file of B:; stops QEMU first, so that everything DOS wrote is in the
    // image.
    std::optional<std::vector<uint8_t>> read(const std::string& name) override;
    std::optional<std::vector<std::string>> directory() override;

    // A file of A:, the boot floppy with RUN.BAT's own files; stops QEMU.
    std::optional<std::vector<uint8_t>> read_boot_floppy(const std::string& name);

    // Guest memory from this physical address on.
    std::vector<uint8_t> memory(uint32_t address, uint32_t size);
    // Reads and writes B: has done so far (QEMU's count).
    long disk_operations();
    // Whether RUN.BAT has reached HOLD.COM.
    bool batch_ended();
    // A reset at this instant: QEMU ends, and the floppies hold what the
    // PC had written by then.
    void reset();
    qmp_client& qmp() { return *qmp_; }

  private:
    void halt();

    std::filesystem::path folder_;
    pid_t pid_ = -1;
    std::unique_ptr<qmp_client> qmp_;
    bool halted_ = false;
};

// The boot floppy in the source tree.
std::filesystem::path freedos_boot_image();

// Starts FreeDOS machines for the scenario driver.
machine_kind freedos_kind(const std::filesystem::path& programs);

}  // namespace dos_test
