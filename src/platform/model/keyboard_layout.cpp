/*
 * Maps characters to keys through key_for_char, and keys back to characters through each key's two
 * legends, with one stateless object shared by all callers.
 */
#include "platform/model/keyboard_layout.h"

namespace model {

namespace {

class us_caps : public keyboard_layout {
  public:
    std::vector<layout_key> keys_for(char32_t c) const override {
        // Tested before the narrowing cast, which would otherwise turn 0x141 into 0x41, 'A'.
        if (c == 0 || c >= 0x7F) return {};
        auto typed = key_for_char(static_cast<char>(c));
        if (!typed) return {};
        return {{typed->key, typed->shifted ? LEVEL_SHIFT : 0}};
    }
    std::optional<physical_key> unshifted_key(char32_t c) const override {
        auto keys = keys_for(c);
        // A character that needs Shift, such as 'A', has a key but yields nothing here.
        if (keys.size() != 1 || keys.front().levels != 0) return std::nullopt;
        return keys.front().key;
    }
    std::optional<layout_key> dead_key_before(char32_t, const physical_key&) const override {
        return std::nullopt;  // the US layout has no dead keys
    }
    char32_t character(const physical_key& key, bool shift, bool caps, bool) const override {
        bool letter = key.legend >= 'a' && key.legend <= 'z';
        // Shift and Caps Lock cancel out on letters: both together type 'a', while Caps Lock alone
        // leaves '1' as it is.
        return static_cast<unsigned char>(shift != (caps && letter) ? key.shifted_legend
                                                                    : key.legend);
    }
    bool right_alt_is_altgr() const override { return false; }
};

}  // namespace

const keyboard_layout& us_layout() {
    static const us_caps layout;
    return layout;
}

}  // namespace model
