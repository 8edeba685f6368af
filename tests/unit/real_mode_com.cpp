#include "real_mode_com.h"

#include <unicorn/unicorn.h>

#include <memory>

namespace real_mode_com {
namespace {

constexpr uint16_t program_segment = 0x1000;
constexpr uint32_t base = program_segment * 16;
// Enough for any program that ends: the largest unpacking takes a few
// million steps.
constexpr size_t step_limit = 50'000'000;

// What the 186, 286 and 386 added to the one-byte opcode map: pusha/popa,
// bound, arpl, the FS/GS, operand- and address-size prefixes, push and imul
// with immediates, ins/outs, shifts by an immediate count, enter/leave, and
// everything behind 0Fh (pop cs on an 8086).
bool added_after_8086(uint8_t opcode) {
    return opcode == 0x0F || (opcode >= 0x60 && opcode <= 0x6F) || opcode == 0xC0 ||
           opcode == 0xC1 || opcode == 0xC8 || opcode == 0xC9;
}

bool prefix_8086(uint8_t b) {
    return b == 0x26 || b == 0x2E || b == 0x36 || b == 0x3E || b == 0xF0 || b == 0xF2 || b == 0xF3;
}

struct machine {
    uc_engine* uc = nullptr;
    setup how;
    outcome result;
    bool entered = false;
    bool after_pushf = false;

    uint16_t reg(int id) {
        uint16_t value = 0;
        uc_reg_read(uc, id, &value);
        return value;
    }
    registers general() {
        return {reg(UC_X86_REG_AX), reg(UC_X86_REG_BX), reg(UC_X86_REG_CX), reg(UC_X86_REG_DX),
                reg(UC_X86_REG_SI), reg(UC_X86_REG_DI), reg(UC_X86_REG_BP), reg(UC_X86_REG_SP)};
    }
    uint8_t byte_at(uint32_t linear) {
        uint8_t b = 0;
        uc_mem_read(uc, linear, &b, 1);
        return b;
    }
    void stop(const std::string& why) {
        if (result.fault.empty()) result.fault = why;
        uc_emu_stop(uc);
    }

    // Before each instruction: the FLAGS word the last pushf stored, as the
    // modeled CPU would have stored it; the 8086 instruction set; the jump
    // to 0100h that starts an unpacked program.
    void step(uint64_t address, uint32_t size) {
        if (after_pushf && how.processor != cpu::i386) {
            const uint32_t top = base + reg(UC_X86_REG_SP);
            uint8_t high = byte_at(top + 1);
            high = how.processor == cpu::i8086 ? (high | 0xF0) : (high & 0x0F);
            uc_mem_write(uc, top + 1, &high, 1);
        }
        uint32_t at = static_cast<uint32_t>(address);
        while (at < address + size && prefix_8086(byte_at(at))) ++at;
        const uint8_t opcode = byte_at(at);
        after_pushf = opcode == 0x9C;
        if (added_after_8086(opcode) && !result.non_8086_instruction)
            result.non_8086_instruction = static_cast<uint16_t>(address - base);
        if (address == base + 0x100) {
            if (entered) {
                result.restarted = true;
                result.at_restart = general();
                result.flags_at_restart = reg(UC_X86_REG_FLAGS);
                uc_emu_stop(uc);
            }
            entered = true;
        }
    }

    std::string dollar_string(uint16_t offset) {
        std::string s;
        for (uint16_t at = offset; s.size() < 0x10000; ++at) {
            const char c = static_cast<char>(byte_at(base + at));
            if (c == '$') return s;
            s += c;
        }
        return s;
    }

    void dos_call() {
        const uint16_t ax = reg(UC_X86_REG_AX);
        const uint16_t dx = reg(UC_X86_REG_DX);
        switch (ax >> 8) {
            case 0x09:
                result.output += dollar_string(dx);
                break;
            case 0x40: {
                const uint16_t handle = reg(UC_X86_REG_BX), count = reg(UC_X86_REG_CX);
                if (handle != 1 && handle != 2)
                    return stop("write to handle " + std::to_string(handle));
                for (uint16_t i = 0; i < count; ++i)
                    result.output +=
                        static_cast<char>(byte_at(base + static_cast<uint16_t>(dx + i)));
                uint16_t written = count;
                uc_reg_write(uc, UC_X86_REG_AX, &written);
                break;
            }
            case 0x30: {
                // The version, and an OEM number and serial in BX and CX,
                // as DOS gives them: a caller that needs BX or CX keeps
                // them itself.
                const uint16_t version = static_cast<uint16_t>(how.dos_minor << 8 | how.dos_major);
                const uint16_t oem = 0xFF00, serial = 0;
                uc_reg_write(uc, UC_X86_REG_AX, &version);
                uc_reg_write(uc, UC_X86_REG_BX, &oem);
                uc_reg_write(uc, UC_X86_REG_CX, &serial);
                break;
            }
            case 0x4C:
                result.exit_status = ax & 0xFF;
                uc_emu_stop(uc);
                break;
            default:
                stop("int 21h function " + std::to_string(ax >> 8));
        }
    }
};

void on_code(uc_engine*, uint64_t address, uint32_t size, void* user) {
    static_cast<machine*>(user)->step(address, size);
}

void on_interrupt(uc_engine*, uint32_t number, void* user) {
    auto* m = static_cast<machine*>(user);
    if (number == 0x21)
        m->dos_call();
    else
        m->stop("interrupt " + std::to_string(number));
}

}  // namespace

outcome run(const bytes& file, const setup& how) {
    machine m;
    m.how = how;
    if (uc_open(UC_ARCH_X86, UC_MODE_16, &m.uc) != UC_ERR_OK) {
        m.result.fault = "no emulator";
        return m.result;
    }
    std::unique_ptr<uc_engine, decltype(&uc_close)> closing(m.uc, &uc_close);
    uc_mem_map(m.uc, 0, 0x100000, UC_PROT_ALL);

    // The PSP: int 20h at 0, the segment past the program's block at 2.
    const uint8_t int_20h[] = {0xCD, 0x20};
    uc_mem_write(m.uc, base, int_20h, sizeof int_20h);
    const uint16_t top = static_cast<uint16_t>(program_segment + how.paragraphs);
    uc_mem_write(m.uc, base + 2, &top, 2);
    if (file.size() > 0xFF00) {
        m.result.fault = "too large for a .COM program";
        return m.result;
    }
    uc_mem_write(m.uc, base + 0x100, file.data(), file.size());
    // DOS pushes a zero word: a plain ret ends the program through int 20h.
    const uint16_t zero = 0;
    uc_mem_write(m.uc, base + how.sp, &zero, 2);

    for (int segment : {UC_X86_REG_CS, UC_X86_REG_DS, UC_X86_REG_ES, UC_X86_REG_SS})
        uc_reg_write(m.uc, segment, &program_segment);
    // Registers as a DOS leaves them, each one telling apart.
    const registers entry{0xFF00, 0x1234, 0x00FF, program_segment, 0x0100, how.sp, 0x091C, how.sp};
    const std::pair<int, uint16_t> values[] = {
        {UC_X86_REG_AX, entry.ax}, {UC_X86_REG_BX, entry.bx}, {UC_X86_REG_CX, entry.cx},
        {UC_X86_REG_DX, entry.dx}, {UC_X86_REG_SI, entry.si}, {UC_X86_REG_DI, entry.di},
        {UC_X86_REG_BP, entry.bp}, {UC_X86_REG_SP, entry.sp}};
    for (const auto& [id, value] : values) uc_reg_write(m.uc, id, &value);
    const uint32_t interrupts_on = 0x0202;
    uc_reg_write(m.uc, UC_X86_REG_EFLAGS, &interrupts_on);
    m.result.at_entry = entry;

    // A 386 reads FLAGS as it is and may run anything: only the jump to
    // 0100h needs a look, and a hook on every step would slow the longest
    // unpackings tenfold.
    const uint64_t first = how.processor == cpu::i386 ? base + 0x100 : 1;
    const uint64_t last = how.processor == cpu::i386 ? base + 0x100 : 0;
    uc_hook code, interrupt;
    uc_hook_add(m.uc, &code, UC_HOOK_CODE, reinterpret_cast<void*>(&on_code), &m, first, last);
    uc_hook_add(m.uc, &interrupt, UC_HOOK_INTR, reinterpret_cast<void*>(&on_interrupt), &m, 1, 0);
    const uc_err err = uc_emu_start(m.uc, base + 0x100, 0x100000, 0, step_limit);
    if (err != UC_ERR_OK)
        m.stop(std::string("emulator: ") + uc_strerror(err));
    else if (!m.result.exit_status && !m.result.restarted && m.result.fault.empty())
        m.result.fault = "neither ended nor restarted";

    m.result.segment.resize(0x10000);
    uc_mem_read(m.uc, base, m.result.segment.data(), m.result.segment.size());
    return m.result;
}

}  // namespace real_mode_com
