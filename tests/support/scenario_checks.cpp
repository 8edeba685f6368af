/*
 * Judges one check directive against what a machine reports and puts the first mismatch into
 * words, an empty string meaning nothing to report. It keeps no state and never waits: the caller
 * must bring the machine to the right moment first, then add script name and line to the message.
 */
#include "support/scenario_checks.h"

#include <algorithm>
#include <cctype>

namespace scenario {

std::string screen_text(const std::vector<std::string>& utf8_rows) {
    std::string all;
    for (const auto& r : utf8_rows) all += '|' + r + '\n';
    return all;
}

std::string failed_check(const directive& d, shown_state& machine) {
    switch (d.what) {
        case verb::screen: {
            auto rows = machine.screen();
            // A short read is padded with blank rows, which keeps the indexing in range. An empty
            // read can thus match a blank screen here; script_run, which compares the whole
            // vectors first, then reports an unreadable screen.
            rows.resize(d.screen.size());
            for (std::size_t row = 0; row < d.screen.size(); ++row)
                if (rows[row] != d.screen[row])
                    return "row " + std::to_string(row + 1) + " is\n|" + rows[row] + "\nnot\n|" +
                           d.screen[row] + "\nwhole screen:\n" + screen_text(rows);
            return "";
        }
        case verb::cursor: {
            auto cursor = machine.cursor();
            if (!cursor) return "";
            if (cursor->visible != d.visible)
                return std::string("the cursor is ") + (cursor->visible ? "visible" : "hidden");
            // Row 0 means the script named no position, so visibility alone decides.
            if (d.visible && d.row != 0 && (cursor->column != d.column || cursor->row != d.row))
                return "the cursor is at column " + std::to_string(cursor->column) + ", row " +
                       std::to_string(cursor->row);
            return "";
        }
        case verb::file: {
            // A missing file counts as one of no bytes, so it matches a directive that lists none.
            auto got = machine.file(d.text).value_or(std::vector<uint8_t>{});
            if (got == d.bytes) return "";
            return d.text + " holds [" + hex_text(got) + "], not [" + hex_text(d.bytes) + "]";
        }
        case verb::exit: {
            auto status = machine.exit_status();
            if (!status) return "the program is still running";
            if (*status != d.number) return "the exit status is " + std::to_string(*status);
            return "";
        }
        case verb::directory: {
            auto got = machine.directory();
            if (!got) return "";
            auto want = d.names;
            if (machine.upper_case_names()) {
                for (auto& name : want)
                    for (auto& c : name) c = static_cast<char>(std::toupper(c));
                // Upper-casing can change the order: "a_" sorts before "ab", but "AB" before "A_".
                std::sort(want.begin(), want.end());
            }
            if (*got == want) return "";
            std::string names;
            for (const auto& n : *got) names += " " + n;
            return "the directory holds" + names;
        }
        // Setup verbs met in the body fail instead of passing unnoticed.
        case verb::before:
        case verb::fault:
        case verb::disk:
        case verb::codepage:
        case verb::hook:
            return "this belongs above start";
        default:
            return "";
    }
}

}  // namespace scenario
