/*
 * Walks the format once, passing each output byte to the sink's put and drawing arguments from the
 * va_list as conversions need them.
 */
#include "hardware/formatter.h"

namespace {

void put_decimal(format_sink& sink, int16_t value) {
    // Work in the negative range so that -32768 needs no special case.
    int32_t rest = value < 0 ? value : -static_cast<int32_t>(value);
    // Five digits at most, as in 32768, stored lowest first: -120 gives '0', '2', '1', sent
    // backwards after the sign.
    char digits[6];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' - rest % 10);
        rest /= 10;
    } while (rest != 0);
    if (value < 0) sink.put(sink, '-');
    while (count > 0) sink.put(sink, digits[--count]);
}

}  // namespace

void format_to(format_sink& sink, const char* format, va_list args) {
    for (const char* p = format; *p != '\0'; ++p) {
        // A lone % at the end is printed, so the ++p below never reaches the terminator and the
        // loop never runs past it.
        if (*p != '%' || p[1] == '\0') {
            sink.put(sink, *p);
            continue;
        }
        ++p;
        switch (*p) {
            case 'd':
                put_decimal(sink, static_cast<int16_t>(va_arg(args, int)));
                break;
            case 'c':
                sink.put(sink, static_cast<char>(va_arg(args, int)));
                break;
            case 's':
                for (const char* s = va_arg(args, const char*); *s != '\0'; ++s) sink.put(sink, *s);
                break;
            case '%':
                sink.put(sink, '%');
                break;
            default:
                sink.put(sink, '%');
                sink.put(sink, *p);
                break;
        }
    }
}
