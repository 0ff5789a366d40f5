# Entry points. `make demo` and `make test` do all the set-up on a fresh machine.
RELEASE := build/release
ASAN    := build/asan
FUZZ    := build/fuzz

.PHONY: setup build build-asan build-fuzz test unit e2e demo bench fuzz clean

setup:
	@bash scripts/setup.sh

build: setup
	@cmake -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(RELEASE)

build-asan: setup
	@cmake -S . -B $(ASAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKX_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN)

build-fuzz: setup
	@CXX=clang++ cmake -S . -B $(FUZZ) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKX_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ)

# The whole suite, twice: a normal build and an ASan+UBSan build.
test: build build-asan build-fuzz
	@bash scripts/run-tests.sh $(RELEASE)
	@bash scripts/run-tests.sh $(ASAN)
	@bash scripts/fuzz.sh $(FUZZ) smoke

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
