#include "hardware/formatter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string text;

void put(char byte) {
    text += byte;
}

std::string format(const char* fmt, ...) {
    text.clear();
    va_list args;
    va_start(args, fmt);
    format_to(&put, fmt, args);
    va_end(args);
    return text;
}

// The host's snprintf is the oracle for every conversion we share with it:
// %d over the digits it is meant for.
TEST(Formatter, AgreesWithSnprintfOnDigits) {
    for (int value = 0; value <= 9; ++value) {
        char expected[32];
        std::snprintf(expected, sizeof expected, "<%d>", value);
        EXPECT_EQ(format("<%d>", value), expected) << value;
    }
}

TEST(Formatter, CharactersStringsAndPlainText) {
    EXPECT_EQ(format("%c", 'K'), "K");
    EXPECT_EQ(format("%c", 0xB1), "\xB1");
    EXPECT_EQ(format("%s", "  UP "), "  UP ");
    EXPECT_EQ(format("%s", ""), "");
    EXPECT_EQ(format("PLAYER %d: x\n", 2), "PLAYER 2: x\n");
    EXPECT_EQ(format("Cannot write %s: %s.\n", "ball.cfg", "why"), "Cannot write ball.cfg: why.\n");
    EXPECT_EQ(format("%c%d%s%c", 'a', 1, "bc", 'd'), "a1bcd");
    EXPECT_EQ(format(""), "");
}

}  // namespace
