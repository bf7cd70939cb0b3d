# The commands of the README: `make run`, `make test` and `make bench`.
BUILD ?= build
RELEASE ?= build-release
DIR ?= $(BUILD)/host
JOBS ?= $(shell nproc)

.PHONY: all build run test bench clean

all: build

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja

build: $(BUILD)/build.ninja
	cmake --build $(BUILD)

# Starts the editor in a scratch host folder (or in DIR=path).
run: build
	mkdir -p "$(DIR)"
	cd "$(DIR)" && exec "$(abspath $(BUILD))/protocol-editor"

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# A Release build of its own, measured against empty programs (bench/bench.sh).
$(RELEASE)/build.ninja:
	cmake -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release -DEDITOR_TESTS=OFF

bench: $(RELEASE)/build.ninja
	cmake --build $(RELEASE)
	bench/bench.sh $(RELEASE)

clean:
	rm -rf $(BUILD) $(RELEASE)
