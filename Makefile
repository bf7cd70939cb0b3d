# The commands of the README: `make run`, `make test`, `make install` and `make bench`.
BUILD ?= build
RELEASE ?= build-release
DIR ?= $(BUILD)/host
JOBS ?= $(shell nproc)
# The same tests once more, under AddressSanitizer and UndefinedBehaviorSanitizer
# (clang), with the fuzz targets beside them.
SANITIZED_BUILD ?= build-asan
FUZZ_SECONDS ?= 60
FUZZ_TARGETS = number_text answers protocol_load import_text

PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all dependencies build sanitized-build run test fuzz install bench clean

all: build

dependencies:
	@tools/install-dependencies

$(BUILD)/build.ninja: | dependencies
	cmake -S . -B $(BUILD) -G Ninja

build: dependencies $(BUILD)/build.ninja
	cmake --build $(BUILD)

$(SANITIZED_BUILD)/build.ninja: | dependencies
	CXX=clang++ cmake -S . -B $(SANITIZED_BUILD) -G Ninja -DEDITOR_SANITIZE=ON -DEDITOR_FUZZ=ON

sanitized-build: dependencies $(SANITIZED_BUILD)/build.ninja
	cmake --build $(SANITIZED_BUILD)

# Starts the editor in a scratch host folder (or in DIR=path).
run: build
	mkdir -p "$(DIR)"
	cd "$(DIR)" && exec "$(abspath $(BUILD))/protocol-editor"

test: build sanitized-build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	ctest --test-dir $(SANITIZED_BUILD) --output-on-failure -j $(JOBS)

# Each fuzz target for FUZZ_SECONDS, from its seed corpus in fuzz/corpus/;
# what it finds new stays in $(SANITIZED_BUILD)/fuzz-work/.
fuzz: sanitized-build
	for target in $(FUZZ_TARGETS); do \
	    mkdir -p $(SANITIZED_BUILD)/fuzz-work/$$target && \
	    $(SANITIZED_BUILD)/fuzz/fuzz_$$target -max_total_time=$(FUZZ_SECONDS) -max_len=13000 \
	        -print_final_stats=1 $(SANITIZED_BUILD)/fuzz-work/$$target fuzz/corpus/$$target || exit 1; \
	done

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
	rm -rf $(BUILD) $(SANITIZED_BUILD) $(RELEASE)
