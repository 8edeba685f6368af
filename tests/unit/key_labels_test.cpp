/*
 * Checks the `key_labels` table twice: one test walks all `KEY_LABEL_COUNT` entries for shape
 * alone, the other compares chosen entries with their exact padded text.
 */
#include "remap/key_labels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace {

TEST(KeyLabels, EveryNamedEntryIsFiveColumnsAndTheRestAreEmpty) {
    const std::set<int> empty = [] {
        std::set<int> codes = {0x2B, 0x46, 0x4A, 0x54, 0x55, 0x56};
        for (int c = 0x59; c <= 0x7F; ++c) codes.insert(c);
        return codes;
    }();
    // Six listed codes plus the 39 from 0x59 to 0x7F make 45; a code listed twice would shrink the
    // set and stop the test before the loop relies on it.
    ASSERT_EQ(empty.size(), 45u);
    for (int code = 0; code < KEY_LABEL_COUNT; ++code) {
        const char* label = key_labels[code];
        if (empty.count(code)) {
            // The bound is inclusive, so the terminator's place is read too, and a stray byte
            // behind a leading zero shows, which strlen would miss.
            for (int i = 0; i <= KEY_LABEL_WIDTH; ++i) EXPECT_EQ(label[i], 0) << code;
        } else {
            EXPECT_EQ(std::strlen(label), 5u) << std::hex << code;
        }
    }
}

TEST(KeyLabels, Samples) {
    struct sample {
        int code;
        const char* label;
    };
    for (sample s : {sample{0x00, "\xB1\xB1\xB1\xB1\xB1"},
                     sample{0x01, " ESC "},
                     sample{0x0A, "  9  "},
                     sample{0x0E, "  BS "},
                     sample{0x1C, "ENTER"},
                     sample{0x1D, " CTRL"},
                     sample{0x28, "  '  "},
                     sample{0x29, "  `  "},
                     sample{0x2A, "LSHFT"},
                     sample{0x36, "RSHFT"},
                     sample{0x38, " ALT "},
                     sample{0x39, "SPACE"},
                     sample{0x3A, " CAPS"},
                     sample{0x44, " F10 "},
                     sample{0x45, " Num "},
                     sample{0x48, "  UP "},
                     sample{0x4C, "CENTR"},
                     sample{0x4D, "RIGHT"},
                     sample{0x52, " INS "},
                     sample{0x53, " DEL "},
                     sample{0x57, " F11 "},
                     sample{0x58, " F12 "}})
        EXPECT_STREQ(key_labels[s.code], s.label) << std::hex << s.code;
    // Ties the constant to the table: code 0 must read as the waiting label.
    EXPECT_STREQ(key_labels[0], LABEL_WAITING);
}

}  // namespace
