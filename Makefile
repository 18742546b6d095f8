# The project's entrance: `make run` installs what is missing, configures,
# builds, authors the data folder and plays it headless; `make test` does the
# same set-up and runs every test.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)

# Let ccache share results between checkouts in different folders.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1

.PHONY: deps configure build run test clean asan

deps:
	./scripts/install-deps

$(BUILD_DIR)/build.ninja: | deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_ARGS)

configure: deps $(BUILD_DIR)/build.ninja

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

FRAMES ?= 120

# The build authors the game's data folder $(BUILD_DIR)/Game/Data (the bundle
# is $(BUILD_DIR)/Game); the player runs on it with the authored recording of
# the marker as its camera, writes under $(BUILD_DIR)/PlayerOutput and ends
# with a summary.
run: build
	$(BUILD_DIR)/Player/rarod-player --data $(BUILD_DIR)/Game/Data --camera "$(BUILD_DIR)/TrakRecording/frame%03d.jpg" \
	  --frames $(FRAMES) --output $(BUILD_DIR)/PlayerOutput

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# AddressSanitizer + UBSan configuration; the corrupt-input tests run under it.
asan:
	$(MAKE) test BUILD_DIR=build-asan BUILD_TYPE=Debug CMAKE_ARGS=-DRAROD_SANITIZE=ON

clean:
	rm -rf $(BUILD_DIR)
