# ballsetup: `make run` builds and starts the utility, `make test` builds and
# runs every test, `make install` puts ballsetup and its man page under
# PREFIX, `make dist` zips SETUP.COM for DOS users. Build trees live under
# build/.
JOBS ?= $(shell nproc)
HOST := build/host
SANITIZE := build/sanitize
BENCH := build/bench
# The project's one version number (CMake reads the same file).
VERSION := $(shell cat VERSION)

.PHONY: all run test bench dos dos-test-programs dosbox-x-modules dist install uninstall format clean

all: build/ballsetup

# Quiet: the build's chatter shows only when something goes wrong.
build/ballsetup: FORCE
	@scripts/install-deps host
	@cmake -S . -B $(HOST) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBALLSETUP_TESTS=OFF >/dev/null
	@cmake --build $(HOST) -j $(JOBS) > $(HOST)/build.log 2>&1 || { cat $(HOST)/build.log; exit 1; }
	@cp $(HOST)/ballsetup build/ballsetup
	@cp $(HOST)/ballsetup.1 build/ballsetup.1

build/ballsetup.1: build/ballsetup ;

# make install [PREFIX=/usr/local] [DESTDIR=staging root]. What it copies
# can be pointed elsewhere (the tests install their own build).
PREFIX ?= /usr/local
PROGRAM := build/ballsetup
MANPAGE := build/ballsetup.1
BINDIR = $(DESTDIR)$(PREFIX)/bin
MAN1DIR = $(DESTDIR)$(PREFIX)/share/man/man1

install: $(PROGRAM) $(MANPAGE)
	install -d "$(BINDIR)" "$(MAN1DIR)"
	install -m 755 $(PROGRAM) "$(BINDIR)/ballsetup"
	install -m 644 $(MANPAGE) "$(MAN1DIR)/ballsetup.1"

uninstall:
	rm -f "$(BINDIR)/ballsetup" "$(MAN1DIR)/ballsetup.1"

run: build/ballsetup
	@./build/ballsetup

# Every test, built with AddressSanitizer and UndefinedBehaviorSanitizer:
# the model and terminal tests, and SETUP.COM in DOSBox, FreeDOS under QEMU
# and DOSBox-X.
test:
	@scripts/install-deps host test dos dos-test dosbox-x
	@$(MAKE) --no-print-directory dos dos-test-programs dosbox-x-modules
	@cmake -S . -B $(SANITIZE) -DCMAKE_BUILD_TYPE=Debug -DBALLSETUP_SANITIZE=ON \
		-DBALLSETUP_DOS_DIR=$(abspath $(DOS)) \
		-DBALLSETUP_DOSBOX_X_MODULES=$(abspath $(DOSBOX_X))/node_modules >/dev/null
	@cmake --build $(SANITIZE) -j $(JOBS)
	@cd $(SANITIZE) && ctest --output-on-failure -j $(JOBS)

bench: build/ballsetup
	@scripts/install-deps host test bench dos dos-test dosbox-x
	@$(MAKE) --no-print-directory dos dos-test-programs dosbox-x-modules
	@cmake -S . -B $(BENCH) -DCMAKE_BUILD_TYPE=Release -DBALLSETUP_BENCH=ON -DBALLSETUP_TESTS=ON \
		-DBALLSETUP_DOSBOX_X_MODULES=$(abspath $(DOSBOX_X))/node_modules >/dev/null
	@cmake --build $(BENCH) -j $(JOBS) --target terminal_output_bench curses_dialog startup_bench input_bench dosbox_runner freedos_runner dosbox_x_runner
	@bench/run $(BENCH)

format:
	@clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build

FORCE:

# --- SETUP.COM: the same utility sources, freestanding, for real mode -------
DOS := build/dos
# One optimisation unit (-flto) lets the port I/O and the small platform
# calls inline into their callers, the keyboard interrupt handler above all;
# register arguments and no frame pointer keep the 32-bit-prefixed code short.
# No peephole2: its main gain here, a constant loaded by push and pop
# instead of a mov with the zero bytes of its 32-bit immediate, costs the
# packer more than it saves, since those zeros repeat everywhere.
DOS_CXXFLAGS := -m16 -march=i386 -Oz -flto -mregparm=3 -fomit-frame-pointer -fno-peephole2 \
	-mpreferred-stack-boundary=2 -malign-data=abi -std=c++20 -ffreestanding -fno-exceptions \
	-fno-rtti -fno-pic -fno-asynchronous-unwind-tables -fno-threadsafe-statics \
	-fno-stack-protector -fno-builtin -nostdlib -Wall -Wextra -Werror -Isrc
DOS_SOURCES := src/setup/config.cpp src/setup/config_file.cpp src/setup/dialog.cpp \
	src/remap/key_labels.cpp src/remap/remap_screen.cpp \
	src/hardware/capture.cpp src/hardware/console.cpp src/hardware/cursor.cpp \
	src/hardware/video_mode.cpp \
	src/hardware/formatter.cpp src/platform/dos/platform_dos.cpp src/platform/dos/dos_files.cpp \
	src/platform/dos/dos_main.cpp
DOS_ASSEMBLY := src/platform/dos/start.S src/platform/dos/interrupt_entry.S
DOS_OBJECTS := $(patsubst src/%.cpp,$(DOS)/obj/%.o,$(DOS_SOURCES)) \
	$(patsubst src/%.S,$(DOS)/obj/%.o,$(DOS_ASSEMBLY))

dos: $(DOS)/SETUP.COM

# Linked as ELF first, so that the symbols stay for bench/handler_path.py,
# then copied out as the flat image the unpacker restores at start.
$(DOS)/SETUP.elf: $(DOS_OBJECTS) src/platform/dos/dos.ld
	@g++ $(DOS_CXXFLAGS) -static -no-pie -Wl,-m,elf_i386 -Wl,--oformat,elf32-i386 \
		-Wl,-T,src/platform/dos/dos.ld -Wl,--no-warn-rwx-segments -Wl,--build-id=none -o $@ $(DOS_OBJECTS)

# The keyboard interrupt runs on the interrupted stack: the build fails if
# its path addresses memory through ESP (see bench/handler_path.py).
$(DOS)/SETUP.unpacked.com: $(DOS)/SETUP.elf
	@objcopy -O binary $< $@
	@python3 bench/handler_path.py $@ $< >/dev/null || \
		{ python3 bench/handler_path.py $@ $<; rm -f $@; exit 1; }

# The shipped SETUP.COM is that image packed behind a small unpacker
# (src/platform/dos/unpack.S): the constant texts repeat a lot. The packer
# is a host program; it refuses an image that would not fit in the segment
# with the unpacker. The unpacker object carries no stream: the link puts
# one behind it (src/platform/dos/link_setup_com.sh).
PACKER_SOURCES := src/platform/dos/packer/com_packer.cpp src/platform/dos/packer/pack_com.cpp
$(DOS)/pack_com: $(PACKER_SOURCES) src/platform/dos/packer/com_packer.h
	@mkdir -p $(dir $@)
	@g++ -std=c++20 -O2 -Wall -Wextra -Werror -Isrc -o $@ $(PACKER_SOURCES)

PROGRAM_FLOOR = 0x$$(nm $(DOS)/SETUP.elf | awk '$$3 == "__stack_floor" { print $$1 }')
UNPACKER := $(DOS)/obj/platform/dos/unpack.o

$(DOS)/SETUP.packed: $(DOS)/SETUP.unpacked.com $(DOS)/pack_com $(UNPACKER)
	@$(DOS)/pack_com $< $@ $$(size -A $(UNPACKER) | awk '$$1 == ".text.start" { print $$2 }') \
		$(PROGRAM_FLOOR)

$(DOS)/SETUP.COM: $(UNPACKER) $(DOS)/SETUP.packed src/platform/dos/unpack.ld \
		src/platform/dos/link_setup_com.sh
	@src/platform/dos/link_setup_com.sh $(UNPACKER) $(DOS)/SETUP.packed \
		$$(stat -c %s $(DOS)/SETUP.unpacked.com) $(PROGRAM_FLOOR) $@
	@echo "built $@ ($$(stat -c %s $@) bytes; unpacked $$(stat -c %s $(DOS)/SETUP.unpacked.com))"

$(DOS)/obj/%.o: src/%.cpp $(wildcard src/*/*.h src/platform/*.h src/platform/dos/*.h) Makefile
	@mkdir -p $(dir $@)
	@g++ $(DOS_CXXFLAGS) -c $< -o $@

$(DOS)/obj/%.o: src/%.S
	@mkdir -p $(dir $@)
	@gcc -m16 -c $< -o $@

# The release for DOS users: SETUP.COM with SETUP.TXT, as a DOS text file
# (CRLF), in a zip that DOS unzippers read.
DIST := build/dist
DIST_ZIP := $(DIST)/ballsetup-$(VERSION)-dos.zip

dist: $(DIST_ZIP)

$(DIST_ZIP): $(DOS)/SETUP.COM doc/SETUP.TXT.in VERSION
	@scripts/install-deps dist
	@rm -rf $(DIST)/files $@ && mkdir -p $(DIST)/files
	@cp $(DOS)/SETUP.COM $(DIST)/files/SETUP.COM
	@sed -e 's/@VERSION@/$(VERSION)/g' -e 's/$$/\r/' doc/SETUP.TXT.in > $(DIST)/files/SETUP.TXT
	@zip -q -X -D -j $@ $(DIST)/files/SETUP.COM $(DIST)/files/SETUP.TXT
	@rm -rf $(DIST)/files
	@echo "built $@"

# Helpers of the DOSBox tests, built with the same toolchain.
DOS_TEST_PROGRAMS := $(DOS)/HOLD.COM $(DOS)/WAITKEYS.COM $(DOS)/CP437.COM $(DOS)/STATE.COM \
	$(DOS)/TIGHT.COM $(DOS)/SETMODE.COM

dos-test-programs: $(DOS_TEST_PROGRAMS)

$(DOS)/%.COM: $(DOS)/obj/tests/%.o src/platform/dos/dos.ld
	@ld -m elf_i386 -nostdlib -T src/platform/dos/dos.ld -o $@ $<

# DOS names are upper case; the sources are not.
.SECONDEXPANSION:
$(DOS)/obj/tests/%.o: tests/dos/$$(shell echo $$* | tr A-Z a-z).S
	@mkdir -p $(dir $@)
	@gcc -m16 -c $< -o $@

# DOSBox-X for the tests: the npm package "emulators" at the version the
# lock file pins, installed into the build tree without running any of its
# scripts. tests/dos/dosbox_x/driver.js runs it under Node.
DOSBOX_X := build/dosbox-x

dosbox-x-modules: $(DOSBOX_X)/node_modules/.package-lock.json

$(DOSBOX_X)/node_modules/.package-lock.json: tests/dos/dosbox_x/package.json tests/dos/dosbox_x/package-lock.json
	@mkdir -p $(DOSBOX_X)
	@cp tests/dos/dosbox_x/package.json tests/dos/dosbox_x/package-lock.json $(DOSBOX_X)/
	@cd $(DOSBOX_X) && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error >/dev/null
