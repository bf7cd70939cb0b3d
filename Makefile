# The commands of the README: `make run`, `make test`, `make install`,
# `make uninstall` and `make bench`; `make crash` for the real power cuts.
BUILD ?= build
RELEASE ?= build-release
DIR ?= $(BUILD)/host
JOBS ?= $(shell nproc)
# The same tests once more, under AddressSanitizer and UndefinedBehaviorSanitizer
# (clang), with the fuzz targets beside them.
SANITIZED_BUILD ?= build-asan
FUZZ_SECONDS ?= 60
FUZZ_TARGETS = number_text answers protocol_load import_text
# The plain tree builds the Windows editor too, and its cases run under
# wine64 (where the cross compiler and wine64 are installed); TEST_WINDOWS=OFF
# leaves the Windows stage out.
TEST_WINDOWS ?= ON
# TESTS_EACH=ON (make test-each) runs each test case in a process of its own
# instead of in shuffled groups.
TESTS_EACH ?= OFF
# Warnings are errors in the project's own builds; a packager whose compiler
# is newer than ours may turn that off: make install WERROR=OFF.
WERROR ?= ON

PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all build-dependencies test-dependencies build test-build sanitized-build run test-builds test test-each fuzz \
        install uninstall bench clean build-tree test-tree sanitized-tree release-tree crash windows windows-dependencies windows-tree \
        test-windows

# Each tree gets the settings of this command line on every run (WERROR=OFF
# after a failed build reaches CMake); tools/configure-tree runs CMake only
# when a tree is new or one of them differs from its CMakeCache.txt. The
# settings before -- say what kind of tree it is, and go only to a new one.
CONFIGURE = tools/configure-tree

all: build

build-dependencies:
	@tools/install-dependencies build

test-dependencies:
	@tools/install-dependencies test

# The editor alone: what `make run` needs, a C++ compiler, CMake and Ninja.
build: build-dependencies build-tree
	cmake --build $(BUILD) --target protocol-editor

build-tree:
	@$(CONFIGURE) $(BUILD) -DEDITOR_TESTS=OFF -- -DEDITOR_WERROR=$(WERROR)

# The editor and its end-to-end tests (the unit tests are the sanitized
# tree's), in the tree that `make build` also uses.
test-build: test-dependencies test-tree
	cmake --build $(BUILD)

# Its unit cases run in the sanitized tree alone (tests/CMakeLists.txt).
test-tree:
	@$(CONFIGURE) $(BUILD) -- -DEDITOR_TESTS=ON -DEDITOR_WERROR=$(WERROR) -DEDITOR_TESTS_EACH=$(TESTS_EACH) \
	    -DEDITOR_UNIT_TESTS=OFF -DEDITOR_WINDOWS=$(TEST_WINDOWS)

sanitized-build: test-dependencies sanitized-tree
	cmake --build $(SANITIZED_BUILD)

# The sanitized tree runs the end-to-end cases with the plain tree's test
# binary, against its own sanitized editor (tests/CMakeLists.txt).
sanitized-tree:
	@CXX=clang++ $(CONFIGURE) $(SANITIZED_BUILD) -- -DEDITOR_SANITIZE=ON -DEDITOR_FUZZ=ON -DEDITOR_WERROR=$(WERROR) \
	    -DEDITOR_TESTS_EACH=$(TESTS_EACH) -DEDITOR_PLAIN_TREE=$(abspath $(BUILD))

# Starts the editor in a scratch host folder (or in DIR=path).
run: build
	mkdir -p "$(DIR)"
	cd "$(DIR)" && exec "$(abspath $(BUILD))/protocol-editor"

# Both suites, then what they skipped and why, and the optional tools that
# are missing (tools/report-skipped), also when a suite failed.
TEST_LOGS = $(BUILD)/Testing/Temporary/LastTest.log $(SANITIZED_BUILD)/Testing/Temporary/LastTest.log
# The Windows stage's groups wait on wine's server for much of their time:
# the plain tree's suite gets one more group at a time where they run, so
# that the processors stay busy meanwhile.
PLAIN_TEST_JOBS = $(if $(filter ON,$(TEST_WINDOWS)),$(shell echo $$(($(JOBS) + 1))),$(JOBS))
# The two trees build side by side, and their suites run side by side (each
# suite's output is kept in its tree and shown once both have ended), so
# that one tree's last long step leaves no processor idle.
test-builds: test-dependencies test-tree sanitized-tree
	@cmake --build $(BUILD) & plain=$$!; \
	    cmake --build $(SANITIZED_BUILD); sanitized=$$?; \
	    wait $$plain && exit $$sanitized

test: test-builds
	@rm -f $(TEST_LOGS)
	@ctest --test-dir $(BUILD) --output-on-failure -j $(PLAIN_TEST_JOBS) > $(BUILD)/ctest-output.txt 2>&1 & plain=$$!; \
	    ctest --test-dir $(SANITIZED_BUILD) --output-on-failure -j $(JOBS) > $(SANITIZED_BUILD)/ctest-output.txt 2>&1; \
	    sanitized=$$?; wait $$plain; status=$$?; \
	    cat $(BUILD)/ctest-output.txt $(SANITIZED_BUILD)/ctest-output.txt; \
	    [ $$status = 0 ] && status=$$sanitized; tools/report-skipped $(TEST_LOGS); exit $$status

# The same cases, each in a process of its own, for a leak between cases
# that the groups' shuffled order would not show.
test-each:
	$(MAKE) test TESTS_EACH=ON

# The Windows build's stage alone: the exe and its unit tests cross-built in
# the plain tree, and run under wine64 with the end-to-end cases
# (tests/wine_stage.cmake), as make test runs them.
test-windows:
	@tools/install-dependencies windows-test
	@$(MAKE) --no-print-directory test-tree TEST_WINDOWS=ON
	cmake --build $(BUILD)
	ctest --test-dir $(BUILD) -R '^windows/' --output-on-failure -j $(JOBS)

# Real power cuts: each save killed at each call that changes the disk on an
# ext4 image, the file system shut down as a power cut leaves it and mounted
# again, and the next editor's list checked. Needs root and loop devices;
# each case says why it is skipped where they are missing.
crash: test-build
	$(BUILD)/tests/editor_tests --gtest_filter='*RealPowerCut.*'

# Each fuzz target searches for FUZZ_SECONDS, from its seed corpus in
# fuzz/corpus/; what it finds new stays in $(SANITIZED_BUILD)/fuzz-work/.
# (make test runs each input of the seed corpus once.)
fuzz: sanitized-build
	for target in $(FUZZ_TARGETS); do \
	    mkdir -p $(SANITIZED_BUILD)/fuzz-work/$$target && \
	    $(SANITIZED_BUILD)/fuzz/fuzz_$$target -max_total_time=$(FUZZ_SECONDS) -max_len=13000 \
	        -print_final_stats=1 $(SANITIZED_BUILD)/fuzz-work/$$target fuzz/corpus/$$target || exit 1; \
	done

# The Release tree of `make install` and `make bench`: the editor without its tests.
RELEASE_KIND = -DCMAKE_BUILD_TYPE=Release -DEDITOR_TESTS=OFF
release-tree:
	@$(CONFIGURE) $(RELEASE) $(RELEASE_KIND) -- -DEDITOR_WERROR=$(WERROR)

# Installs bin/protocol-editor, stripped, and share/man/man1/protocol-editor.1
# under PREFIX, inside DESTDIR when it is given (for packaging). The files it
# put in place, DESTDIR included, are listed in $(RELEASE)/installed-files.txt,
# which `make uninstall` reads.
install: build-dependencies release-tree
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

# The editor for 64-bit Windows, cross-built with mingw-w64 (static, warnings
# as errors): $(WINDOWS)/protocol-editor.exe, and beside it
# protocol-editor-VERSION-win64.zip with the README, the licence and the
# manual as text.
WINDOWS ?= build-windows
windows-tree:
	@$(CONFIGURE) $(WINDOWS) -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/windows-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
	    -DEDITOR_TESTS=OFF -- -DEDITOR_WERROR=$(WERROR)

windows-dependencies:
	@tools/install-dependencies windows

windows: windows-dependencies windows-tree
	cmake --build $(WINDOWS) --target protocol-editor windows-package

# A Release build measured against empty programs (bench/bench.sh).
bench: test-dependencies
	@$(CONFIGURE) $(RELEASE) $(RELEASE_KIND) -- -DEDITOR_WERROR=$(WERROR) -DEDITOR_BENCH=ON
	cmake --build $(RELEASE)
	bench/bench.sh $(RELEASE)

clean:
	rm -rf $(BUILD) $(SANITIZED_BUILD) $(RELEASE) $(WINDOWS)
