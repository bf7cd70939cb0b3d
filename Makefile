# The commands of the README: `make run`, `make test`, `make install` and `make bench`.
BUILD ?= build
RELEASE ?= build-release
DIR ?= $(BUILD)/host
JOBS ?= $(shell nproc)

PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all dependencies build run test install bench clean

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

# Installs bin/protocol-editor and share/man/man1/protocol-editor.1 under
# PREFIX, inside DESTDIR when it is given (for packaging).
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# A Release build of its own, measured against empty programs (bench/bench.sh).
$(RELEASE)/build.ninja: | dependencies
	cmake -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release -DEDITOR_TESTS=OFF

bench: dependencies $(RELEASE)/build.ninja
	cmake --build $(RELEASE)
	bench/bench.sh $(RELEASE)

clean:
	rm -rf $(BUILD) $(RELEASE)
