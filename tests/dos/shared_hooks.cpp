/*
 * Builds hooks that add RUN.BAT lines before SETUP.COM or after it has ended, and check DOS there.
 * A typing_at_dos pairs the batch lines that take keys with the functions that type them and look
 * for the result. keyboard_after_setup puts both into one hook, whose at_dos runs later.
 */
#include "shared_hooks.h"

namespace dos_test {

namespace {

constexpr const char* RESIDENT_LINE = "SETUP stays resident";
// Shown once WAITKEYS.COM has found its keys.
constexpr const char* KEYS_ARRIVED = "KEYS ARRIVED";

}  // namespace

script_hook dos_break(bool on) {
    script_hook hook{on ? "break-on" : "break-off", {}};
    hook.options.before_setup = on ? "BREAK ON\r\n" : "BREAK OFF\r\n";
    return hook;
}

typing_at_dos two_keys_at_dos(const std::string& home) {
    return {home + "WAITKEYS.COM 2\r\nECHO " + KEYS_ARRIVED + "\r\n",
            [](dos_machine& box) {
                tap(box, "o");
                tap(box, "k");
            },
            [](dos_machine& box) -> std::vector<std::string> {
                // ECHO follows WAITKEYS.COM in the batch, so this text appears only once that
                // program has ended.
                if (wait_until([&] { return shows(box, KEYS_ARRIVED); })) return {};
                return {"the keys typed at DOS never reached it"};
            }};
}

script_hook keyboard_after_setup(bool rehook, const std::string& home,
                                 const typing_at_dos& typing) {
    script_hook hook{rehook ? "keyboard-taken-after-setup" : "keyboard-back-after-setup", {}};
    auto& options = hook.options;
    if (rehook) {
        options.before_setup = home + "REHOOK.COM\r\n";
        options.vector_9_held = true;
    }
    options.at_dos_batch = typing.batch;
    // Captured by value, since the function outlives this call's locals and reference parameters.
    options.at_dos = [name = hook.name, rehook, typing](dos_machine& box) {
        std::vector<std::string> failures;
        // Fails both ways: line missing with rehook, or present without it.
        if (shows(box, RESIDENT_LINE) != rehook)
            failures.push_back(name + (rehook ? ": no" : ": a") + " line \"" + RESIDENT_LINE +
                               "\"; the screen shows:\n" + shown_text(box));
        typing.type(box);
        for (const auto& why : typing.arrived(box)) failures.push_back(name + ": " + why);
        return failures;
    };
    return hook;
}

}  // namespace dos_test
