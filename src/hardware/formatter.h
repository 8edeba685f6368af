// The one formatter behind print_formatted, in both builds. Its
// conversions are the few the program's texts use: %s, %c, and %d for a
// number of one digit (0 to 9: the player numbers); a % is always
// followed by one of them. Output goes byte by byte to put, so nothing
// needs a heap.
#pragma once

#include <stdarg.h>

void format_to(void (*put)(char byte), const char* format, va_list args);
