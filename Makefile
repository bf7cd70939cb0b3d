# The commands of the README: `make run`, `make test` and `make install`.
BUILD ?= build
DIR ?= $(BUILD)/host
JOBS ?= $(shell nproc)

PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all dependencies build run test install clean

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

clean:
	rm -rf $(BUILD)
