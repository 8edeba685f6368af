#include "hardware/formatter.h"

void format_to(void (*put)(char byte), const char* format, va_list args) {
    while (char byte = *format++) {
        if (byte == '%') {
            const char conversion = *format++;
            if (conversion == 's') {
                for (const char* s = va_arg(args, const char*); *s != '\0'; ++s) put(*s);
                continue;
            }
            // %c and %d alike take an int; a digit is the character's offset
            // from '0'.
            byte = static_cast<char>(va_arg(args, int) + (conversion == 'd' ? '0' : 0));
        }
        put(byte);
    }
}
