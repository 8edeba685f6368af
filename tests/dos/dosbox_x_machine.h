// DOSBox-X as a DOS machine: the WebAssembly build of the npm package
// "emulators", run headless under Node by tests/dos/dosbox_x/driver.js,
// which this class speaks to over a pipe. A driver compiles the emulator
// once and then boots one fresh DOSBox-X after another: a machine that has
// ended hands its driver on to the next one. Keys go in as GLFW key codes
// (presses and releases, which DOSBox-X turns into the scan codes of its
// own emulated keyboard controller), the screen comes back from the frames
// it draws, read against a glyph atlas taken from its own CP437.COM screen,
// and files are read back from the drive C: it runs on, or from the floppy
// image in A: where DOS attributes or a full disk are needed.
//
// DOSBox-X, unlike DOSBox 0.74, can be an 8086 or a 286 (cputype).
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dos_machine.h"
#include "text_screen_reader.h"

namespace dos_test {

// Where the driver and its Node modules are, and the PC to emulate.
struct dosbox_x_options {
    std::filesystem::path programs;      // SETUP.COM and the helper programs
    std::filesystem::path driver;        // driver.js
    std::filesystem::path node_modules;  // holds "emulators"
    std::string cputype = "auto";        // 8086, 286, 386, auto, ...
    std::string machine = "svga_s3";     // the video adapter
};

// A Node process that runs driver.js.
class dosbox_x_driver;

class dosbox_x : public dos_machine {
  public:
    // Without an atlas the screen reads as empty (the calibration takes the
    // atlas from the frames).
    dosbox_x(const dosbox_x_options& options, const dos_setup& setup, const glyph_atlas* atlas);
    ~dosbox_x() override;
    dosbox_x(const dosbox_x&) = delete;
    dosbox_x& operator=(const dosbox_x&) = delete;

    void type(const std::vector<key_event>& events) override;
    std::vector<std::string> screen() override;
    std::optional<int> exit_status() override;
    std::optional<std::vector<uint8_t>> read(const std::string& name) override;
    // Only the floppy's: C: holds the test's own programs, and the model
    // checks that listing.
    std::optional<std::vector<std::string>> directory() override;

    // The picture as 80x25 cells of 8x16 pixels; nothing before DOSBox-X
    // draws a text screen.
    std::optional<image> text_picture();
    // The frame as DOSBox-X draws it.
    std::optional<image> frame();

  private:
    // Stops this DOSBox-X, hands the driver on and removes the folder.
    void shut();
    // One request of the driver's protocol and its answer.
    std::string ask(const std::string& request);
    // Whether the frame changed since the last call; `frame_` holds it.
    bool fetch_frame();

    // A file of C:, where the helper programs and STATUS.TXT stand.
    std::optional<std::vector<uint8_t>> read_c(const std::string& name);
    std::optional<std::filesystem::path> floppy_image();

    std::filesystem::path folder_;
    const glyph_atlas* atlas_;
    bool floppy_;  // SETUP.COM runs in A:, a FAT floppy image on C:
    std::unique_ptr<dosbox_x_driver> driver_;
    // The last frame and, once read, its text: most polls find the screen
    // as it was.
    std::optional<image> frame_;
    std::optional<std::vector<std::string>> rows_;
};

// The glyph atlas, from CP437.COM's screen in a DOSBox-X.
glyph_atlas calibrate_dosbox_x(const dosbox_x_options& options);

// Starts DOSBox-X for the scenario driver.
machine_kind dosbox_x_kind(const dosbox_x_options& options, const glyph_atlas& atlas);

}  // namespace dos_test
