# The commands of the README: `make run`, `make test`, `make install`,
# `make uninstall` and `make bench`.
BUILD ?= build
RELEASE ?= build-release
DIR ?= $(BUILD)/host
JOBS ?= $(shell nproc)
# The same tests once more, under AddressSanitizer and UndefinedBehaviorSanitizer
# (clang), with the fuzz targets beside them.
SANITIZED_BUILD ?= build-asan
FUZZ_SECONDS ?= 60
FUZZ_TARGETS = number_text answers protocol_load import_text
# Warnings are errors in the project's own builds; a packager whose compiler
# is newer than ours may turn that off: make install WERROR=OFF.
WERROR ?= ON

PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all build-dependencies test-dependencies build test-build sanitized-build run test fuzz \
        install uninstall bench clean

all: build

build-dependencies:
	@tools/install-dependencies build

test-dependencies:
	@tools/install-dependencies test

# The editor alone: what `make run` needs, a C++ compiler, CMake and Ninja.
build: build-dependencies
	@test -f $(BUILD)/build.ninja || cmake -S . -B $(BUILD) -G Ninja -DEDITOR_TESTS=OFF -DEDITOR_WERROR=$(WERROR)
	cmake --build $(BUILD) --target protocol-editor

# The editor and every test, in the tree that `make build` also uses.
test-build: test-dependencies
	@grep -qs '^EDITOR_TESTS:BOOL=ON$$' $(BUILD)/CMakeCache.txt || \
	    cmake -S . -B $(BUILD) -G Ninja -DEDITOR_TESTS=ON -DEDITOR_WERROR=$(WERROR)
	cmake --build $(BUILD)

sanitized-build: test-dependencies
	@test -f $(SANITIZED_BUILD)/build.ninja || \
	    CXX=clang++ cmake -S . -B $(SANITIZED_BUILD) -G Ninja -DEDITOR_SANITIZE=ON -DEDITOR_FUZZ=ON -DEDITOR_WERROR=$(WERROR)
	cmake --build $(SANITIZED_BUILD)

# Starts the editor in a scratch host folder (or in DIR=path).
run: build
	mkdir -p "$(DIR)"
	cd "$(DIR)" && exec "$(abspath $(BUILD))/protocol-editor"

test: test-build sanitized-build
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

# The Release tree of `make install` and `make bench`: the editor without its tests.
$(RELEASE)/build.ninja:
	cmake -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release -DEDITOR_TESTS=OFF -DEDITOR_WERROR=$(WERROR)

# Installs bin/protocol-editor, stripped, and share/man/man1/protocol-editor.1
# under PREFIX, inside DESTDIR when it is given (for packaging). The files it
# put in place, DESTDIR included, are listed in $(RELEASE)/installed-files.txt,
# which `make uninstall` reads.
install: build-dependencies $(RELEASE)/build.ninja
	cmake --build $(RELEASE) --target protocol-editor
	DESTDIR="$(DESTDIR)" cmake --install $(RELEASE) --prefix "$(PREFIX)" --strip
	@{ cat $(RELEASE)/install_manifest.txt; echo; } | sed -n 's|^/|$(DESTDIR)/|p' > $(RELEASE)/installed-files.txt

# Removes the files that the last `make install` put in place.
uninstall:
	@test -f $(RELEASE)/installed-files.txt || { echo "nothing to uninstall: no $(RELEASE)/installed-files.txt" >&2; exit 1; }
	@while IFS= read -r file; do \
	    if [ -e "$$file" ] || [ -L "$$file" ]; then echo "removing $$file"; rm -f -- "$$file"; fi; \
	done < $(RELEASE)/installed-files.txt
	@rm -f $(RELEASE)/installed-files.txt

# A Release build measured against empty programs (bench/bench.sh).
bench: test-dependencies $(RELEASE)/build.ninja
	@grep -qs '^EDITOR_BENCH:BOOL=ON$$' $(RELEASE)/CMakeCache.txt || cmake -S . -B $(RELEASE) -DEDITOR_BENCH=ON
	cmake --build $(RELEASE)
	bench/bench.sh $(RELEASE)

clean:
	rm -rf $(BUILD) $(SANITIZED_BUILD) $(RELEASE)
