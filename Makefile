# ballsetup: a thin wrapper over CMake, which owns the build.
#   make / make run   build the program (and start it)
#   make test         build everything with the project's checks and pass
#                     every test
#   make install      install the program built by make (PREFIX, DESTDIR)
#   make deb          build/ballsetup_VERSION_ARCH.deb
#   make dos          build/host/dos/SETUP.COM
#   make dist         build/host/dist/BALLnnn.ZIP, the release for DOS users
#   make bench        figures: output bytes, start-up, input, SETUP.COM, suites
# Build trees live under build/. Only a build tree that is not configured
# yet asks scripts/install-deps for packages: a make with nothing to do
# touches no package manager.
JOBS ?= $(shell nproc)
MAKEFLAGS += --no-print-directory
HOST := build/host
SANITIZE := build/sanitize
BENCH := build/bench
DEB := build/deb
DEB_OUT := build
PREFIX ?= /usr/local

.PHONY: all run test bench dos dist deb install uninstall format clean

all: $(HOST)/CMakeCache.txt
	@cmake --build $(HOST) -j $(JOBS)
	@ln -sfn host/ballsetup build/ballsetup

$(HOST)/CMakeCache.txt:
	@scripts/install-deps host
	cmake -S . -B $(HOST) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBALLSETUP_TESTS=OFF

run: all
	@./$(HOST)/ballsetup

dos: $(HOST)/CMakeCache.txt
	@scripts/install-deps dos
	@cmake --build $(HOST) -j $(JOBS) --target dos
	@echo "SETUP.COM: $(HOST)/dos/SETUP.COM"

dist: $(HOST)/CMakeCache.txt
	@scripts/install-deps dos dist
	@cmake --build $(HOST) -j $(JOBS) --target dist

# Installs what make built, as it is: never builds (a root install after a
# user's build must not rebuild as root) and never installs packages.
# Needs root only where PREFIX is not the user's to write; CMake's refusal
# there names no way out, so one follows it.
install:
	@test -x $(HOST)/ballsetup || { echo "Nothing built yet: run make first." >&2; exit 1; }
	@errors=$$(mktemp) && trap 'rm -f "$$errors"' EXIT; status=0; \
	DESTDIR="$(DESTDIR)" cmake --install $(HOST) --strip --prefix "$(PREFIX)" 2>"$$errors" || status=$$?; \
	cat "$$errors" >&2; \
	if [ $$status != 0 ] && tr -s ' \n' '  ' <"$$errors" | grep -qE 'Permission denied|administrative privileges'; then \
		echo "$(DESTDIR)$(PREFIX) is not yours to write: run sudo make install," \
			"or make install PREFIX=$$HOME/.local" >&2; \
	fi; \
	exit $$status

# Removes what the last make install from this build put in place (give
# it the same DESTDIR), and says so where none of it is there any more.
uninstall:
	@test -f $(HOST)/install_manifest.txt || { echo "Nothing installed from this build." >&2; exit 1; }
	@found=0 status=0; \
	while read -r f || [ -n "$$f" ]; do \
		[ -e "$(DESTDIR)$$f" ] || [ -L "$(DESTDIR)$$f" ] || continue; \
		found=1; rm -fv "$(DESTDIR)$$f" || status=1; \
	done < $(HOST)/install_manifest.txt; \
	[ $$found = 1 ] || echo "Nothing installed from this build."; \
	[ $$status = 0 ] || [ "$$(id -u)" = 0 ] || echo "Run it as root: sudo make uninstall" >&2; \
	exit $$status

# A Debian package from a Release tree of its own, with Debian's build
# flags (hardening, immediate binding included) and its shared C++ runtime.
# Its bytes depend on the sources alone, wherever the tree and the build
# are: the source tree's and the build tree's paths are mapped to fixed
# names in the compiled code (the build tree's map comes last so that it
# wins inside the source tree; ccache hands the compiler the sources by
# their path from the build tree, hence the map of that too), and the
# archive and its files carry the changelog's date unless SOURCE_DATE_EPOCH
# names another. CPack makes the package's folders under the umask (CMake's
# default folder modes do not undo it), so the one dpkg-buildpackage sets
# is set for it.
DEB_FLAGS = DEB_BUILD_MAINT_OPTIONS=hardening=+bindnow dpkg-buildflags --get
DEB_MAPS = -ffile-prefix-map=$(CURDIR)=. -ffile-prefix-map=$(shell realpath -m --relative-to=$(DEB) $(CURDIR))=. \
	-ffile-prefix-map=$(abspath $(DEB))=build
DEB_EPOCH = $${SOURCE_DATE_EPOCH:-$$(dpkg-parsechangelog -l $(CURDIR)/packaging/debian/changelog -S Timestamp)}
deb:
	@scripts/install-deps host deb
	@test -f $(DEB)/CMakeCache.txt || cmake -S . -B $(DEB) -DCMAKE_BUILD_TYPE=Release \
		-DBALLSETUP_TESTS=OFF -DBALLSETUP_DEBIAN=ON -DCMAKE_INSTALL_PREFIX=/usr \
		-DCMAKE_CXX_FLAGS="$$($(DEB_FLAGS) CXXFLAGS) $$($(DEB_FLAGS) CPPFLAGS) $(DEB_MAPS)" \
		-DCMAKE_EXE_LINKER_FLAGS="$$($(DEB_FLAGS) LDFLAGS)"
	@SOURCE_DATE_EPOCH=$(DEB_EPOCH) cmake --build $(DEB) -j $(JOBS)
	@cd $(DEB) && umask 022 && SOURCE_DATE_EPOCH=$(DEB_EPOCH) cpack -G DEB >/dev/null
	@cp $(DEB)/ballsetup_*.deb $(DEB_OUT)/
	@echo "built $$(ls $(DEB_OUT)/ballsetup_*.deb)"

# Every test, built with AddressSanitizer and UndefinedBehaviorSanitizer
# and warnings as errors: the model and terminal tests, the release files,
# and SETUP.COM in DOSBox, FreeDOS under QEMU and DOSBox-X. CTest counts in
# half cores (tests/CMakeLists.txt: PROCESSORS), hence twice the jobs.
test:
	@scripts/install-deps host test dos dist deb dos-test dosbox-x
	@test -f $(SANITIZE)/CMakeCache.txt || cmake -S . -B $(SANITIZE) -DCMAKE_BUILD_TYPE=Debug \
		-DBALLSETUP_SANITIZE=ON -DBALLSETUP_WERROR=ON
	@cmake --build $(SANITIZE) -j $(JOBS)
	@cd $(SANITIZE) && ctest --output-on-failure -j $$(( 2 * $(JOBS) ))

bench: all
	@scripts/install-deps host test bench dos dos-test dosbox-x
	@test -f $(BENCH)/CMakeCache.txt || cmake -S . -B $(BENCH) -DCMAKE_BUILD_TYPE=Release \
		-DBALLSETUP_BENCH=ON -DBALLSETUP_TESTS=ON
	@cmake --build $(BENCH) -j $(JOBS) --target ballsetup dos dos_test_programs dosbox_x_modules \
		terminal_output_bench curses_dialog startup_bench input_bench dosbox_runner \
		freedos_runner dosbox_x_runner
	@bench/run $(BENCH)

format:
	@clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build
