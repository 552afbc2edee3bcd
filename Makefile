# The quick start's two commands are ./run and ./test, which need no make; `make run` and `make test`
# do the same. Both install what is missing: run only what the window program needs, test the rest.
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
PACKAGE_BUILD ?= build-package
FUZZ_SECONDS ?= 120
CMAKE_FLAGS ?=

.PHONY: all deps build run test test-normal test-asan fuzz fuzz-brief bench format clean package package-clean-root cluster-recipes quickstart-clean-root

all: build

deps:
	@scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQOLVA_WERROR=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD)

# The window program alone, in build-run/, without the tests and benchmarks or their packages.
run:
	./run

test: deps test-normal test-asan fuzz-brief package package-clean-root cluster-recipes quickstart-clean-root
	@echo "All test suites passed."

# The Debian packages qolva-batch and qolva, built as a release with the programs installed under
# /usr and Debian's hardening flags, their files, dependencies and lintian's verdict checked.
package: deps
	cmake -S . -B $(PACKAGE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DQOLVA_WERROR=ON -DQOLVA_TESTS=OFF -DQOLVA_BENCHMARKS=OFF \
	  -DCMAKE_CXX_FLAGS="$$(dpkg-buildflags --get CPPFLAGS) $$(dpkg-buildflags --get CXXFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS) -Wl,-z,now" \
	  -DCMAKE_MODULE_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS) -Wl,-z,now" $(CMAKE_FLAGS)
	cmake --build $(PACKAGE_BUILD)
	cd $(PACKAGE_BUILD) && rm -f qolva_*.deb qolva-batch_*.deb && cpack -G DEB
	scripts/check-package $(PACKAGE_BUILD)/qolva-batch_*.deb $(PACKAGE_BUILD)/qolva_*.deb

# The packages installed on a fresh Debian 12 (debootstrap minbase): qolva-batch alone as a compute
# node gets it, then qolva as a lab machine does, its windows' fonts checked; needs root and
# debootstrap (scripts/install-deps installs it).
package-clean-root: package
	@if [ "$$(id -u)" -eq 0 ] && command -v debootstrap >/dev/null; then \
	  scripts/install-package-test --clean-root $(PACKAGE_BUILD)/qolva-batch_*.deb $(PACKAGE_BUILD)/qolva_*.deb; \
	else \
	  echo "package-clean-root: skipped, it needs root and debootstrap (the package's install on a fresh Debian 12 is not tested)"; \
	fi

# The README's run command on a fresh Debian 12 (debootstrap minbase), as written, up to its
# settings window; needs root and debootstrap.
quickstart-clean-root:
	@if [ "$$(id -u)" -eq 0 ] && command -v debootstrap >/dev/null; then \
	  scripts/quickstart-clean-root-test; \
	else \
	  echo "quickstart-clean-root: skipped, it needs root and debootstrap (the quick start on a fresh Debian 12 is not tested)"; \
	fi

test-normal:
	scripts/check-rooms
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQOLVA_WERROR=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD)
	cd $(BUILD) && ctest --output-on-failure -j"$$(nproc)"

# The README's Slurm and GNU parallel recipes, run as the README shows them on a Slurm of one node
# set up from Debian's packages; that needs root.
cluster-recipes: build
	@if [ "$$(id -u)" -eq 0 ]; then scripts/cluster-recipe-test $(BUILD); \
	else echo "cluster recipes: not root, skipped"; fi

test-asan:
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQOLVA_WERROR=ON -DQOLVA_SANITIZE=ON -DQOLVA_BENCHMARKS=OFF $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD)
	cd $(ASAN_BUILD) && LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j"$$(nproc)"

# libFuzzer needs clang; without it the fuzz runs are skipped with a note.
fuzz-build:
	@command -v clang++ >/dev/null || { echo "clang++ not found: fuzzing skipped"; exit 0; }; \
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQOLVA_FUZZ=ON && \
	cmake --build $(FUZZ_BUILD)

fuzz-brief:
	@$(MAKE) --no-print-directory fuzz-build
	@command -v clang++ >/dev/null || exit 0; scripts/fuzz $(FUZZ_BUILD) 30

fuzz:
	@$(MAKE) --no-print-directory fuzz-build
	scripts/fuzz $(FUZZ_BUILD) $(FUZZ_SECONDS)

bench: build
	$(BUILD)/qolva-bench --benchmark_min_time=2

format:
	git ls-files '*.h' '*.cpp' | xargs clang-format -i

clean:
	rm -rf build-run $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(PACKAGE_BUILD)
