#include "host/xkb_layout.h"

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <array>
#include <clocale>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

namespace {

using model::layout_key;
using model::LEVEL_ALTGR;
using model::LEVEL_SHIFT;
using model::physical_key;

// The keys that type characters, by XKB's names for the positions on the
// PC's keyboard, which hold whatever the keycodes are numbered by.
struct typing_key {
    const char* xkb_name;
    std::string_view key;  // the physical key's name
};
constexpr typing_key TYPING_KEYS[] = {
    {"TLDE", "`"},
    {"AE01", "1"},
    {"AE02", "2"},
    {"AE03", "3"},
    {"AE04", "4"},
    {"AE05", "5"},
    {"AE06", "6"},
    {"AE07", "7"},
    {"AE08", "8"},
    {"AE09", "9"},
    {"AE10", "0"},
    {"AE11", "-"},
    {"AE12", "="},
    {"AD01", "q"},
    {"AD02", "w"},
    {"AD03", "e"},
    {"AD04", "r"},
    {"AD05", "t"},
    {"AD06", "y"},
    {"AD07", "u"},
    {"AD08", "i"},
    {"AD09", "o"},
    {"AD10", "p"},
    {"AD11", "["},
    {"AD12", "]"},
    {"BKSL", "\\"},
    {"AC01", "a"},
    {"AC02", "s"},
    {"AC03", "d"},
    {"AC04", "f"},
    {"AC05", "g"},
    {"AC06", "h"},
    {"AC07", "j"},
    {"AC08", "k"},
    {"AC09", "l"},
    {"AC10", ";"},
    {"AC11", "'"},
    {"AB01", "z"},
    {"AB02", "x"},
    {"AB03", "c"},
    {"AB04", "v"},
    {"AB05", "b"},
    {"AB06", "n"},
    {"AB07", "m"},
    {"AB08", ","},
    {"AB09", "."},
    {"AB10", "/"},
    {"SPCE", "SPACE"},
    // Last: where another key types the same character too (the US
    // layout's `<` is also Shift with the comma), that key is the one
    // every keyboard has.
    {"LSGT", "102ND"},
};
constexpr std::size_t KEY_COUNT = std::size(TYPING_KEYS);
constexpr std::size_t SECOND_ROW_KEY = KEY_COUNT - 1;  // LSGT

template <auto free_it>
struct freer {
    template <typename T>
    void operator()(T* p) const {
        free_it(p);
    }
};
using context_ptr = std::unique_ptr<xkb_context, freer<xkb_context_unref>>;
using keymap_ptr = std::unique_ptr<xkb_keymap, freer<xkb_keymap_unref>>;
using state_ptr = std::unique_ptr<xkb_state, freer<xkb_state_unref>>;
using compose_table_ptr = std::unique_ptr<xkb_compose_table, freer<xkb_compose_table_unref>>;
using compose_state_ptr = std::unique_ptr<xkb_compose_state, freer<xkb_compose_state_unref>>;

context_ptr new_context() {
    // The names come from the caller alone, and a layout XKB does not know
    // is the caller's to report, in its own words.
    // The default include path is added once the log is quiet: where
    // xkb-data is missing, that says so too.
    context_ptr context(xkb_context_new(static_cast<xkb_context_flags>(
        XKB_CONTEXT_NO_ENVIRONMENT_NAMES | XKB_CONTEXT_NO_DEFAULT_INCLUDES)));
    if (!context) return context;
    xkb_context_set_log_level(context.get(), XKB_LOG_LEVEL_CRITICAL);
    xkb_context_include_path_append_default(context.get());
    return context;
}

bool is_dead(xkb_keysym_t sym) {
    return sym >= XKB_KEY_dead_grave && sym <= XKB_KEY_dead_longsolidusoverlay;
}

// The one character a finished composition makes; 0 for none or several.
char32_t composed_character(xkb_compose_state* compose) {
    char text[8];
    int length = xkb_compose_state_get_utf8(compose, text, sizeof text);
    if (length <= 0 || length >= static_cast<int>(sizeof text))
        return xkb_keysym_to_utf32(xkb_compose_state_get_one_sym(compose));
    auto lead = static_cast<unsigned char>(text[0]);
    int size = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (size != length) return 0;
    char32_t c = size == 1 ? lead : lead & (0x3F >> (size - 1));
    for (int i = 1; i < size; ++i) c = c << 6 | (static_cast<unsigned char>(text[i]) & 0x3F);
    return c;
}

class xkb_layout : public model::keyboard_layout {
  public:
    xkb_layout(context_ptr context, keymap_ptr keymap, xkb_layout_index_t group)
        : context_(std::move(context)), keymap_(std::move(keymap)) {
        for (std::size_t i = 0; i < KEY_COUNT; ++i) {
            codes_[i] = xkb_keymap_key_by_name(keymap_.get(), TYPING_KEYS[i].xkb_name);
            keys_[i] = *model::key_by_name(TYPING_KEYS[i].key);
        }
        xkb_keycode_t right_alt = xkb_keymap_key_by_name(keymap_.get(), "RALT");
        for (unsigned i = 0; i < states_.size(); ++i) states_[i] = new_state(group, i & 3, i & 4);
        altgr_ = right_alt != XKB_KEYCODE_INVALID &&
                 xkb_state_key_get_one_sym(states_[0].get(), right_alt) == XKB_KEY_ISO_Level3_Shift;
        find_typed_characters();
    }

    // A key of its own, then a dead key and a key, each without AltGr if
    // one is: a French ^ is the dead circumflex and the space bar, as a
    // French user types it, before AltGr with 9.
    std::vector<layout_key> keys_for(char32_t c) const override {
        auto direct = direct_.find(c);
        if (direct != direct_.end() && !(direct->second.key.levels & LEVEL_ALTGR))
            return {direct->second.key};
        if (!compositions_found_) find_compositions();
        auto composed = composed_.find(c);
        if (composed != composed_.end()) {
            auto [dead, letter] = composed->second;
            bool plain = !((dead.levels | letter.levels) & LEVEL_ALTGR);
            if (plain || direct == direct_.end()) return {dead, letter};
        }
        if (direct != direct_.end()) return {direct->second.key};
        return {};
    }

    std::optional<layout_key> dead_key_before(char32_t c, const physical_key& then) const override {
        if (!compositions_found_) find_compositions();
        for (const auto& made : every_composition_)
            if (made.made == c && made.letter.key.name == then.name) return made.dead;
        return std::nullopt;
    }

    std::optional<physical_key> unshifted_key(char32_t c) const override {
        auto found = first_level_.find(c);
        if (found == first_level_.end()) return std::nullopt;
        return found->second;
    }

    char32_t character(const physical_key& key, bool shift, bool caps, bool altgr) const override {
        for (std::size_t i = 0; i < KEY_COUNT; ++i) {
            if (keys_[i].name != key.name || codes_[i] == XKB_KEYCODE_INVALID) continue;
            unsigned levels = (shift ? LEVEL_SHIFT : 0) | (altgr && altgr_ ? LEVEL_ALTGR : 0);
            return xkb_state_key_get_utf32(states_[levels | (caps ? 4 : 0)].get(), codes_[i]);
        }
        return 0;
    }

    bool right_alt_is_altgr() const override { return altgr_; }

  private:
    struct typed {
        layout_key key;
        xkb_keysym_t sym;
    };

    // The state with these keys held, as a person holds them: Shift, AltGr
    // (Right Alt, where it is the third level's key), Caps Lock locked.
    state_ptr new_state(xkb_layout_index_t group, unsigned levels, bool caps) const {
        state_ptr state(xkb_state_new(keymap_.get()));
        xkb_state_update_mask(state.get(), 0, 0, 0, 0, 0, group);
        auto tap = [&](const char* name, bool release) {
            xkb_keycode_t code = xkb_keymap_key_by_name(keymap_.get(), name);
            if (code == XKB_KEYCODE_INVALID) return;
            xkb_state_update_key(state.get(), code, XKB_KEY_DOWN);
            if (release) xkb_state_update_key(state.get(), code, XKB_KEY_UP);
        };
        if (caps) tap("CAPS", true);
        if (levels & LEVEL_SHIFT) tap("LFSH", false);
        if (levels & LEVEL_ALTGR) tap("RALT", false);
        return state;
    }

    // Every character a key types, by the key that types it without AltGr
    // if one does, with the fewest keys held; the 102nd key only where no
    // other key types it with as few AltGr (the US layout's `<`, which a
    // US keyboard has on the comma key, the French `<`, which it has on
    // the 102nd key only, with AltGr on another).
    void find_typed_characters() {
        constexpr std::pair<unsigned, unsigned> tiers[] = {
            {0u, LEVEL_SHIFT}, {LEVEL_ALTGR, LEVEL_SHIFT | LEVEL_ALTGR}};
        for (auto [fewer, more] : tiers) {
            if ((fewer & LEVEL_ALTGR) && !altgr_) continue;
            for (bool second_row_key : {false, true})
                for (unsigned levels : {fewer, more}) find_typed_characters(levels, second_row_key);
        }
    }

    void find_typed_characters(unsigned levels, bool second_row_key) {
        xkb_state* state = states_[levels].get();
        for (std::size_t i = 0; i < KEY_COUNT; ++i) {
            if ((i == SECOND_ROW_KEY) != second_row_key || codes_[i] == XKB_KEYCODE_INVALID)
                continue;
            xkb_keysym_t sym = xkb_state_key_get_one_sym(state, codes_[i]);
            char32_t c = xkb_state_key_get_utf32(state, codes_[i]);
            typed t{{keys_[i], levels}, sym};
            if (c >= 0x20 && c != 0x7F) {
                if (levels == 0) first_level_.emplace(c, keys_[i]);
                if (direct_.emplace(c, t).second) order_.push_back(c);
            } else if (is_dead(sym)) {
                dead_.push_back(t);
            }
        }
    }

    // What each dead key makes of each character typed after it, as the
    // terminal's input method composes them: found the first time a
    // character comes that no key types without AltGr.
    void find_compositions() const {
        compositions_found_ = true;
        if (dead_.empty()) return;
        // The locale's table, as the terminal's input method takes it; the
        // C locale's is an old 8-bit one, where a UTF-8 terminal composes
        // with C.UTF-8's.
        compose_table_ptr table;
        std::string locale =
            std::setlocale(LC_CTYPE, nullptr) ? std::setlocale(LC_CTYPE, nullptr) : "";
        if (!locale.empty() && locale != "C" && locale != "POSIX")
            table.reset(xkb_compose_table_new_from_locale(context_.get(), locale.c_str(),
                                                          XKB_COMPOSE_COMPILE_NO_FLAGS));
        if (!table)
            table.reset(xkb_compose_table_new_from_locale(context_.get(), "C.UTF-8",
                                                          XKB_COMPOSE_COMPILE_NO_FLAGS));
        if (!table) return;
        compose_state_ptr compose(xkb_compose_state_new(table.get(), XKB_COMPOSE_STATE_NO_FLAGS));
        if (!compose) return;
        for (const typed& dead : dead_) {
            for (char32_t base : order_) {
                const typed& letter = direct_.at(base);
                xkb_compose_state_reset(compose.get());
                xkb_compose_state_feed(compose.get(), dead.sym);
                xkb_compose_state_feed(compose.get(), letter.sym);
                if (xkb_compose_state_get_status(compose.get()) != XKB_COMPOSE_COMPOSED) continue;
                char32_t made = composed_character(compose.get());
                if (made == 0) continue;
                composed_.emplace(made, std::pair{dead.key, letter.key});
                every_composition_.push_back({dead.key, letter.key, made});
            }
        }
    }

    context_ptr context_;
    keymap_ptr keymap_;
    std::array<xkb_keycode_t, KEY_COUNT> codes_{};
    std::array<physical_key, KEY_COUNT> keys_{};
    // By the keys held: LEVEL_SHIFT | LEVEL_ALTGR, and 4 for Caps Lock.
    std::array<state_ptr, 8> states_;
    bool altgr_ = false;
    std::map<char32_t, typed> direct_;
    std::map<char32_t, physical_key> first_level_;
    std::vector<char32_t> order_;  // direct_'s characters, fewest keys held first
    std::vector<typed> dead_;
    mutable bool compositions_found_ = false;
    mutable std::map<char32_t, std::pair<layout_key, layout_key>> composed_;
    struct composition {
        layout_key dead, letter;
        char32_t made;
    };
    mutable std::vector<composition> every_composition_;
};

}  // namespace

std::unique_ptr<model::keyboard_layout> compile_layout(const layout_names& names) {
    context_ptr context = new_context();
    if (!context) return nullptr;
    xkb_rule_names rule_names{names.rules.c_str(), names.model.c_str(), names.layout.c_str(),
                              names.variant.c_str(), names.options.c_str()};
    keymap_ptr keymap(
        xkb_keymap_new_from_names(context.get(), &rule_names, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!keymap) return nullptr;
    return std::make_unique<xkb_layout>(std::move(context), std::move(keymap), 0);
}

std::unique_ptr<model::keyboard_layout> x_display_layout() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') return nullptr;
    std::unique_ptr<xcb_connection_t, freer<xcb_disconnect>> connection(
        xcb_connect(nullptr, nullptr));
    if (xcb_connection_has_error(connection.get()) != 0) return nullptr;
    if (xkb_x11_setup_xkb_extension(
            connection.get(), XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
            XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr) == 0)
        return nullptr;
    int32_t device = xkb_x11_get_core_keyboard_device_id(connection.get());
    if (device == -1) return nullptr;
    context_ptr context = new_context();
    if (!context) return nullptr;
    keymap_ptr keymap(xkb_x11_keymap_new_from_device(context.get(), connection.get(), device,
                                                     XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!keymap) return nullptr;
    state_ptr state(xkb_x11_state_new_from_device(keymap.get(), connection.get(), device));
    xkb_layout_index_t group =
        state ? xkb_state_serialize_layout(state.get(), XKB_STATE_LAYOUT_EFFECTIVE) : 0;
    return std::make_unique<xkb_layout>(std::move(context), std::move(keymap), group);
}

}  // namespace host
