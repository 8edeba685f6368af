// Every script in tests/scenarios, run on the modeled PC, and drawn by the
// screen painter in terminals of several kinds.
#include "support/scenario.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "frontend/terminal/glyphs.h"
#include "frontend/terminal/screen_painter.h"
#include "frontend/terminal/terminfo.h"
#include "platform/model/cp437.h"
#include "platform/model/machine.h"
#include "support/model_runner.h"
#include "support/replay_terminal.h"

namespace {

std::vector<std::string> scenario_files() {
    return scenario::script_files(SCENARIO_DIR);
}

class Scenario : public testing::TestWithParam<std::string> {};

TEST_P(Scenario, RunsOnTheModel) {
    auto script = scenario::load(GetParam());
    if (!script.runs_on("model")) GTEST_SKIP() << "runs on DOS only";
    auto failures = scenario::run_on_model(script);
    for (const auto& f : failures) ADD_FAILURE() << f;
}

// --- The same runs drawn in terminals ----------------------------------------

// A terminal the painter draws in: its terminfo entry, the character set
// the locale gives, and what of the entry is taken away.
struct terminal_kind {
    const char* name;
    const char* term;
    terminal::charset chars;
    bool tabs = true;
    bool erase = true;
    // The session entered xterm's alternate screen, which that cleared.
    bool entered_alternate_screen = false;
};

// Its capabilities, and `enacs`, which the session sends as it takes the
// terminal.
terminal::capabilities capabilities_of(const terminal_kind& kind, std::string& enacs) {
    ::unsetenv("TMUX");
    ::unsetenv("STY");
    if (!terminal::load_terminfo(kind.term)) return {};
    auto caps = terminal::terminal_capabilities(kind.chars);
    enacs = terminal::terminfo_string("enacs");
    terminal::unload_terminfo();
    if (!kind.tabs) caps.tab_width = 0;
    if (!kind.erase) caps.erase.clear();
    return caps;
}

// What a cell of the model's screen must look like in the terminal.
scenario::replay_terminal::cell expected(const terminal::capabilities& caps,
                                         const terminal::acs_table& acs, uint8_t ch) {
    switch (caps.chars) {
        case terminal::charset::utf8:
            return {model::CP437_TO_UNICODE[ch], false};
        case terminal::charset::acs:
            if (char letter = terminal::acs_letter(ch); letter != 0 && acs[letter] != 0)
                return {static_cast<char32_t>(acs[letter]), true};
            [[fallthrough]];
        case terminal::charset::ascii:
            break;
    }
    return {static_cast<char32_t>(terminal::ascii_stand_in(ch)), false};
}

const terminal_kind TERMINALS[] = {
    {"xterm", "xterm-256color", terminal::charset::utf8},
    {"xterm_after_its_alternate_screen", "xterm-256color", terminal::charset::utf8, true, true,
     true},
    {"xterm_without_tabs_or_erase", "xterm-256color", terminal::charset::utf8, false, false},
    {"tmux", "tmux-256color", terminal::charset::utf8},
    {"vt100_line_drawing", "vt100", terminal::charset::acs},
    {"linux_ascii", "linux", terminal::charset::ascii},
};

// The painter's bytes, played back in a terminal that starts full of
// other text, must show the model's screen (and its cursor, when on)
// every time the program waits for a key, and at the end.
TEST_P(Scenario, DrawnExactlyInEveryTerminal) {
    auto script = scenario::load(GetParam());
    if (!script.runs_on("model")) GTEST_SKIP() << "runs on DOS only";
    for (const auto& kind : TERMINALS) {
        SCOPED_TRACE(kind.name);
        std::string enacs;
        auto caps = capabilities_of(kind, enacs);
        ASSERT_FALSE(caps.cup.empty()) << kind.term << " has no terminfo entry";
        terminal::acs_table acs(caps.acs_map);
        terminal::screen_painter painter(caps, 25);
        scenario::replay_terminal shown(U'@', 7, 33);
        // As the session takes the terminal: the line-drawing set
        // prepared, the cursor hidden, and the alternate screen entered
        // where that is asked.
        shown.feed(enacs + "\x1b[?25l");
        painter.cursor_hidden();
        if (kind.entered_alternate_screen) {
            shown.feed("\x1b[?1049h");
            painter.screen_blank();
        }
        int paints = 0, wrong = 0;
        // In the program's thread, where the trace must be set again.
        auto check = [&](const model::machine& pc) {
            SCOPED_TRACE(kind.name);
            shown.feed(painter.paint(pc.screen, pc.cursor_visible()));
            ++paints;
            for (int r = 0; r < 25 && wrong < 3; ++r)
                for (int c = 0; c < 80; ++c) {
                    auto want = expected(caps, acs, pc.screen.at(r, c).character);
                    auto got = shown.at(r, c);
                    bool blank = want.character == U' ' && got.character == U' ';
                    if (!blank && !(got == want)) {
                        ADD_FAILURE() << "paint " << paints << ": row " << r << " column " << c
                                      << " shows U+" << std::hex << int(got.character) << " not U+"
                                      << int(want.character) << std::dec;
                        ++wrong;
                        break;
                    }
                }
            // A terminal without civis shows its cursor always.
            if (!caps.hide_cursor.empty()) {
                EXPECT_EQ(shown.cursor_visible(), pc.cursor_visible()) << "paint " << paints;
            }
            if (pc.cursor_visible()) {
                EXPECT_EQ(shown.row(), pc.screen.cursor_row()) << "paint " << paints;
                EXPECT_EQ(shown.column(), pc.screen.cursor_column()) << "paint " << paints;
            }
        };
        scenario::run_on_model(script, nullptr, check);
        EXPECT_GT(paints, 1);
        for (const auto& u : shown.unknown()) ADD_FAILURE() << "unknown sequence " << u;
    }
}

INSTANTIATE_TEST_SUITE_P(Scripts, Scenario, testing::ValuesIn(scenario_files()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             std::string name = std::filesystem::path(info.param).stem().string();
                             std::replace_if(
                                 name.begin(), name.end(),
                                 [](char c) {
                                     return !std::isalnum(static_cast<unsigned char>(c));
                                 },
                                 '_');
                             return name;
                         });

}  // namespace
