# The two commands of the README, plus the sanitizer and fuzzing builds.
# Every target sets the machine up first (scripts/bootstrap is quiet when all is there).

JOBS    ?= $(shell nproc)
BUILD   ?= build
CMAKE_GEN = -G Ninja

# ThreadSanitizer of gcc 12 cannot place its shadow memory when the kernel
# randomises mmap with more bits than it expects; run the tests without address
# randomisation wherever the machine allows it (setarch -R is inherited by ctest's
# children), and plainly otherwise.
TSAN_RUN = $(shell setarch $$(uname -m) -R true >/dev/null 2>&1 && echo setarch $$(uname -m) -R)

# Every test, benchmark and fuzzer runs in a network namespace of its own with
# only loopback up, so nothing it starts reaches beyond this machine (the
# program looks up its service and sends SSDP at every start). Configuring,
# building and scripts/bootstrap stay outside: installing needs the registries.
ISOLATED = $(CURDIR)/scripts/isolated

.PHONY: all bootstrap build run test tsan fuzz bench soak clean

all: build

bootstrap:
	@scripts/bootstrap

build: bootstrap
	cmake -S . -B $(BUILD)/release $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD)/release -j $(JOBS)

# The demo: builds the program (and its bundle), the simulated camera and the
# profile tool, then imports from a simulated camera in a throw-away profile
# (scripts/run-demo). For real cameras: scripts/run-main $(BUILD)/release.
run: bootstrap
	cmake -S . -B $(BUILD)/release $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD)/release -j $(JOBS) --target pictavo vuva-camera-sim pictavo-profile
	scripts/run-demo $(BUILD)/release

test: bootstrap
	cmake -S . -B $(BUILD)/asan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DPICTAVO_SANITIZE=address
	cmake --build $(BUILD)/asan -j $(JOBS)
	cd $(BUILD)/asan && $(ISOLATED) ctest --output-on-failure -j $(JOBS) --timeout 600

tsan: bootstrap
	cmake -S . -B $(BUILD)/tsan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DPICTAVO_SANITIZE=thread
	cmake --build $(BUILD)/tsan -j $(JOBS)
	cd $(BUILD)/tsan && $(ISOLATED) $(TSAN_RUN) ctest --output-on-failure -j $(JOBS) -L tsan --timeout 600

# The crash campaign at full size: a hundred SIGKILLs spread over real imports
# of a 52-file card, each followed by a sync to the end (make test runs a
# smaller one under the CTest label "crash").
CRASH_CAMPAIGN = $(BUILD)/asan/tests/crash/CrashRoad/Contents/Linux/ImportCrashCampaignTests
soak: bootstrap
	cmake -S . -B $(BUILD)/asan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DPICTAVO_SANITIZE=address
	cmake --build $(BUILD)/asan -j $(JOBS) --target ImportCrashCampaignTests
	PICTAVO_CRASH_KILLS=100 PICTAVO_CRASH_CARD_FILES=52 $(ISOLATED) $(CRASH_CAMPAIGN) --gtest_filter='ImportCrashCampaign*.*'

fuzz: bootstrap
	$(ISOLATED) scripts/run-fuzzers $(BUILD)/fuzz

bench: build
	$(ISOLATED) scripts/run-benchmarks $(BUILD)/release

clean:
	rm -rf $(BUILD)
