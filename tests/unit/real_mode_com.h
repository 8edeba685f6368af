// A .COM program's first steps on a modeled real-mode PC (the Unicorn CPU
// emulator): DOS's loading (PSP, registers), int 21h's output and exit
// calls, and the FLAGS that an 8086 or a 286 would show. The run ends at
// the program's exit, or when it jumps back to 0100h: where a packed
// program starts its unpacked self.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace real_mode_com {

using bytes = std::vector<uint8_t>;

enum class cpu { i8086, i286, i386 };

struct registers {
    uint16_t ax, bx, cx, dx, si, di, bp, sp;
    bool operator==(const registers&) const = default;
};

struct setup {
    cpu processor = cpu::i386;
    // Paragraphs DOS gave the program (PSP offset 2 is the segment past
    // them), and where its stack starts.
    uint16_t paragraphs = 0x1000;
    uint16_t sp = 0xFFFE;
    // What int 21h/30h answers.
    uint8_t dos_major = 5, dos_minor = 0;
};

struct outcome {
    std::optional<int> exit_status;  // int 21h/4Ch
    bool restarted = false;          // jumped back to 0100h
    std::string output;              // through int 21h/09h and 40h
    std::string fault;               // anything else that ended the run
    registers at_entry{};            // as DOS gave them
    registers at_restart{};
    uint16_t flags_at_restart = 0;  // DOS enters with IF set, nothing else
    bytes segment;                  // the program's 64 KiB at the end
    // The first instruction that ran and that an 8086 does not have (as
    // an offset), when one did; looked for on an 8086 and a 286 only.
    std::optional<uint16_t> non_8086_instruction;
};

outcome run(const bytes& file, const setup& how);

}  // namespace real_mode_com
