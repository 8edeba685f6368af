// A keyboard layout: which characters each physical key types. The game
// reads physical keys, so a key learned from a character must be the key
// that types it on the user's keyboard; and the modeled BIOS, like KEYB on
// DOS, gives the prompts the characters that the keys type there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/model/physical_keys.h"

namespace model {

// Keys held to reach a character beyond a key's first level.
constexpr unsigned LEVEL_SHIFT = 1, LEVEL_ALTGR = 2;

struct layout_key {
    physical_key key;
    unsigned levels;  // LEVEL_SHIFT and LEVEL_ALTGR, held with it
    bool operator==(const layout_key& other) const {
        return key.name == other.key.name && levels == other.levels;
    }
};

class keyboard_layout {
  public:
    virtual ~keyboard_layout() = default;

    // The keys that type `c`, pressed one after another: one key, or a
    // dead key and then the key it is composed with. Empty where no key
    // of the layout types it.
    virtual std::vector<layout_key> keys_for(char32_t c) const = 0;
    // The key whose first level, no key held with it, types `c`: how kitty
    // names a key, by what it types alone.
    virtual std::optional<physical_key> unshifted_key(char32_t c) const = 0;
    // The dead key that makes `c` of what `then` types after it; nothing
    // where none does.
    virtual std::optional<layout_key> dead_key_before(char32_t c,
                                                      const physical_key& then) const = 0;
    // What `key` types with Shift or AltGr held and Caps Lock on or off;
    // 0 for nothing (a dead key, a key the layout leaves empty).
    virtual char32_t character(const physical_key& key, bool shift, bool caps,
                               bool altgr) const = 0;
    // Whether Right Alt is AltGr, the key of the third level, rather than
    // a second Alt.
    virtual bool right_alt_is_altgr() const = 0;
};

// The US layout of the PC's keyboard, as its caps say (physical_keys.h):
// what a program knows when no layout can be had.
const keyboard_layout& us_layout();

}  // namespace model
