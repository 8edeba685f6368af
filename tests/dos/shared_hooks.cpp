#include "shared_hooks.h"

namespace dos_test {

script_hook dos_break(bool on) {
    script_hook hook{on ? "break-on" : "break-off", {}};
    hook.options.before_setup = on ? "BREAK ON\r\n" : "BREAK OFF\r\n";
    return hook;
}

}  // namespace dos_test
