# make run: build the viewer alone and start it on the sample timetables.
# make test: build and run every test: the unit and end-to-end tests, the unit
#   tests again under AddressSanitizer and UndefinedBehaviorSanitizer, and
#   each fuzzer for FUZZ_SECONDS.
# Both first install the Debian packages they lack (as root; otherwise they
# name them): scripts/setup-build-tools, scripts/setup-test-tools.
# make fuzz: each fuzzer for LONG_FUZZ_SECONDS.
BUILD ?= build
# clang with the sanitizers and libFuzzer; any sanitizer report fails.
SANITIZE_BUILD ?= build-san
JOBS ?= 2
FUZZ_SECONDS ?= 30
LONG_FUZZ_SECONDS ?= 600

.PHONY: all build viewer sanitize run test fuzz clean

all: build

build:
	@scripts/setup-build-tools
	@cmake -S . -B $(BUILD) -DQUAYWISE_WERROR=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# The viewer and nothing else, quietly: the build's words show only when it
# fails (warnings are errors).
viewer:
	@scripts/setup-build-tools
	@cmake -S . -B $(BUILD) -DQUAYWISE_WERROR=ON >/dev/null
	@echo "building the viewer in $(BUILD)/"
	@log=$$(mktemp) && if cmake --build $(BUILD) --target quaywise -j $(JOBS) >"$$log" 2>&1; \
	  then rm -f "$$log"; else cat "$$log"; rm -f "$$log"; exit 1; fi

sanitize:
	@scripts/setup-build-tools
	@cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DQUAYWISE_WERROR=ON \
	  -DQUAYWISE_SANITIZE=ON -DQUAYWISE_FUZZ=ON >/dev/null
	@cmake --build $(SANITIZE_BUILD) -j $(JOBS)

run: viewer
	@$(BUILD)/quaywise

test:
	@scripts/setup-test-tools
	@$(MAKE) --no-print-directory build sanitize
	cd $(BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS)
	cd $(SANITIZE_BUILD) && UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure --no-tests=error -j $(JOBS) -E '^e2e$$'
	scripts/fuzz $(SANITIZE_BUILD) $(FUZZ_SECONDS)

fuzz:
	@scripts/setup-test-tools
	@$(MAKE) --no-print-directory sanitize
	scripts/fuzz $(SANITIZE_BUILD) $(LONG_FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD)
