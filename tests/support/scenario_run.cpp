#include "support/scenario_run.h"

#include <algorithm>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>

#include "platform/model/cp437.h"
#include "support/scenario_checks.h"

namespace scenario {

namespace {

// The keys a burst of terminal bytes types, as the terminal's decoder reads
// them: each make or break of the decoded steps.
std::vector<key_event> burst_events(const directive& d) {
    std::vector<key_event> events;
    for (const auto& step : burst_steps(d.text, true)) {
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

// How long a key stays down at a "screen held" check, on a machine that
// repeats held keys itself.
constexpr auto HELD_FOR_REPEATS = std::chrono::milliseconds(2000);

// What the machine shows at a check: the screen last read, and its files
// once the program has ended.
class shown_on_machine : public shown_state {
  public:
    shown_on_machine(machine& m, const std::vector<std::string>& screen, std::optional<int> status)
        : machine_(m), screen_(screen), status_(status) {}

    std::vector<std::string> screen() override { return screen_; }
    std::optional<cursor_state> cursor() override { return machine_.cursor(); }
    std::optional<int> exit_status() override { return status_; }
    std::optional<std::vector<uint8_t>> file(const std::string& name) override {
        return machine_.read(name);
    }
    std::optional<std::vector<std::string>> directory() override { return machine_.directory(); }
    bool upper_case_names() const override { return machine_.upper_case_names(); }

  private:
    machine& machine_;
    const std::vector<std::string>& screen_;
    std::optional<int> status_;
};

class script_run {
  public:
    script_run(const script& s, machine& m, const run_plan& plan)
        : script_(s), machine_(m), plan_(plan) {}

    std::vector<std::string> run() {
        if (plan_.before_body) {
            auto why = plan_.before_body(machine_);
            if (!why.empty()) return {why};
        }
        std::size_t after_input = 0;
        for (std::size_t i = 0; i < script_.body.size(); ++i)
            if (script_.body[i].is_input()) after_input = i + 1;
        for (std::size_t i = 0; i <= script_.body.size() && !broken_; ++i) {
            if (i == after_input) input_over();
            if (i == script_.body.size() || !take(script_.body[i])) break;
        }
        if (broken_) return failures_;
        if (machine_.settle() == program_phase::unknown) {
            // Nothing stays down.
            for (const auto& name : held_) typing_.push_back({false, *model::key_by_name(name)});
            if (!typing_.empty()) machine_.type(typing_);
        } else {
            machine_.end_of_input();
            settle();
        }
        return failures_;
    }

  private:
    // The machine's own part, where a plan has one.
    void input_over() {
        if (!plan_.after_input) return;
        auto more = plan_.after_input(machine_);
        failures_.insert(failures_.end(), more.begin(), more.end());
    }

    // One step of the script's body; false where the run cannot go on.
    bool take(const directive& d) {
        if (d.what == verb::burst) {
            if (settle() == program_phase::waits) machine_.burst(d.text);
            return true;
        }
        if (d.what == verb::bytes) {
            if (!ready_for(step_, d, "the bytes")) return false;
            ++step_;
            machine_.bytes(d.bytes);
            return true;
        }
        auto events = key_events(d);
        if (d.what == verb::ctrl_break) {
            if (!ready_for(step_, d, "Ctrl-Break")) return false;
            ++step_;
            machine_.type(events);
            // The model's program, which took no break, asked for keys the
            // machine's never will.
            beyond_model_ = true;
            return true;
        }
        if (events.empty()) return check_now(d);
        for (const auto& e : events)
            if (!send(d, e)) return false;
        return true;
    }

    // A check; with keys down on a machine that repeats them, only one that
    // means them to be held.
    bool check_now(const directive& d) {
        if (held_.empty() || !machine_.repeats_held_keys()) return check(d);
        if (!held_on_purpose(d)) {
            failed(d, "a key is held down across this check, and the machine may repeat it");
            return false;
        }
        machine_.type(typing_);
        typing_.clear();
        return check(d) && still_shown_while_held(d);
    }

    // One make or break, once the machine is ready for it.
    bool send(const directive& d, const key_event& e) {
        // Such a machine makes a held key's repeats itself, in its own
        // time: the script's stand for them.
        if (d.what == verb::repeat && machine_.repeats_held_keys()) {
            ++step_;
            return true;
        }
        // On a machine that repeats held keys, keys down together go out
        // together, so no key is held while the screen is read: only a
        // press with every key up waits.
        bool may_wait = !machine_.repeats_held_keys() || (e.press && held_.empty());
        if (may_wait && !ready_for(step_, d, e.key.name)) return false;
        ++step_;
        typing_.push_back(e);
        if (e.press)
            held_.insert(std::string(e.key.name));
        else
            held_.erase(std::string(e.key.name));
        if (held_.empty() || !machine_.repeats_held_keys()) {
            machine_.type(typing_);
            typing_.clear();
        }
        return true;
    }

    // Lets a machine that knows when its program waits get there, and notes
    // a run that broke off.
    program_phase settle() {
        auto phase = machine_.settle();
        if (phase == program_phase::ended && !broken_) {
            auto why = machine_.failure();
            if (!why.empty()) {
                failures_.push_back(script_.name + ": " + why);
                broken_ = true;
            }
        }
        return phase;
    }

    // Whether the key of `step` may go to the machine now. On a machine
    // that knows, once the program waits for it (its state then recorded)
    // or has ended; on others once it shows the model's state then.
    bool ready_for(std::size_t step, const directive& d, std::string_view key) {
        auto phase = settle();
        if (broken_) return false;
        if (phase == program_phase::waits) {
            if (plan_.record != nullptr)
                plan_.record->push_back({screen(), machine_.keyboard_captured().value_or(false)});
            return true;
        }
        if (phase == program_phase::ended) return true;
        const auto* model = beyond_model_ ? nullptr : plan_.held_to;
        if (model != nullptr && step < model->size()) {
            if (machine_ready((*model)[step])) return true;
            failed(d, "before " + std::string(key) + " the machine is not as the model (" +
                          ((*model)[step].capturing ? "capturing" : "not capturing") + "):\n" +
                          screen_text(last_screen_));
            return false;
        }
        // The model's program ended before it asked for this key: here,
        // too, it goes to the machine only after the end, so that a
        // capture's last key is not let go before it is seen.
        if (!machine_.repeats_held_keys() && !ended()) {
            failed(d, "SETUP.COM did not end; the screen shows:\n" + screen_text(screen()));
            return false;
        }
        return true;
    }

    bool ended() {
        if (!plan_.ended) return status().has_value();
        return wait_until([&] { return plan_.ended(machine_); });
    }

    // A screen checked with keys down on purpose ("screen held"): they stay
    // down while it is read, so a machine that repeats held keys repeats
    // them meanwhile.
    static bool held_on_purpose(const directive& d) { return d.what == verb::screen && d.held; }

    // Once the screen shows, the keys stay down for several of the
    // machine's repeats (DOSBox repeats a key after 500 ms of its own time,
    // then every 33 ms), and the screen must not have changed. A host too
    // loaded to run the machine at speed sends fewer repeats: the check then
    // shows less, and still never fails a program that holds.
    bool still_shown_while_held(const directive& d) {
        std::this_thread::sleep_for(HELD_FOR_REPEATS);
        last_screen_ = screen();
        if (last_screen_ == d.screen) return true;
        failed(d, "with the key still held, the screen changed:\n" + screen_text(last_screen_));
        return false;
    }

    void failed(const directive& d, const std::string& what) {
        std::string where = script_.name + ":" + std::to_string(d.line);
        if (!plan_.label.empty()) where += " (" + plan_.label + ")";
        failures_.push_back(where + ": " + what);
    }

    std::vector<std::string> screen() {
        auto rows = machine_.screen();
        for (auto& r : rows) r = model::cp437_to_utf8(r);
        return rows;
    }

    // Waits until the machine shows the model's screen and, where it can
    // tell, takes keys as the model does.
    bool machine_ready(const ready_state& model) {
        return wait_until([&] {
            if (!shown_now(model.screen)) return false;
            if (!plan_.capture_seen) return true;
            auto captured = machine_.keyboard_captured();
            return !captured || *captured == model.capturing;
        });
    }

    bool shown_now(const std::vector<std::string>& rows) {
        if (rows == last_screen_) return true;
        last_screen_ = screen();
        return last_screen_ == rows;
    }

    // Waits until the screen is `rows`: on a machine that knows when its
    // program waits, the screen then is the one.
    bool shown(const std::vector<std::string>& rows) {
        if (settle() != program_phase::unknown) {
            last_screen_ = screen();
            return last_screen_ == rows;
        }
        if (rows == last_screen_) return true;
        return wait_until([&] {
            last_screen_ = screen();
            return last_screen_ == rows;
        });
    }

    // The exit status once the program has ended; on DOS once RUN.BAT has
    // recorded it.
    std::optional<int> status() {
        if (!exit_status_) {
            if (settle() != program_phase::unknown)
                exit_status_ = machine_.exit_status();
            else
                wait_until([&] { return (exit_status_ = machine_.exit_status()).has_value(); });
        }
        return exit_status_;
    }

    // False when the check failed in a way that makes the rest meaningless.
    bool check(const directive& d) {
        if (d.what == verb::screen) {
            if (shown(d.screen)) return true;
            if (broken_) return false;
            shown_on_machine now(machine_, last_screen_, std::nullopt);
            auto what = failed_check(d, now);
            failed(d, what.empty() ? "the screen could not be read" : what);
            // The model is paced by its program, not by its screens.
            return settle() != program_phase::unknown;
        }
        // On the model, where the program waits or has ended, as the
        // script stands: every check.
        auto phase = settle();
        if (broken_) return false;
        if (phase != program_phase::unknown) {
            std::optional<int> ended;
            if (phase == program_phase::ended) ended = machine_.exit_status();
            shown_on_machine now(machine_, last_screen_, ended);
            auto what = failed_check(d, now);
            if (!what.empty()) failed(d, what);
            return true;
        }
        // A DOS machine's cursor is read from nothing.
        if (d.what != verb::file && d.what != verb::directory && d.what != verb::exit) return true;
        auto exit_status = status();
        if (!exit_status) {
            failed(d, "SETUP.COM did not end; the screen shows:\n" + screen_text(screen()));
            return false;
        }
        shown_on_machine ended(machine_, last_screen_, exit_status);
        auto what = failed_check(d, ended);
        if (!what.empty()) failed(d, what);
        return true;
    }

    const script& script_;
    machine& machine_;
    const run_plan& plan_;
    std::vector<std::string> last_screen_;
    std::optional<int> exit_status_;
    std::vector<std::string> failures_;
    bool broken_ = false;
    // The next key's place among the model's states (none once past a
    // Ctrl-Break), the keys down, and those not yet sent (keys down
    // together go out together).
    std::size_t step_ = 0;
    bool beyond_model_ = false;
    std::set<std::string> held_;
    std::vector<key_event> typing_;
};

}  // namespace

std::vector<key_event> key_events(const directive& d) {
    if (d.what == verb::burst) return burst_events(d);
    std::vector<key_event> events;
    for (const auto& action : d.keys) events.push_back({action.press, action.key});
    return events;
}

std::vector<std::string> run_script(const script& s, machine& m, const run_plan& plan) {
    return script_run(s, m, plan).run();
}

}  // namespace scenario
