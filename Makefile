# ballsetup: `make run` builds and starts the utility, `make test` builds and
# runs every test. Build trees live under build/.
JOBS ?= $(shell nproc)
HOST := build/host
SANITIZE := build/sanitize
BENCH := build/bench

.PHONY: all run test bench dos dos-test-programs format clean

all: build/ballsetup

# Quiet: the build's chatter shows only when something goes wrong.
build/ballsetup: FORCE
	@scripts/install-deps host
	@cmake -S . -B $(HOST) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBALLSETUP_TESTS=OFF >/dev/null
	@cmake --build $(HOST) -j $(JOBS) > $(HOST)/build.log 2>&1 || { cat $(HOST)/build.log; exit 1; }
	@cp $(HOST)/ballsetup build/ballsetup

run: build/ballsetup
	@./build/ballsetup

# Every test, built with AddressSanitizer and UndefinedBehaviorSanitizer:
# the model and terminal tests, and SETUP.COM in DOSBox.
test:
	@scripts/install-deps host test dos dos-test
	@$(MAKE) --no-print-directory dos dos-test-programs
	@cmake -S . -B $(SANITIZE) -DCMAKE_BUILD_TYPE=Debug -DBALLSETUP_SANITIZE=ON \
		-DBALLSETUP_DOS_DIR=$(abspath $(DOS)) >/dev/null
	@cmake --build $(SANITIZE) -j $(JOBS)
	@cd $(SANITIZE) && ctest --output-on-failure -j $(JOBS)

bench: build/ballsetup
	@scripts/install-deps host test bench dos dos-test
	@$(MAKE) --no-print-directory dos dos-test-programs
	@cmake -S . -B $(BENCH) -DCMAKE_BUILD_TYPE=Release -DBALLSETUP_BENCH=ON -DBALLSETUP_TESTS=ON >/dev/null
	@cmake --build $(BENCH) -j $(JOBS) --target terminal_output_bench curses_dialog startup_bench input_bench dosbox_runner freedos_runner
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
DOS_CXXFLAGS := -m16 -march=i386 -Oz -flto -mregparm=3 -fomit-frame-pointer \
	-mpreferred-stack-boundary=2 -malign-data=abi -std=c++20 -ffreestanding -fno-exceptions \
	-fno-rtti -fno-pic -fno-asynchronous-unwind-tables -fno-threadsafe-statics \
	-fno-stack-protector -fno-builtin -nostdlib -Wall -Wextra -Werror -Isrc
DOS_SOURCES := src/setup/config.cpp src/setup/config_file.cpp src/setup/dialog.cpp \
	src/remap/key_labels.cpp src/remap/remap_screen.cpp \
	src/hardware/capture.cpp src/hardware/console.cpp src/hardware/cursor.cpp \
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
# is a host program.
PACKER_SOURCES := src/platform/dos/packer/com_packer.cpp src/platform/dos/packer/pack_com.cpp
$(DOS)/pack_com: $(PACKER_SOURCES) src/platform/dos/packer/com_packer.h
	@mkdir -p $(dir $@)
	@g++ -std=c++20 -O2 -Wall -Wextra -Werror -Isrc -o $@ $(PACKER_SOURCES)

$(DOS)/SETUP.packed: $(DOS)/SETUP.unpacked.com $(DOS)/pack_com
	@$(DOS)/pack_com $< $@

$(DOS)/obj/platform/dos/unpack.o: src/platform/dos/unpack.S $(DOS)/SETUP.packed
	@mkdir -p $(dir $@)
	@gcc -m16 -Wa,-I,$(DOS) -c $< -o $@

$(DOS)/SETUP.COM: $(DOS)/obj/platform/dos/unpack.o src/platform/dos/unpack.ld $(DOS)/SETUP.unpacked.com
	@ld -m elf_i386 -nostdlib -T src/platform/dos/unpack.ld \
		--defsym=__unpacked_end=$$((0x100 + $$(stat -c %s $(DOS)/SETUP.unpacked.com))) \
		--defsym=__program_floor=0x$$(nm $(DOS)/SETUP.elf | awk '$$3 == "__stack_floor" { print $$1 }') \
		-o $@ $<
	@echo "built $@ ($$(stat -c %s $@) bytes; unpacked $$(stat -c %s $(DOS)/SETUP.unpacked.com))"

$(DOS)/obj/%.o: src/%.cpp $(wildcard src/*/*.h src/platform/*.h src/platform/dos/*.h) Makefile
	@mkdir -p $(dir $@)
	@g++ $(DOS_CXXFLAGS) -c $< -o $@

$(DOS)/obj/%.o: src/%.S
	@mkdir -p $(dir $@)
	@gcc -m16 -c $< -o $@

# Helpers of the DOSBox tests, built with the same toolchain.
DOS_TEST_PROGRAMS := $(DOS)/HOLD.COM $(DOS)/WAITKEYS.COM $(DOS)/CP437.COM $(DOS)/STATE.COM \
	$(DOS)/TIGHT.COM

dos-test-programs: $(DOS_TEST_PROGRAMS)

$(DOS)/%.COM: $(DOS)/obj/tests/%.o src/platform/dos/dos.ld
	@ld -m elf_i386 -nostdlib -T src/platform/dos/dos.ld -o $@ $<

# DOS names are upper case; the sources are not.
.SECONDEXPANSION:
$(DOS)/obj/tests/%.o: tests/dos/$$(shell echo $$* | tr A-Z a-z).S
	@mkdir -p $(dir $@)
	@gcc -m16 -c $< -o $@
