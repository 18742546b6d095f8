# The project's entrance: `make run` installs what is missing, configures,
# builds, authors the data folder and plays it headless; `make test` does the
# same set-up and runs every test.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)

# Let ccache share results between checkouts in different folders.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1

.PHONY: deps configure build run test clean asan asan-quick contact-sheets

deps:
	./scripts/install-deps

$(BUILD_DIR)/build.ninja: | deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_ARGS)

configure: deps $(BUILD_DIR)/build.ninja

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

FRAMES ?= 3300

# The build authors the game's data folder $(BUILD_DIR)/Game/Data (the bundle
# is $(BUILD_DIR)/Game). The player plays the sample game's touches on it as
# a retina 3.5-inch phone, on the pinned clock with the scripts' draws seeded, so
# every run is the same; the authored camera recording is the camera and the
# tracker follows the marker in it. It writes every 30th frame and the rest
# under $(BUILD_DIR)/PlayerOutput, which starts empty (stored preferences
# would make it a second run), and ends with a summary.
run: build
	rm -rf $(BUILD_DIR)/PlayerOutput
	RAROD_DEVICE_MODEL=iPhone3,1 RAROD_RANDOM_SEED=7 $(BUILD_DIR)/Player/rarod-player --data $(BUILD_DIR)/Game/Data \
	  --input $(BUILD_DIR)/SampleCameraGame.txt --camera '$(BUILD_DIR)/SampleRecording/frame%04d.jpg' \
	  --size 640x960 --clock pinned --frames $(FRAMES) --frame-every 30 --output $(BUILD_DIR)/PlayerOutput

# The screen walk on all five device classes in all eleven languages, with a
# contact sheet of every screen per class and language written to
# $(BUILD_DIR)/ContactSheets.
contact-sheets: build
	rm -rf $(BUILD_DIR)/ContactSheets
	cd $(BUILD_DIR) && RAROD_WALK_SHEETS=$(abspath $(BUILD_DIR))/ContactSheets ctest --output-on-failure --timeout 3600 -j 5 -L layout

# Everything but the benchmarks, which no test runs. The tests' working
# folders (test-tmp/, the frames they read among them) start empty.
test: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target tests
	rm -rf $(BUILD_DIR)/test-tmp
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# AddressSanitizer + UBSan configuration in build-asan/: every test under it.
ASAN_SETTINGS = BUILD_DIR=build-asan BUILD_TYPE=Debug CMAKE_ARGS=-DRAROD_SANITIZE=ON
asan:
	$(MAKE) test $(ASAN_SETTINGS)

# The same configuration on what matters most (the tests labelled "quick":
# the fuzz replays, the loading, serialization, image, mesh, audio and player
# start-up tests), building only what those tests run.
asan-quick:
	$(MAKE) configure $(ASAN_SETTINGS)
	cmake --build build-asan -j $(JOBS) --target quick-tests
	cd build-asan && ctest --output-on-failure -j $(JOBS) -L quick

clean:
	rm -rf $(BUILD_DIR)
