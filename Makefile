# ballsetup: `make run` builds and starts the utility, `make test` builds and
# runs every test. Build trees live under build/.
JOBS ?= $(shell nproc)
HOST := build/host
SANITIZE := build/sanitize
BENCH := build/bench

.PHONY: all run test bench dos format clean

all: build/ballsetup

build/ballsetup: FORCE
	@scripts/install-deps host
	@cmake -S . -B $(HOST) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBALLSETUP_TESTS=OFF >/dev/null
	@cmake --build $(HOST) -j $(JOBS)
	@cp $(HOST)/ballsetup build/ballsetup

run: build/ballsetup
	./build/ballsetup

# Every test, built with AddressSanitizer and UndefinedBehaviorSanitizer.
test:
	@scripts/install-deps host test
	@cmake -S . -B $(SANITIZE) -DCMAKE_BUILD_TYPE=Debug -DBALLSETUP_SANITIZE=ON >/dev/null
	@cmake --build $(SANITIZE) -j $(JOBS)
	@cd $(SANITIZE) && ctest --output-on-failure -j $(JOBS)

bench:
	@scripts/install-deps host bench
	@cmake -S . -B $(BENCH) -DCMAKE_BUILD_TYPE=Release -DBALLSETUP_TESTS=OFF -DBALLSETUP_BENCH=ON >/dev/null
	@cmake --build $(BENCH) -j $(JOBS)
	@bench/run $(BENCH)

format:
	@clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build

FORCE:
