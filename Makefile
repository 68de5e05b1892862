# Thin wrapper over CMake: installs what is missing (Debian packages, by name), configures build/,
# builds, and runs the programs or the tests. `make run` installs and builds only what running needs;
# `make test` adds the test packages and builds and runs everything.

SHELL := /bin/bash
BUILD ?= build
JOBS ?= $(shell nproc)
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

# The Debian packages that building and running the two programs need (xdotool places the two
# windows of `make run`).
PACKAGES := cmake make g++ pkg-config qt6-base-dev libgl-dev libsecret-1-dev libssl-dev openssl ngircd \
            xdotool libxcb1-dev

# What the tests, the benchmarks and the fuzz targets add.
TEST_PACKAGES := googletest libgtest-dev gnome-keyring dbus dbus-x11 xvfb xauth imagemagick x11-utils \
                 clang libclang-rt-14-dev procps desktop-file-utils xclip openbox

CONFIGURE := cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all deps test-deps programs build run test test-sanitized bench fuzz clean

all: programs

# Installs those of the named packages that are missing.
define install_missing
	@missing=$$(for p in $(1); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  $(SUDO) apt-get update && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y --no-install-recommends $$missing; \
	fi
endef

deps:
	$(call install_missing,$(PACKAGES))

test-deps:
	$(call install_missing,$(PACKAGES) $(TEST_PACKAGES))

# The two programs only. A new build folder is configured without the tests (no GoogleTest needed);
# one that has them keeps them.
programs: deps
	@[ -f $(BUILD)/CMakeCache.txt ] || $(CONFIGURE) -DKAVOT_TESTS=OFF
	cmake --build $(BUILD) -j $(JOBS) --target kavot32 kavot16

# Everything: the programs, the test suites and the benchmarks.
build: test-deps
	@grep -qx 'KAVOT_TESTS:BOOL=ON' $(BUILD)/CMakeCache.txt 2>/dev/null || $(CONFIGURE) -DKAVOT_TESTS=ON
	cmake --build $(BUILD) -j $(JOBS)

run: programs
	bash server/run-local.sh $(BUILD)

# Every test: the suites, the real-display and install tests; the same suites built with
# AddressSanitizer and UndefinedBehaviorSanitizer; each fuzz target for about 30 seconds.
test: build
	bash tests/run-all.sh $(BUILD)
	$(MAKE) --no-print-directory test-sanitized
	bash fuzz/run.sh 30

test-sanitized: test-deps
	@[ -f build-asan/CMakeCache.txt ] || cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DKAVOT_SANITIZE=ON
	cmake --build build-asan -j $(JOBS)
	KAVOT_SANITIZED=1 bash tests/run-all.sh build-asan

bench: build
	bash bench/run.sh $(BUILD)

FUZZ_SECONDS ?= 60
fuzz: test-deps
	bash fuzz/run.sh $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) build-asan build-fuzz
