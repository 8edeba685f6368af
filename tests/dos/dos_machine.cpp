/*
 * Helpers between a test and a DOS machine: they build batch lines, turn key names into events,
 * search the screen and decode result files. record_status writes the words that status_of parses,
 * so the two must change together.
 */
#include "dos_machine.h"

#include <sstream>
#include <stdexcept>

#include "platform/model/cp437.h"
#include "support/scenario_checks.h"

namespace dos_test {

// IF ERRORLEVEL 1 holds for 1 and above, so every such status records FAIL. `before_hold` needs
// its own closing CR LF, since the HOLD.COM line follows it directly.
std::string record_status(const std::string& home, const std::string& before_hold) {
    return "IF ERRORLEVEL 1 GOTO FAILED\r\nECHO OK> " + home + STATUS_FILE +
           "\r\nGOTO HOLD\r\n:FAILED\r\nECHO FAIL> " + home + STATUS_FILE + "\r\n:HOLD\r\n" +
           before_hold + home + "HOLD.COM\r\n";
}

namespace {

model::physical_key named(const std::string& key) {
    auto found = model::key_by_name(key);
    if (!found) throw std::logic_error("no key named " + key);
    return *found;
}

}  // namespace

key_event pressed(const std::string& key) {
    return {true, named(key)};
}

key_event released(const std::string& key) {
    return {false, named(key)};
}

void tap(dos_machine& box, const std::string& key) {
    box.type({pressed(key), released(key)});
}

bool shows(dos_machine& box, const std::string& text) {
    // Rows are searched one by one in the screen's own bytes, so text that wraps onto the next row
    // is not found.
    for (const auto& row : box.screen())
        if (row.find(text) != std::string::npos) return true;
    return false;
}

std::string shown_text(dos_machine& box) {
    auto rows = box.screen();
    for (auto& row : rows) row = model::cp437_to_utf8(row);
    return scenario::screen_text(rows);
}

std::optional<int> status_of(const std::vector<uint8_t>& status_file) {
    std::string text(status_file.begin(), status_file.end());
    // Requiring the line end keeps a half-written file from counting as a result.
    if (text.rfind("OK\r\n", 0) == 0) return 0;
    if (text.rfind("FAIL\r\n", 0) == 0) return 1;
    return std::nullopt;
}

std::vector<pc_state> state_records(const std::vector<uint8_t>& bytes) {
    constexpr std::size_t RECORD = 7;
    std::vector<pc_state> states;
    // A trailing partial record is dropped: 16 bytes give two records. The cursor shape is low
    // byte first, so 07 06 reads as 0x0607.
    for (std::size_t i = 0; i + RECORD <= bytes.size(); i += RECORD)
        states.push_back({bytes[i], bytes[i + 1], bytes[i + 2],
                          static_cast<uint16_t>(bytes[i + 3] | bytes[i + 4] << 8), bytes[i + 5],
                          bytes[i + 6]});
    return states;
}

std::vector<std::string> dos_program_files() {
    std::vector<std::string> names;
    std::istringstream list(DOS_PROGRAM_FILES);
    for (std::string name; list >> name;) names.push_back(name);
    return names;
}

}  // namespace dos_test
