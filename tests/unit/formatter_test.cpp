#include "hardware/formatter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

struct string_sink : format_sink {
    std::string text;
    string_sink() {
        put = [](format_sink& sink, char byte) { static_cast<string_sink&>(sink).text += byte; };
    }
};

std::string format(const char* fmt, ...) {
    string_sink sink;
    va_list args;
    va_start(args, fmt);
    format_to(sink, fmt, args);
    va_end(args);
    return sink.text;
}

// The host's snprintf is the oracle for every conversion we share with it.
TEST(Formatter, AgreesWithSnprintfOnDecimals) {
    for (int value : {0, 1, -1, 9, 10, 42, 32767, -32768, -1000, 12345}) {
        char expected[32];
        std::snprintf(expected, sizeof expected, "<%d>", value);
        EXPECT_EQ(format("<%d>", static_cast<int16_t>(value)), expected) << value;
    }
}

TEST(Formatter, CharactersStringsAndPlainText) {
    EXPECT_EQ(format("%c", 'K'), "K");
    EXPECT_EQ(format("%c", 0xB1), "\xB1");
    EXPECT_EQ(format("%s", "  UP "), "  UP ");
    EXPECT_EQ(format("%s", ""), "");
    EXPECT_EQ(format("PLAYER %d: x\n", 2), "PLAYER 2: x\n");
    EXPECT_EQ(format("100%%"), "100%");
    EXPECT_EQ(format("%x%"), "%x%");
}

}  // namespace
