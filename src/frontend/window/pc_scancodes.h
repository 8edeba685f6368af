// The keys of the user's keyboard as a PC keyboard sends them. SDL names a
// key by its place on the keyboard (its scancode is the USB HID usage ID),
// whatever the layout types with it; the table here gives each place the
// PC key there (platform/model/physical_keys.h), and the keyboard's own
// logic turns presses and releases into set-1 bytes, the few keys whose
// bytes change with Shift, Ctrl or Alt included.
#pragma once

#include <SDL_scancode.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/model/physical_keys.h"

namespace window {

struct scancode_key {
    SDL_Scancode scancode;
    std::string_view name;  // the physical key's
};

// Every key of a 105-key PC keyboard, by its USB usage. Two usages name
// the key the PC calls backslash (2Bh): the US keyboard's, above Enter,
// and the ISO keyboard's, left of Enter.
std::span<const scancode_key> all_scancode_keys();

// The PC key at this place; nothing for a key a 105-key PC keyboard does
// not have (media keys, the Japanese and Korean keys, the keypad's =).
std::optional<model::physical_key> pc_key(SDL_Scancode scancode);

// The modifiers held down on the keyboard, which it looks at itself for
// Print Screen and Pause: either key of each pair counts.
struct keyboard_modifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
};

// The set-1 bytes the keyboard sends as the key goes down or comes up with
// these modifiers held. Print Screen is E0 2A E0 37 and E0 B7 E0 AA alone,
// E0 37 and E0 B7 with Shift or Ctrl, and SysRq (54, D4) with Alt. Pause
// is E1 1D 45 E1 9D C5 and Break (E0 46 E0 C6) with Ctrl; neither sends
// anything coming up. Every other key sends the physical-key table's
// bytes whatever is held.
std::vector<uint8_t> press_bytes(const model::physical_key& key, keyboard_modifiers held);
std::vector<uint8_t> release_bytes(const model::physical_key& key, keyboard_modifiers held);

// The keys down on the keyboard, and what it sends for them: a press, a
// typematic repeat (a press of a key already down, as SDL reports one),
// a release, and the releases of everything still down when the window
// stops hearing the keyboard.
class held_keys {
  public:
    // The make bytes; again for a key already down, except Pause, which a
    // PC keyboard does not repeat.
    std::vector<uint8_t> press(const model::physical_key& key);
    // The break bytes of the form the key went down as (a key pressed as
    // SysRq comes up as SysRq, whatever was let go meanwhile); nothing for
    // a key not down.
    std::vector<uint8_t> release(const model::physical_key& key);
    // The breaks of every key still down, the last pressed first, as when
    // a person lets go of the keys; afterwards none is down.
    std::vector<uint8_t> release_all();

    bool is_down(std::string_view name) const;
    keyboard_modifiers modifiers() const;

  private:
    struct down_key {
        model::physical_key key;
        std::vector<uint8_t> make, breaks;
    };
    std::vector<down_key> down_;  // in the order they went down
};

}  // namespace window
