# Two commands do everything on a fresh Debian 12 machine:
#   make run    installs what is missing, builds and starts the program
#   make test   installs what is missing, builds and runs every test
# and `make deb` builds the Debian package corvasta_<version>_<arch>.deb in this folder.
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
JOBS       ?= $(shell nproc)
CMAKE_GEN  := -G Ninja

.PHONY: all deps build run run-cli screenshot test deb test-asan bench fuzz clean

all: build

deps:
	@scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

# Starts the desktop program.
run: build
	$(BUILD)/src/corvasta

# Runs Replace All from the command line over a fresh copy of the sample folder.
run-cli: build
	rm -rf $(BUILD)/sample-run && cp -r samples $(BUILD)/sample-run
	$(BUILD)/src/cli/corvasta-cli -R -x -s 'colou?r' -r 'hue' $(BUILD)/sample-run

# PNGs of the main window under a virtual X server, written to docs/screenshots/.
screenshot: build
	scripts/screenshot $(BUILD)/src/corvasta
	scripts/screenshot-replace $(BUILD)/src/corvasta
	scripts/screenshot-dialogs $(BUILD)/src/corvasta
	scripts/screenshot-options $(BUILD)/src/corvasta
	scripts/screenshot-test $(BUILD)/src/corvasta
	scripts/screenshot-preview $(BUILD)/src/corvasta
	scripts/screenshot-history $(BUILD)/src/corvasta

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The package of this build (stripped, its dependencies found by dpkg-shlibdeps), copied here
# for `apt install ./corvasta_*.deb`.
deb: build
	rm -f $(BUILD)/package/corvasta_*.deb
	cd $(BUILD) && cpack -G DEB
	cp $(BUILD)/package/corvasta_*.deb .

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: deps
	cmake -S . -B $(ASAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DCORVASTA_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
		ctest --output-on-failure -j $(JOBS)

# Fuzzes the XML reader with libFuzzer under AddressSanitizer and UndefinedBehaviorSanitizer
# for FUZZ_SECONDS, starting from a fresh copy of the seed corpus; a crash input is written
# to $(FUZZ_BUILD)/crash-*.
fuzz:
	@scripts/install-deps --fuzz
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCORVASTA_FUZZ=ON -DCORVASTA_TESTS=OFF
	cmake --build $(FUZZ_BUILD) --target xml_fuzzer -j $(JOBS)
	rm -rf $(FUZZ_BUILD)/corpus-xml && cp -r fuzz/corpus/xml $(FUZZ_BUILD)/corpus-xml
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
		$(FUZZ_BUILD)/fuzz/xml_fuzzer -max_total_time=$(FUZZ_SECONDS) -timeout=10 -print_final_stats=1 \
		-dict=fuzz/xml.dict -artifact_prefix=$(FUZZ_BUILD)/ $(FUZZ_BUILD)/corpus-xml

bench: build
	cmake --build $(BUILD) --target benchmarks

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) corvasta_*.deb
