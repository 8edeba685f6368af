// A script's checks, made by one function on the model and on every DOS
// machine alike: each runner says what its machine shows, and when.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/scenario.h"

namespace scenario {

// What a machine shows at a check, as far as it can tell.
class shown_state {
  public:
    virtual ~shown_state() = default;

    // The 80x25 screen, 25 rows in UTF-8 without trailing spaces.
    virtual std::vector<std::string> screen() = 0;

    struct cursor_state {
        bool visible;
        int column;  // 1-based
        int row;
    };
    // Nothing if the machine cannot tell.
    virtual std::optional<cursor_state> cursor() { return std::nullopt; }

    // The program's exit status; nothing while it runs.
    virtual std::optional<int> exit_status() = 0;

    // A file of the directory the program ran in; nothing if there is none.
    virtual std::optional<std::vector<uint8_t>> file(const std::string& name) = 0;

    // The names in that directory, sorted; nothing if the machine cannot
    // tell them from its own. DOS gives them in upper case.
    virtual std::optional<std::vector<std::string>> directory() = 0;
    virtual bool upper_case_names() const { return false; }
};

// What did not hold of the check `d` (screen, cursor, file, exit,
// directory); empty when it held or says nothing of this machine.
std::string failed_check(const directive& d, shown_state& machine);

// The rows with a '|' before each, one a line, for a failure message.
std::string screen_text(const std::vector<std::string>& utf8_rows);

}  // namespace scenario
