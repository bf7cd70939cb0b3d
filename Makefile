# The two commands of the README: `make run` and `make test`.
BUILD ?= build
DIR ?= $(BUILD)/host
JOBS ?= $(shell nproc)
# The same tests once more, under AddressSanitizer and UndefinedBehaviorSanitizer
# (clang), with the fuzz targets beside them.
SANITIZED_BUILD ?= build-asan
FUZZ_SECONDS ?= 60
FUZZ_TARGETS = number_text answers protocol_load

.PHONY: all build sanitized-build run test fuzz clean

all: build

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja

build: $(BUILD)/build.ninja
	cmake --build $(BUILD)

$(SANITIZED_BUILD)/build.ninja:
	CXX=clang++ cmake -S . -B $(SANITIZED_BUILD) -G Ninja -DEDITOR_SANITIZE=ON -DEDITOR_FUZZ=ON

sanitized-build: $(SANITIZED_BUILD)/build.ninja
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

clean:
	rm -rf $(BUILD) $(SANITIZED_BUILD)
