/*
 * Looks keys up in the key table and spells out the bytes a key sends going down and coming up.
 * Lookups scan the table in order and the first match wins. The byte functions see one key alone,
 * so a shifted character needs Shift's own bytes sent around it.
 */
#include "platform/model/physical_keys.h"

namespace model {

std::optional<physical_key> key_by_name(std::string_view name) {
    for (const auto& key : all_keys())
        if (key.name == name) return key;
    // A capital letter names its key too.
    if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z')
        if (auto typed = key_for_char(name[0])) return typed->key;
    return std::nullopt;
}

std::optional<typed_char> key_for_char(char c) {
    // Zero marks an empty legend; unchecked, it would match LCTRL.
    if (c == 0) return std::nullopt;
    for (const auto& key : all_keys()) {
        // Equal legends, as on ESC, need no Shift. '*' gives the 8 key with Shift, which precedes
        // KPSTAR.
        bool shifted = key.shifted_legend == c && key.legend != c;
        if (key.legend == c || shifted) return typed_char{key, shifted};
    }
    return std::nullopt;
}

std::vector<uint8_t> make_bytes(const physical_key& key) {
    switch (key.sequence) {
        case key_sequence::print_screen:
            return {0xE0, 0x2A, 0xE0, 0x37};
        case key_sequence::pause:
            return {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5};
        case key_sequence::simple:
            break;
    }
    if (key.extended) return {0xE0, key.code};
    return {key.code};
}

std::vector<uint8_t> break_bytes(const physical_key& key) {
    switch (key.sequence) {
        case key_sequence::print_screen:
            return {0xE0, 0xB7, 0xE0, 0xAA};
        case key_sequence::pause:
            return {};
        case key_sequence::simple:
            break;
    }
    // UP, 0x48 with the prefix, is released as E0 C8.
    auto code = static_cast<uint8_t>(key.code | 0x80);
    if (key.extended) return {0xE0, code};
    return {code};
}

}  // namespace model
