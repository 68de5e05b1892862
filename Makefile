# Thin wrapper over CMake: installs what is missing (Debian packages, by name), configures build/,
# builds, and runs the programs or the tests.

SHELL := /bin/bash
BUILD ?= build
JOBS ?= $(shell nproc)
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

# Every Debian package the build, the tests and `make run` need.
PACKAGES := cmake make g++ pkg-config qt6-base-dev libgl-dev libsecret-1-dev googletest libgtest-dev \
            ngircd gnome-keyring dbus dbus-x11 xvfb xauth xdotool imagemagick x11-utils \
            clang libclang-rt-14-dev procps libxcb1-dev

.PHONY: all deps build run test test-sanitized bench fuzz clean

all: build

deps:
	@missing=$$(for p in $(PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  $(SUDO) apt-get update && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y --no-install-recommends $$missing; \
	fi

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: build
	bash server/run-local.sh $(BUILD)

# Every test: the suites, the real-display and install tests; the same suites built with
# AddressSanitizer and UndefinedBehaviorSanitizer; each fuzz target for about 30 seconds.
test: build
	bash tests/run-all.sh $(BUILD)
	$(MAKE) --no-print-directory test-sanitized
	bash fuzz/run.sh 30

test-sanitized: deps
	@[ -f build-asan/CMakeCache.txt ] || cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DKAVOT_SANITIZE=ON
	cmake --build build-asan -j $(JOBS)
	KAVOT_SANITIZED=1 bash tests/run-all.sh build-asan

bench: build
	bash bench/run.sh $(BUILD)

FUZZ_SECONDS ?= 60
fuzz: deps
	bash fuzz/run.sh $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) build-asan build-fuzz
