// The one formatter behind print_formatted, in both builds. It knows %d
// (signed 16-bit), %c, %s and %%; any other byte after % is printed as it
// stands. Output goes byte by byte to a sink, so nothing needs a heap.
#pragma once

#include <stdarg.h>
#include <stdint.h>

struct format_sink {
    void (*put)(format_sink& sink, char byte);
};

void format_to(format_sink& sink, const char* format, va_list args);
