// For a build of ballsetup whose file calls a test can hold up: the
// environment names one call, and the program stops just before it until
// the test lets it go.
//
//   BALLSETUP_TEST_HOLD="CALL N ARRIVED GO"
//
// Just before the Nth call of the kind CALL (a name from host_call, with
// underscores), the program writes a byte to the descriptor ARRIVED, then
// waits for a byte on the descriptor GO, both inherited from the test.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/host_call_faults.h"

namespace {

using scenario::host_call;

struct call_name {
    const char* name;
    host_call call;
};

const call_name CALLS[] = {
    {"create", host_call::create},     {"open", host_call::open},
    {"read", host_call::read},         {"write", host_call::write},
    {"truncate", host_call::truncate}, {"flush", host_call::flush},
    {"close", host_call::close},       {"stat", host_call::stat},
    {"rename", host_call::rename},     {"rename_noreplace", host_call::rename_noreplace},
    {"look_up", host_call::look_up},   {"open_directory", host_call::open_directory},
};

struct hold_from_environment {
    hold_from_environment() {
        const char* hold = std::getenv("BALLSETUP_TEST_HOLD");
        if (hold == nullptr) return;
        char name[32] = {};
        int nth = 0, arrived = -1, go = -1;
        if (std::sscanf(hold, "%31s %d %d %d", name, &nth, &arrived, &go) != 4) std::abort();
        for (const auto& c : CALLS) {
            if (std::strcmp(c.name, name) != 0) continue;
            scenario::host_faults().faults.push_back(
                {.call = c.call, .from = nth, .times = 1, .before = [arrived, go] {
                     char byte = 1;
                     if (::write(arrived, &byte, 1) != 1) std::abort();
                     while (::read(go, &byte, 1) < 0 && errno == EINTR) {
                     }
                 }});
            return;
        }
        std::abort();  // a call this file does not know
    }
};

hold_from_environment installed;

}  // namespace
