/* Presses keys by X keycode through XTEST, as a keyboard would: the events
 * go to the focus window and the terminal turns them into characters by the
 * server's layout, which is what the layouts check needs. xdotool and xte
 * take keysym names and pick the keycode themselves from the current map,
 * so they cannot press "the key at the US Z position" under every layout.
 *
 *   xtest_keys CHORD...    CHORD is a keycode (52) or keycodes joined by +
 *                          (50+10: Shift held over the 1 key); the keys of a
 *                          chord go down in order and up in reverse order
 *
 * Build: cc -o xtest_keys xtest_keys.c -lXtst -lX11
 */
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define MAX_CHORD 8

static int parse_chord(const char* text, unsigned codes[MAX_CHORD]) {
    int n = 0;
    const char* p = text;
    for (;;) {
        char* end;
        unsigned long code = strtoul(p, &end, 10);
        /* Keycodes below 8 do not exist in X; above 255 they cannot be sent. */
        if (end == p || code < 8 || code > 255 || n == MAX_CHORD) return -1;
        codes[n++] = (unsigned)code;
        if (*end == '\0') return n;
        if (*end != '+') return -1;
        p = end + 1;
    }
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s CHORD...   (CHORD: 52 or 50+10)\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "%s: cannot open the display\n", argv[0]);
        return 1;
    }
    int event, error, major, minor;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
        fprintf(stderr, "%s: the X server has no XTEST\n", argv[0]);
        return 1;
    }
    for (int i = 1; i < argc; ++i) {
        unsigned codes[MAX_CHORD];
        int n = parse_chord(argv[i], codes);
        if (n < 0) {
            fprintf(stderr, "%s: not a chord of keycodes: %s\n", argv[0], argv[i]);
            return 2;
        }
        for (int k = 0; k < n; ++k) XTestFakeKeyEvent(display, codes[k], True, CurrentTime);
        for (int k = n - 1; k >= 0; --k) XTestFakeKeyEvent(display, codes[k], False, CurrentTime);
        /* One round trip per chord: the server has taken its events, in
         * order, before the next chord's are sent. */
        XSync(display, False);
    }
    XCloseDisplay(display);
    return 0;
}
