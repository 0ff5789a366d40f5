# Entry points. `make demo` and `make test` do all the set-up on a fresh machine.
RELEASE := build/release
ASAN    := build/asan
TSAN    := build/tsan
FUZZ    := build/fuzz

# A user's build leaves warnings as warnings and needs no GoogleTest. The
# suite builds the unit tests and fails on any warning; a later plain
# `make build` keeps what the build directory was configured with.
TEST_FLAGS :=
test check: TEST_FLAGS := -DKX_WERROR=ON -DKX_BUILD_TESTS=ON
CONFIGURE = cmake -S . -G Ninja $(TEST_FLAGS)

.PHONY: setup build build-asan build-tsan build-fuzz test check format format-check demo bench fuzz clean

setup:
	@bash scripts/setup.sh

build: setup
	@$(CONFIGURE) -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release
	@cmake --build $(RELEASE)

build-asan: setup
	@$(CONFIGURE) -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DKX_SANITIZE=ON -DKX_BUILD_TESTS=ON
	@cmake --build $(ASAN)

# clang: g++ 12 refuses Asio's atomic fences under -fsanitize=thread.
build-tsan: setup
	@CXX=clang++ $(CONFIGURE) -B $(TSAN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKX_TSAN=ON -DKX_BUILD_TESTS=ON
	@cmake --build $(TSAN)

build-fuzz: setup
	@CXX=clang++ $(CONFIGURE) -B $(FUZZ) -DCMAKE_BUILD_TYPE=Debug -DKX_FUZZ=ON -DKX_BUILD_TESTS=OFF
	@cmake --build $(FUZZ)

# The whole suite: the formatting, a normal build, an ASan+UBSan build and a
# ThreadSanitizer build, then a short run of every fuzz target.
test: format-check build build-asan build-tsan build-fuzz
	@bash scripts/run-tests.sh $(RELEASE)
	@bash scripts/run-tests.sh $(ASAN)
	@bash scripts/run-tests.sh $(TSAN)
	@bash scripts/fuzz.sh $(FUZZ) smoke

# The daily loop: the formatting, then the unit and black-box suites on the
# ASan+UBSan build alone.
check: format-check build-asan
	@bash scripts/run-tests.sh $(ASAN)

format-check: setup
	@bash scripts/check-format.sh

format: setup
	@git ls-files -co --exclude-standard -- 'src/*.cc' 'src/*.h' 'tests/*.cc' 'tests/*.h' \
	  'fuzz/*.cc' 'fuzz/*.h' | xargs -r clang-format -i

# A short session under the stand-in host against the stand-in service.
demo: build
	@bash scripts/demo.sh $(RELEASE)

bench: build
	@bash bench/run.sh $(RELEASE)

# Run every fuzz target for FUZZ_SECONDS each (default 600).
fuzz: build-fuzz
	@bash scripts/fuzz.sh $(FUZZ) $${FUZZ_SECONDS:-600}

clean:
	rm -rf build .demo
