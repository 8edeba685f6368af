#include "scenario_driver.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <set>
#include <stdexcept>
#include <thread>

#include "platform/model/cp437.h"
#include "support/model_runner.h"
#include "support/scenario_checks.h"
#include "text_screen_reader.h"

namespace dos_test {

namespace {

// The keys a burst of terminal bytes types, as the terminal's decoder reads
// them: each make or break of the decoded steps.
std::vector<key_event> burst_events(const scenario::directive& d) {
    std::vector<key_event> events;
    for (const auto& step : scenario::burst_steps(d.text, true)) {
        for (std::size_t i = 0; i < step.size(); ++i) {
            bool extended = step[i] == 0xE0 && i + 1 < step.size();
            if (extended) ++i;
            auto key = model::key_by_code(step[i] & 0x7F, extended);
            if (!key) throw std::runtime_error("no key for a byte of " + d.text);
            events.push_back({(step[i] & 0x80) == 0, *key});
        }
    }
    return events;
}

std::vector<key_event> input_before_start(const scenario::script& s) {
    std::vector<key_event> input;
    for (const auto& d : s.before_start) {
        auto events = key_events(d);
        input.insert(input.end(), events.begin(), events.end());
    }
    return input;
}

// Keys typed ahead that leave something in the BIOS buffer: every press but
// those of Shift, Ctrl, Alt, the locks and Pause.
int keys_typed_ahead(const scenario::script& s) {
    int keys = 0;
    for (const auto& e : input_before_start(s))
        if (e.press && !e.key.modifier && e.key.sequence != model::key_sequence::pause) ++keys;
    return keys;
}

std::vector<dos_file> files_before(const scenario::script& s) {
    std::vector<dos_file> files;
    for (const auto& d : s.before_start) {
        if (d.what != scenario::verb::before) continue;
        dos_file file;
        file.name = d.text;
        for (auto& c : file.name) c = static_cast<char>(std::toupper(c));
        file.directory = d.kind == scenario::before_kind::directory;
        file.read_only = d.kind == scenario::before_kind::read_only_file;
        file.bytes = d.bytes;
        files.push_back(file);
    }
    return files;
}

// What a "disk" directive asks for: "full", "root-full", "root-one-free" or
// nothing.
std::string disk_state(const scenario::script& s) {
    for (const auto& d : s.before_start)
        if (d.what == scenario::verb::disk) return d.text;
    return "";
}

}  // namespace

int code_page(const scenario::script& s) {
    for (const auto& d : s.before_start)
        if (d.what == scenario::verb::codepage) return d.number;
    return 437;
}

namespace {

// Shown while WAITKEYS.COM waits for keys typed before SETUP.COM starts.
constexpr const char* TYPE_AHEAD = "TYPE AHEAD NOW";

dos_setup setup_for(const scenario::script& s, const std::string& home,
                    const std::string& start_mode) {
    dos_setup setup;
    setup.files = files_before(s);
    setup.disk = disk_state(s);
    setup.code_page = code_page(s);
    // DOS attributes such as read-only and a full disk need a FAT disk.
    setup.fat_disk = (!setup.disk.empty() && setup.disk != "cdrom") ||
                     std::any_of(setup.files.begin(), setup.files.end(), [](const dos_file& f) {
                         return f.read_only || !f.attributes.empty();
                     });
    setup.batch = "@ECHO OFF\r\n";
    std::string state;
    if (!start_mode.empty()) {
        setup.batch += home + "SETMODE.COM " + start_mode + "\r\n" + home + "STATE.COM\r\n";
        state = home + "STATE.COM\r\n";
    }
    if (!input_before_start(s).empty())
        setup.batch += "ECHO " + std::string(TYPE_AHEAD) + "\r\n" + home + "WAITKEYS.COM " +
                       std::to_string(keys_typed_ahead(s)) + "\r\n";
    // SETUP.COM reads nothing from its command line: words after it, even
    // ballsetup's options, change nothing in any scenario.
    setup.batch += home + "SETUP.COM -C GAME /? --help\r\n" + record_status(home, state);
    return setup;
}

// How long a key stays down at a "screen held" check, on a machine that
// repeats held keys itself.
constexpr auto HELD_FOR_REPEATS = std::chrono::milliseconds(2000);

class scenario_run {
  public:
    scenario_run(const scenario::script& s, const machine_kind& kind, const run_options& options)
        : script_(s),
          kind_(kind),
          options_(options),
          machine_(kind.start(setup_for(s, kind.home, options.start_mode))) {
        scenario::run_on_model(s, &ready_);
    }

    std::vector<std::string> run() {
        run_script();
        if (options_.afterwards) {
            auto more = options_.afterwards(*machine_);
            failures_.insert(failures_.end(), more.begin(), more.end());
        }
        return failures_;
    }

  private:
    std::vector<std::string> run_script() {
        auto ahead = input_before_start(script_);
        if (!ahead.empty()) {
            if (!wait_until([&] { return shows(TYPE_AHEAD); })) {
                failures_.push_back(script_.name + " (" + kind_.name + "): WAITKEYS.COM never ran");
                return failures_;
            }
            machine_->type(ahead);
        }
        std::size_t step = 0;
        std::set<std::string> held;
        std::vector<key_event> typing;
        for (const auto& d : script_.body) {
            auto events = key_events(d);
            if (events.empty()) {
                if (!held.empty() && machine_->repeats_held_keys()) {
                    if (!held_on_purpose(d)) {
                        failed(d,
                               "a key is held down across this check, and the machine may "
                               "repeat it");
                        break;
                    }
                    machine_->type(typing);
                    typing.clear();
                    if (!check(d) || !still_shown_while_held(d)) break;
                    continue;
                }
                if (!check(d)) break;
                continue;
            }
            bool ready = true;
            for (const auto& e : events) {
                // Such a machine makes a held key's repeats itself, in its
                // own time: the script's stand for them.
                if (d.what == scenario::verb::repeat && machine_->repeats_held_keys()) {
                    ++step;
                    continue;
                }
                // On a machine that repeats held keys, keys down together go
                // out together, so no key is held while the screen is read:
                // only a press with every key up waits.
                bool may_wait = !machine_->repeats_held_keys() || (e.press && held.empty());
                if (may_wait && step < ready_.size() && !machine_ready(ready_[step])) {
                    failed(d, "before " + std::string(e.key.name) +
                                  " the machine is not as the model (" +
                                  (ready_[step].capturing ? "capturing" : "not capturing") +
                                  "):\n" + screen_text(last_screen_));
                    ready = false;
                    break;
                }
                // The model's program ended before it asked for this key:
                // here, too, it goes to the machine only after the end, so
                // that a capture's last key is not let go before it is seen.
                if (!machine_->repeats_held_keys() && step >= ready_.size() && !status()) {
                    failed(d, "SETUP.COM did not end; the screen shows:\n" + screen_text(screen()));
                    ready = false;
                    break;
                }
                ++step;
                typing.push_back(e);
                if (e.press)
                    held.insert(std::string(e.key.name));
                else
                    held.erase(std::string(e.key.name));
                if (held.empty() || !machine_->repeats_held_keys()) {
                    machine_->type(typing);
                    typing.clear();
                }
            }
            if (!ready) break;
        }
        // Nothing stays down.
        for (const auto& name : held) typing.push_back({false, *model::key_by_name(name)});
        if (!typing.empty()) machine_->type(typing);
        return failures_;
    }

    // A screen checked with keys down on purpose ("screen held"): they stay
    // down while it is read, so a machine that repeats held keys repeats
    // them meanwhile.
    static bool held_on_purpose(const scenario::directive& d) {
        return d.what == scenario::verb::screen && d.held;
    }

    // Once the screen shows, the keys stay down for several of the
    // machine's repeats (DOSBox repeats a key after 500 ms of its own time,
    // then every 33 ms), and the screen must not have changed. A host too
    // loaded to run the machine at speed sends fewer repeats: the check then
    // shows less, and still never fails a program that holds.
    bool still_shown_while_held(const scenario::directive& d) {
        std::this_thread::sleep_for(HELD_FOR_REPEATS);
        last_screen_ = screen();
        if (last_screen_ == d.screen) return true;
        failed(d, "with the key still held, the screen changed:\n" + screen_text(last_screen_));
        return false;
    }

    void failed(const scenario::directive& d, const std::string& what) {
        failures_.push_back(script_.name + ":" + std::to_string(d.line) + " (" + kind_.name +
                            "): " + what);
    }

    std::vector<std::string> screen() {
        auto rows = machine_->screen();
        for (auto& r : rows) r = model::cp437_to_utf8(r);
        return rows;
    }

    bool shows(const std::string& words) {
        auto rows = screen();
        return std::any_of(rows.begin(), rows.end(), [&](const std::string& row) {
            return row.find(words) != std::string::npos;
        });
    }

    // Waits until the machine shows the model's screen and, where it can
    // tell, takes keys as the model does.
    bool machine_ready(const scenario::ready_state& model) {
        return wait_until([&] {
            if (!shown_now(model.screen)) return false;
            auto captured = machine_->keyboard_captured();
            return !captured || *captured == model.capturing;
        });
    }

    bool shown_now(const std::vector<std::string>& rows) {
        if (rows == last_screen_) return true;
        last_screen_ = screen();
        return last_screen_ == rows;
    }

    // Waits until the screen is `rows`.
    bool shown(const std::vector<std::string>& rows) {
        if (rows == last_screen_) return true;
        return wait_until([&] {
            last_screen_ = screen();
            return last_screen_ == rows;
        });
    }

    // Waits until RUN.BAT has recorded the exit status after SETUP.COM ended.
    std::optional<int> status() {
        if (!exit_status_)
            wait_until([&] { return (exit_status_ = machine_->exit_status()).has_value(); });
        return exit_status_;
    }

    // What the machine shows at a check: the screen last read, and its
    // files once the program has ended.
    class shown_on_machine : public scenario::shown_state {
      public:
        shown_on_machine(dos_machine& machine, const std::vector<std::string>& screen,
                         std::optional<int> status)
            : machine_(machine), screen_(screen), status_(status) {}

        std::vector<std::string> screen() override { return screen_; }
        std::optional<int> exit_status() override { return status_; }
        std::optional<std::vector<uint8_t>> file(const std::string& name) override {
            return machine_.read(name);
        }
        std::optional<std::vector<std::string>> directory() override {
            return machine_.directory();
        }
        bool upper_case_names() const override { return true; }

      private:
        dos_machine& machine_;
        const std::vector<std::string>& screen_;
        std::optional<int> status_;
    };

    // False when the check failed in a way that makes the rest meaningless.
    // The cursor is the model's to check: a machine's is read from nothing.
    bool check(const scenario::directive& d) {
        using scenario::verb;
        if (d.what == verb::screen) {
            if (shown(d.screen)) return true;
            shown_on_machine now(*machine_, last_screen_, std::nullopt);
            auto what = scenario::failed_check(d, now);
            failed(d, what.empty() ? "the screen could not be read" : what);
            return false;
        }
        if (d.what != verb::file && d.what != verb::directory && d.what != verb::exit) return true;
        auto exit_status = status();
        if (!exit_status) {
            failed(d, "SETUP.COM did not end; the screen shows:\n" + screen_text(screen()));
            return false;
        }
        shown_on_machine ended(*machine_, last_screen_, exit_status);
        auto what = scenario::failed_check(d, ended);
        if (!what.empty()) failed(d, what);
        return true;
    }

    const scenario::script& script_;
    const machine_kind& kind_;
    const run_options& options_;
    std::unique_ptr<dos_machine> machine_;
    // The model each time the program asked for the next key.
    std::vector<scenario::ready_state> ready_;
    std::vector<std::string> last_screen_;
    std::optional<int> exit_status_;
    std::vector<std::string> failures_;
};

}  // namespace

std::vector<key_event> key_events(const scenario::directive& d) {
    if (d.what == scenario::verb::burst) return burst_events(d);
    std::vector<key_event> events;
    for (const auto& action : d.keys) events.push_back({action.press, action.key});
    return events;
}

bool runs_on_dos(const scenario::script& s) {
    using scenario::verb;
    if (!s.runs_on("DOS")) return false;
    for (const auto& d : s.before_start)
        if (d.what == verb::fault) return false;
    auto uses_bytes = [](const scenario::directive& d) { return d.what == verb::bytes; };
    // A burst while SETUP.COM runs would need all its keys in the BIOS's
    // buffer before the program looks, which typing into a machine cannot
    // promise; typed before the start they simply wait there.
    auto bursts = [](const scenario::directive& d) { return d.what == verb::burst; };
    return std::none_of(s.body.begin(), s.body.end(), uses_bytes) &&
           std::none_of(s.body.begin(), s.body.end(), bursts) &&
           std::none_of(s.before_start.begin(), s.before_start.end(), uses_bytes);
}

std::vector<std::string> run_scenario(const scenario::script& s, const machine_kind& kind,
                                      const run_options& options) {
    return scenario_run(s, kind, options).run();
}

std::optional<suite_selection> select_suite(int argc, char** argv) {
    if (argc < 3) return std::nullopt;
    suite_selection selection;
    selection.programs = argv[1];
    if (argc > 3) {
        selection.every_case = false;
        for (int i = 3; i < argc; ++i) {
            if (std::filesystem::path(argv[i]).extension() == ".scn")
                selection.scripts.push_back(std::filesystem::path(argv[2]) / argv[i]);
            else
                selection.cases.push_back(argv[i]);
        }
    } else {
        for (const auto& e : std::filesystem::directory_iterator(argv[2]))
            if (e.path().extension() == ".scn") selection.scripts.push_back(e.path());
    }
    std::sort(selection.scripts.begin(), selection.scripts.end());
    if (const char* shard = std::getenv("BALLSETUP_SUITE_SHARD"); shard != nullptr && *shard) {
        if (std::sscanf(shard, "%d/%d", &selection.shard, &selection.shards) != 2 ||
            selection.shards < 1 || selection.shard < 1 || selection.shard > selection.shards) {
            std::cerr << "BALLSETUP_SUITE_SHARD must be K/N with 1 <= K <= N\n";
            return std::nullopt;
        }
    }
    return selection;
}

int run_suite(const suite_selection& selection, const machine_kind& kind,
              const std::vector<machine_case>& cases) {
    int passed = 0, failed = 0, skipped = 0;
    auto report = [&](const std::string& name, const std::vector<std::string>& failures,
                      std::chrono::steady_clock::time_point start) {
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        if (failures.empty()) {
            ++passed;
            std::cout << "ok    " << name << " (" << ms.count() << " ms)" << std::endl;
        } else {
            ++failed;
            std::cout << "FAIL  " << name << "\n";
            for (const auto& f : failures) std::cout << f << "\n";
            std::cout.flush();
        }
    };
    int item = 0;
    auto in_this_shard = [&] { return item++ % selection.shards == selection.shard - 1; };
    for (const auto& path : selection.scripts) {
        if (!in_this_shard()) continue;
        auto s = scenario::load(path.string());
        if (!runs_on_dos(s) || !s.runs_on(kind.name)) {
            ++skipped;
            continue;
        }
        if (kind.cannot_run) {
            auto why = kind.cannot_run(s);
            if (!why.empty()) {
                ++skipped;
                std::cout << "skip  " << s.name << ": " << why << "\n";
                continue;
            }
        }
        auto start = std::chrono::steady_clock::now();
        report(s.name, run_scenario(s, kind), start);
    }
    for (const auto& c : cases) {
        if (!selection.every_case && std::find(selection.cases.begin(), selection.cases.end(),
                                               c.name) == selection.cases.end())
            continue;
        if (!in_this_shard()) continue;
        auto start = std::chrono::steady_clock::now();
        report(c.name, c.run(), start);
    }
    std::cout << kind.name << " scenarios: " << passed << " passed, " << failed << " failed, "
              << skipped << " skipped\n";
    return failed == 0 ? 0 : 1;
}

dos_setup tall_screen_setup(const std::string& home, int rows) {
    dos_setup setup;
    std::string text;
    // Short rows: nothing before SETUP.COM lights the prompt's cells.
    for (int row = 0; row < rows + 2; ++row) text += "row " + std::to_string(row) + "\r\n";
    setup.files.push_back({"ROWS.TXT", std::vector<uint8_t>(text.begin(), text.end())});
    setup.batch = "@ECHO OFF\r\n" + home + "SETMODE.COM 3L\r\nTYPE ROWS.TXT\r\nPAUSE\r\n" + home +
                  "STATE.COM\r\n" + home + "CRTC.COM\r\n" + home + "SETUP.COM\r\n" + home +
                  "STATE.COM\r\n" + home + "CRTC.COM\r\n" + record_status(home);
    return setup;
}

std::vector<std::string> cursor_kept(const std::string& name, dos_machine& box, bool crtc_checked) {
    std::vector<std::string> failures;
    auto states = state_records(box.read("STATE.DAT").value_or(std::vector<uint8_t>{}));
    if (states.size() != 2) {
        failures.push_back(name + ": STATE.COM left " + std::to_string(states.size()) + " records");
    } else if (states[0].cursor_shape != states[1].cursor_shape) {
        char text[64];
        std::snprintf(text, sizeof text, "%04X after, %04X before", states[1].cursor_shape,
                      states[0].cursor_shape);
        failures.push_back(name + ": cursor shape (0040:0060) " + text);
    }
    // CRTC.COM's records: the controller's cursor start and end lines.
    if (!crtc_checked) return failures;
    auto lines = box.read("CRTC.DAT").value_or(std::vector<uint8_t>{});
    if (lines.size() != 4) {
        failures.push_back(name + ": CRTC.COM left " + std::to_string(lines.size()) + " bytes");
    } else if (lines[0] != lines[2] || lines[1] != lines[3]) {
        char text[64];
        std::snprintf(text, sizeof text, "%02X/%02X after, %02X/%02X before", lines[2], lines[3],
                      lines[0], lines[1]);
        failures.push_back(name + ": the cursor's scan lines " + std::string(text));
    }
    return failures;
}

std::vector<std::string> tall_screen(const std::string& name, dos_machine& box,
                                     const std::function<std::optional<image>()>& picture, int rows,
                                     bool crtc_checked) {
    constexpr int CELL_LINES = 8;
    auto differs = [](const image& shot, int x, int y) {
        const uint8_t* p = &shot.rgb[(static_cast<std::size_t>(y) * shot.width + x) * 3];
        // The bottom right corner: no text reaches it.
        const uint8_t* q = &shot.rgb[(static_cast<std::size_t>(shot.height) * shot.width - 1) * 3];
        return p[0] != q[0] || p[1] != q[1] || p[2] != q[2];
    };
    auto lit = [&](const image& shot, int row, int column) {
        int cell_w = shot.width / 80;
        for (int y = row * CELL_LINES; y < (row + 1) * CELL_LINES && y < shot.height; ++y)
            for (int x = column * cell_w; x < (column + 1) * cell_w; ++x)
                if (differs(shot, x, y)) return true;
        return false;
    };
    auto below_blank = [&](const image& shot) {
        for (int row = 25; row < rows; ++row)
            for (int column = 0; column < 80; ++column)
                if (lit(shot, row, column)) return false;
        return true;
    };
    std::optional<image> shot;
    auto tap = [&](const char* key) {
        auto k = *model::key_by_name(key);
        box.type({{true, k}, {false, k}});
    };
    if (!wait_until([&] {
            shot = picture();
            return shot && shot->width >= 640 && shot->height >= rows * CELL_LINES &&
                   lit(*shot, rows - 2, 0);
        }))
        return {name + ": the batch file never filled " + std::to_string(rows) + " rows"};
    tap("SPACE");
    if (!wait_until([&] {
            shot = picture();
            return shot && shot->width >= 640 && lit(*shot, 11, 30) && lit(*shot, 11, 45);
        }))
        return {name + ": SETUP.COM never showed a prompt"};
    std::vector<std::string> failures;
    if (!below_blank(*shot)) failures.push_back(name + ": rows below 25 hold text at the prompt");
    tap("1");
    tap("j");
    if (!wait_until([&] { return box.exit_status().has_value(); })) {
        failures.push_back(name + ": SETUP.COM did not end");
        return failures;
    }
    shot = picture();
    if (!shot || !below_blank(*shot))
        failures.push_back(name + ": rows below 25 hold text after the run");
    auto more = cursor_kept(name, box, crtc_checked);
    failures.insert(failures.end(), more.begin(), more.end());
    return failures;
}

}  // namespace dos_test
