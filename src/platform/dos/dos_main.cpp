// SETUP.COM's main: the start-up code calls it and exits with its status.
#include "setup/dialog.h"

extern "C" int dos_main() {
    return run_setup();
}
