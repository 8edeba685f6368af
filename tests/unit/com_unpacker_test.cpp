// The real 16-bit unpacker (unpack.S, linked as the build links SETUP.COM)
// on a modeled real-mode PC: the packer's edge cases, the memory check,
// the largest program that fits, and the check for a 386 on older CPUs.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "com_packer_cases.h"
#include "packer/com_packer.h"
#include "real_mode_com.h"
#include "support/file_bytes.h"
#include "support/scratch_directory.h"

namespace {

using com_packer::bytes;
using real_mode_com::cpu;

using scenario::read_bytes;
using scenario::write_bytes;

// A program's own floor as dos.ld sets it without .bss: its stack above
// its file.
size_t floor_of(size_t image_size) {
    return ((0x100 + image_size + 1) & ~size_t{1}) + 0x400;
}

struct packed {
    int status;          // pack_com's
    std::string errors;  // what it said
    bytes com;           // SETUP.COM as the build links it, when packed
};

int run_command(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string link_command(const std::string& stream, size_t image_size, size_t program_floor,
                         const std::string& output) {
    return std::string(LINK_SETUP_COM) + " " UNPACKER_OBJECT " " + stream + " " +
           std::to_string(image_size) + " " + std::to_string(program_floor) + " " + output;
}

// The unpacker's code: SETUP.COM but its stream.
size_t unpacker_size() {
    static const size_t size = [] {
        write_bytes("probe.packed", {});
        return run_command(link_command("probe.packed", 0, 0x500, "probe.com")) == 0
                   ? read_bytes("probe.com").size()
                   : 0;
    }();
    return size;
}

// The build's steps (see the Makefile): pack_com, then the link, in a
// scratch directory that is the current one.
packed build_com(const bytes& image, size_t program_floor) {
    write_bytes("image.com", image);
    packed result{run_command(std::string(PACK_COM) + " image.com image.packed " +
                              std::to_string(unpacker_size()) + " " +
                              std::to_string(program_floor) + " 2> pack.err"),
                  "",
                  {}};
    const bytes errors = read_bytes("pack.err");
    result.errors.assign(errors.begin(), errors.end());
    if (result.status == 0 &&
        run_command(link_command("image.packed", image.size(), program_floor, "image.com")) == 0)
        result.com = read_bytes("image.com");
    return result;
}

size_t unpack_floor(const bytes& com, const bytes& image, size_t program_floor) {
    const size_t stream_size = com_packer::pack(image).size();
    return com_packer::unpack_floor(com.size() - stream_size, stream_size, image.size(),
                                    program_floor);
}

// The program DOS would start after the unpacker: its image at 0100h,
// with the registers DOS gave (interrupts on, nothing else in FLAGS).
void expect_started(const real_mode_com::outcome& run, const bytes& image,
                    const std::string& what) {
    ASSERT_TRUE(run.restarted) << what << ": " << run.fault << run.output;
    EXPECT_EQ(run.at_restart, run.at_entry) << what;
    EXPECT_EQ(run.flags_at_restart & 0xF700, 0x0200) << what;
    EXPECT_TRUE(std::equal(image.begin(), image.end(), run.segment.begin() + 0x100)) << what;
}

TEST(ComUnpacker, UnpacksEveryEdgeCaseOrThePackerRefusesIt) {
    scenario::scratch_directory scratch;
    int refused = 0;
    for (const auto& c : com_packer_cases::edge_cases()) {
        const packed built = build_com(c.input, floor_of(c.input.size()));
        if (built.status != 0) {
            // Only an image too large even without the unpacker's code.
            EXPECT_FALSE(com_packer::fits_in_segment(0, com_packer::pack(c.input).size(),
                                                     c.input.size(), floor_of(c.input.size())))
                << c.name;
            EXPECT_EQ(built.status, 1) << c.name;
            EXPECT_NE(built.errors.find("do not fit in a .COM program's 64 KiB"), std::string::npos)
                << c.name << ": " << built.errors;
            ++refused;
            continue;
        }
        ASSERT_FALSE(built.com.empty()) << c.name << ": packed but not linked";
        expect_started(real_mode_com::run(built.com, {}), c.input, c.name);
    }
    EXPECT_EQ(refused, 2);  // 70,000 bytes, and 40,000 that do not pack
}

// The largest image that fits runs with SP at the very top; one byte more
// and the packer refuses it.
TEST(ComUnpacker, LargestImageThatFits) {
    scenario::scratch_directory scratch;
    const auto run_of = [](size_t length) { return bytes(length, 0xB1); };
    const auto fits = [&](size_t length) {
        return com_packer::fits_in_segment(unpacker_size(), com_packer::pack(run_of(length)).size(),
                                           length, floor_of(length));
    };
    size_t fitting = 60000, too_large = 0xFF00;
    ASSERT_TRUE(fits(fitting));
    ASSERT_FALSE(fits(too_large));
    while (too_large - fitting > 1) {
        const size_t middle = (fitting + too_large) / 2;
        (fits(middle) ? fitting : too_large) = middle;
    }
    const packed built = build_com(run_of(fitting), floor_of(fitting));
    ASSERT_EQ(built.status, 0) << built.errors;
    expect_started(real_mode_com::run(built.com, {}), run_of(fitting), "largest run");
    const packed larger = build_com(run_of(too_large), floor_of(too_large));
    EXPECT_EQ(larger.status, 1);
    EXPECT_NE(larger.errors.find("64 KiB"), std::string::npos) << larger.errors;
}

// DOS may give a .COM program less than 64 KiB: the unpacker starts the
// program only when the block and SP reach the floor the packer computed,
// and otherwise says so and exits with status 1 before it moves a byte.
TEST(ComUnpacker, ChecksTheMemoryDosGave) {
    scenario::scratch_directory scratch;
    const bytes image = com_packer_cases::joined(
        {com_packer_cases::text("the program "), com_packer_cases::random_bytes(3000, 9)});
    for (const size_t program_floor : {floor_of(image.size()), size_t{0xC000}}) {
        const std::string what = "program floor " + std::to_string(program_floor);
        const packed built = build_com(image, program_floor);
        ASSERT_EQ(built.status, 0) << built.errors;
        const size_t floor = unpack_floor(built.com, image, program_floor);
        const auto paragraphs = static_cast<uint16_t>((floor + 15) / 16);
        const auto lowest_sp =
            static_cast<uint16_t>((floor + com_packer::saved_registers + 1) & ~size_t{1});
        struct {
            uint16_t paragraphs, sp;
            bool enough;
        } const cases[] = {
            {paragraphs, lowest_sp, true},
            {static_cast<uint16_t>(paragraphs - 1), lowest_sp, false},
            {paragraphs, static_cast<uint16_t>(lowest_sp - 2), false},
            {0x1000, 0xFFFE, true},
        };
        for (const auto& c : cases) {
            const auto run = real_mode_com::run(built.com, {cpu::i386, c.paragraphs, c.sp});
            const std::string at = what + ", " + std::to_string(c.paragraphs) + " paragraphs, SP " +
                                   std::to_string(c.sp);
            if (c.enough) {
                expect_started(run, image, at);
            } else {
                EXPECT_FALSE(run.restarted) << at;
                EXPECT_EQ(run.output, "Not enough memory.\r\n") << at;
                EXPECT_EQ(run.exit_status, 1) << at;
            }
        }
    }
}

// An 8086 (or 186) and a 286 get one line and status 1, through 8086
// instructions only; a 386 goes on to the program, whatever DOS's version
// (the program itself refuses a DOS before 3.0, once its text is unpacked).
void expect_cpu_check(const bytes& com, const bytes& image) {
    for (const cpu processor : {cpu::i8086, cpu::i286}) {
        const auto run = real_mode_com::run(com, {processor, 0x1000, 0xFFFE});
        const std::string what = processor == cpu::i8086 ? "8086" : "286";
        EXPECT_FALSE(run.restarted) << what;
        EXPECT_EQ(run.output, "SETUP needs a 386 or later\r\n") << what;
        EXPECT_EQ(run.exit_status, 1) << what << ": " << run.fault;
        EXPECT_FALSE(run.non_8086_instruction) << what << ": an instruction the 8086 lacks at "
                                               << std::hex << run.non_8086_instruction.value_or(0);
    }
    // DOS 1 answers 0 to the version call.
    for (const auto& [major, minor] :
         {std::pair<uint8_t, uint8_t>{0, 0}, {2, 11}, {3, 0}, {7, 10}}) {
        const auto run = real_mode_com::run(com, {cpu::i386, 0x1000, 0xFFFE, major, minor});
        EXPECT_EQ(run.output, "") << "DOS " << int{major};
        expect_started(run, image, "386");
    }
}

TEST(ComUnpacker, RefusesACpuOlderThanThe386) {
    scenario::scratch_directory scratch;
    const bytes image = com_packer_cases::text("a program");
    const packed built = build_com(image, floor_of(image.size()));
    ASSERT_EQ(built.status, 0) << built.errors;
    expect_cpu_check(built.com, image);
}

#ifdef BALLSETUP_DOS_DIR
TEST(ComUnpacker, ShippedSetupComRefusesACpuOlderThanThe386) {
    const bytes program = read_bytes(BALLSETUP_DOS_DIR "/SETUP.unpacked.com");
    ASSERT_GT(program.size(), 1000u);
    expect_cpu_check(read_bytes(BALLSETUP_DOS_DIR "/SETUP.COM"), program);
}

// The unpacked program's first instructions: a DOS before 3.0 gets one line
// and status 1 before anything else runs.
TEST(ComUnpacker, ShippedSetupComRefusesADosBefore3) {
    const bytes program = read_bytes(BALLSETUP_DOS_DIR "/SETUP.unpacked.com");
    for (const auto& [major, minor] : {std::pair<uint8_t, uint8_t>{2, 11}, {0, 0}}) {
        const auto run = real_mode_com::run(program, {cpu::i386, 0x1000, 0xFFFE, major, minor});
        EXPECT_FALSE(run.restarted) << "DOS " << int{major};
        EXPECT_EQ(run.output, "SETUP needs DOS 3.0 or later\r\n") << "DOS " << int{major};
        EXPECT_EQ(run.exit_status, 1) << "DOS " << int{major} << ": " << run.fault;
    }
}
#endif

}  // namespace
