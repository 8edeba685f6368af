// DOSBox 0.74 as a DOS machine: a private Xvfb display, keys typed into
// DOSBox's window with xte (real presses and releases, so the real vector 9
// sees real scan codes), the screen read back from screenshots against a
// glyph atlas, files read from the folder DOSBox mounts as C: or from the
// FAT floppy image it mounts as A:.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "dos_machine.h"
#include "text_screen_reader.h"

namespace dos_test {

// A private X display for every DOSBox started while it lives. Xvfb picks a
// free display number itself and names it once it takes clients, so runners
// that start together never share one.
class xvfb {
  public:
    xvfb();
    ~xvfb();
    xvfb(const xvfb&) = delete;
    xvfb& operator=(const xvfb&) = delete;

  private:
    pid_t pid_ = -1;
};

// One DOSBox with a fresh C: folder that holds the helper programs and runs
// RUN.BAT, in C: or, for a FAT disk, in a floppy image in A:, or for `disk`
// "cdrom" in an empty folder mounted as a CD-ROM drive, D:.
class dosbox : public dos_machine {
  public:
    // `machine` is DOSBox's name of the video adapter, `cycles` its
    // processor speed. Without an atlas the screen reads as empty (the
    // calibration takes the atlas from screenshots).
    dosbox(const std::filesystem::path& programs, const dos_setup& setup, const glyph_atlas* atlas,
           const std::string& machine = "svga_s3", const std::string& cycles = "fixed 20000");
    ~dosbox() override;
    dosbox(const dosbox&) = delete;
    dosbox& operator=(const dosbox&) = delete;

    // Presses and releases at once, as a person types, 20 ms apart.
    void type(const std::vector<key_event>& events) override;
    std::vector<std::string> screen() override;
    std::optional<int> exit_status() override;
    std::optional<std::vector<uint8_t>> read(const std::string& name) override;
    // On a floppy or the CD-ROM drive; nothing in the C: folder, which
    // holds the helper programs too.
    std::optional<std::vector<std::string>> directory() override;

    std::optional<image> screenshot();
    // A file of the C: folder, whatever the case of its name; or of the
    // folder in.
    std::optional<std::filesystem::path> find(const std::string& name) const;
    std::optional<std::filesystem::path> find(const std::string& name,
                                              const std::filesystem::path& in) const;
    // The DOS attributes of a file on the floppy, letters sorted ("AHS").
    std::string floppy_attributes(const std::string& name) const;
    // The names in the CD-ROM folder.
    std::vector<std::string> cd_names() const;

  private:
    bool on_floppy() const;
    // The window as xwd dumps it, into `dump`.
    void dump_window(std::string& dump) const;

    std::filesystem::path folder_;
    const glyph_atlas* atlas_;
    pid_t pid_ = -1;
    std::string window_;
    // The window dump screen() reads into, the last one and its rows.
    std::string dump_, last_dump_;
    std::vector<std::string> last_rows_;
};

// The glyph atlas, from CP437.COM's screen in a DOSBox showing that code
// page (850: KEYB GR), its bytes read back as that code page's.
glyph_atlas calibrate(const std::filesystem::path& programs, int code_page = 437);

// Starts DOSBox for the scenario driver.
machine_kind dosbox_kind(const std::filesystem::path& programs, const glyph_atlas& atlas);

}  // namespace dos_test
