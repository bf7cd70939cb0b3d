# The two commands of the README: `make run` and `make test`.
BUILD ?= build
DIR ?= $(BUILD)/host
JOBS ?= $(shell nproc)

.PHONY: all dependencies build run test clean

all: build

dependencies:
	@tools/install-dependencies

$(BUILD)/build.ninja: | dependencies
	cmake -S . -B $(BUILD) -G Ninja

build: dependencies $(BUILD)/build.ninja
	cmake --build $(BUILD)

# Starts the editor in a scratch host folder (or in DIR=path).
run: build
	mkdir -p "$(DIR)"
	cd "$(DIR)" && exec "$(abspath $(BUILD))/protocol-editor"

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)
