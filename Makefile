# The two commands a new user needs: `make run` and `make test`.
PREFIX ?= /usr/local
JOBS   ?= $(shell nproc)
CMAKE_FLAGS = -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=$(PREFIX)

.PHONY: all deps build build-asan run demo test fuzz bench install clean

all: build

deps:
	@scripts/install-deps

build: deps
	cmake -S . -B build $(CMAKE_FLAGS) -DTALLY_WERROR=ON >/dev/null
	cmake --build build -j $(JOBS)

build-asan: deps
	cmake -S . -B build-asan $(CMAKE_FLAGS) -DTALLY_WERROR=ON -DTALLY_SANITIZE=ON -DTALLY_BENCH=OFF >/dev/null
	cmake --build build-asan -j $(JOBS)

# A demo directory with the marker file and a fresh sample log, so that a
# new user sees an import and then the main menu. The import runs at some
# 150,000 lines a second: this log keeps its window in view for about one.
demo: build
	mkdir -p demo
	touch demo/TALLY.CFG
	build/gen_log --lines 150000 --seed $$(date +%s) > demo/TRANSFER.LOG

run: demo
	cd demo && ../build/tally

# The unit tests also run once more in a random order, a seed of its own
# for each program, so that no test leans on what an earlier one left.
test: build build-asan
	ctest --test-dir build --output-on-failure -j $(JOBS)
	scripts/shuffled-tests build $(JOBS)
	ASAN_OPTIONS=detect_leaks=0 ctest --test-dir build-asan --output-on-failure -j $(JOBS) -LE e2e
	@$(MAKE) --no-print-directory fuzz
	@-scripts/skipped-tests build build-asan

# The fuzz targets under libFuzzer, a few seconds each, where clang is
# installed (the two builds above run them with a plain driver).
fuzz: deps
	@if command -v clang++ >/dev/null; then \
	  cmake -S . -B build-fuzz $(CMAKE_FLAGS) -DCMAKE_CXX_COMPILER=clang++ -DTALLY_FUZZ=ON \
	    -DTALLY_SANITIZE=ON -DTALLY_BENCH=OFF >/dev/null && \
	  cmake --build build-fuzz -j $(JOBS) --target fuzz && \
	  ctest --test-dir build-fuzz --output-on-failure -j $(JOBS) -L fuzz; \
	else \
	  echo "fuzz: no clang++, so the fuzz targets ran with the plain driver only"; \
	fi

bench: build
	bench/run-all build

install: build
	cmake --install build --prefix $(PREFIX)

clean:
	rm -rf build build-asan build-fuzz
