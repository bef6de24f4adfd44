PYTHON ?= $(or $(shell tools/setup python 3.8),python3)
VENV ?= .venv
JOBS ?= $(shell nproc)
TESTS ?= tests
BENCH ?=
CMAKE_OPTIONS ?=

BIN := $(abspath $(VENV))/bin
BUILD := build/$(patsubst .%,%,$(notdir $(VENV)))
SOURCES = $(wildcard kestro/*/*.cpp kestro/*/*.hpp)
# Making a test node takes root.
AS_ROOT := $(if $(filter 0,$(shell id -u)),,sudo) env PYTHONPATH=tests PYTHONDONTWRITEBYTECODE=1

.PHONY: build run test sanitize bench lint format tidy shell clean build-packages test-packages
.NOTPARALLEL:

build: build-packages $(VENV)/ready
	PATH="$(BIN):$$PATH" CMAKE_BUILD_PARALLEL_LEVEL=$(JOBS) $(BIN)/python -m pip install --quiet --no-deps \
		--no-build-isolation -C build-dir=$(BUILD) -C cmake.define.KESTRO_WERROR=ON $(CMAKE_OPTIONS) .

test: test-packages build lint
	$(AS_ROOT) $(BIN)/python -m pytest -n $(JOBS) $(TESTS)

# The interpreter is not instrumented, so the sanitizers' run-time libraries are loaded ahead of it; Python's own
# allocations are never freed at exit, so leaks are not reported.
SANITIZERS = $(foreach library,libasan.so libubsan.so,$(shell $(or $(CXX),g++) -print-file-name=$(library)))
sanitize: test-packages
	$(MAKE) build VENV=.venv-sanitize CMAKE_OPTIONS="-C cmake.define.KESTRO_SANITIZE=ON"
	$(AS_ROOT) LD_PRELOAD="$(SANITIZERS)" ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
		UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 .venv-sanitize/bin/python -m pytest -n $(JOBS) $(TESTS)

bench: test-packages build
	$(AS_ROOT) $(BIN)/python -m bench $(BENCH)

lint: $(VENV)/ready
	@$(BIN)/clang-format --dry-run --Werror $(SOURCES)
	$(BIN)/ruff format --check --quiet
	$(BIN)/ruff check --quiet

format: $(VENV)/ready
	@$(BIN)/clang-format -i $(SOURCES)
	$(BIN)/ruff check --quiet --fix-only
	$(BIN)/ruff format --quiet

# g++'s precompiled header means nothing to clang.
tidy: build
	find kestro -name '*.cpp' | xargs -P $(JOBS) -n 4 $(BIN)/clang-tidy -p $(BUILD) --quiet --extra-arg=-Wno-ignored-gch

run shell: test-packages build
	$(AS_ROOT) $(BIN)/python -m rig $@

clean:
	rm -rf build .venv*

build-packages:
	@tools/setup system tools/packages.txt

test-packages:
	@tools/setup system $(wildcard tests/rig/packages.txt) tools/packages.txt

$(VENV)/ready: pyproject.toml | build-packages
	tools/setup venv $(VENV) $(PYTHON)
	@touch $@
