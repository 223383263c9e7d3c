# Shared by scripts/run and scripts/test: installs the Debian packages the build and the tests need
# (only those that are missing, so a second run costs nothing) and configures and builds.
# Sourced, not run.

VELQUOR_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
VELQUOR_BUILD="${VELQUOR_BUILD:-$VELQUOR_ROOT/build}"

# VELQUOR_PCH=ON precompiles the test executables' common headers (.ci/run sets it: a fresh
# machine has no compiler cache for them to defeat).

# How many compilers and tests run at once: VELQUOR_JOBS when set (a machine shared with other
# builds), else the number of cores.
velquor_jobs() {
  echo "${VELQUOR_JOBS:-$(nproc 2>/dev/null || echo 2)}"
}

VELQUOR_PACKAGES=(
  cmake ninja-build g++ ccache pkg-config
  qt6-base-dev libgl-dev nlohmann-json3-dev libsimdjson-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  fonts-noto-cjk
  librsvg2-bin python3 python3-ezdxf python3-fonttools python3-matplotlib fontconfig
  librecad poppler-utils
  xvfb xauth
  x11-utils xdotool
  qt6-base-private-dev g++-mingw-w64-x86-64-win32
  zlib1g-dev
  libarchive-dev libsodium-dev openssl
  clang libclang-rt-14-dev
  lld
)

velquor_install_missing() {
  local missing=() p
  for p in "${VELQUOR_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}"
}

velquor_build() {
  local jobs
  jobs="$(velquor_jobs)"
  cmake -S "$VELQUOR_ROOT" -B "$VELQUOR_BUILD" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELQUOR_BUILD_TESTS=ON -DVELQUOR_BUILD_BENCH=ON \
    -DVELQUOR_PCH="${VELQUOR_PCH:-OFF}" "$@"
  cmake --build "$VELQUOR_BUILD" --parallel "$jobs"
}

# The sanitizer build: the same sources and tests, compiled by clang with the address and
# undefined-behaviour checks, in a build folder of its own (no benchmarks, no Windows executable).
VELQUOR_SANITIZE_BUILD="${VELQUOR_SANITIZE_BUILD:-$VELQUOR_ROOT/build-sanitize}"

velquor_build_sanitized() {
  local jobs
  jobs="$(velquor_jobs)"
  cmake -S "$VELQUOR_ROOT" -B "$VELQUOR_SANITIZE_BUILD" -G Ninja \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" \
    -DVELQUOR_BUILD_TESTS=ON -DVELQUOR_BUILD_BENCH=OFF -DVELQUOR_SANITIZE=ON \
    -DVELQUOR_PCH="${VELQUOR_PCH:-OFF}" "$@"
  cmake --build "$VELQUOR_SANITIZE_BUILD" --parallel "$jobs"
}

# Every test of the sanitizer build (or those the ctest options given select, as -R VelquorWindow);
# fails on any failure or sanitizer report. Each test gets the sanitizer options from its own
# environment (tests/CMakeLists.txt); ctest's listing of the tests runs the executables too, so it
# gets the same ones here, in a subshell that keeps them from whatever runs next.
velquor_test_sanitized() {
  (
    local supp="$VELQUOR_ROOT/tests/sanitize"
    export QT_QPA_PLATFORM=offscreen VELQUOR_TEST_MODE=true
    export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:strict_string_checks=1:check_initialization_order=1:suppressions=$supp/asan.supp"
    export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$supp/ubsan.supp"
    export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
    ctest --test-dir "$VELQUOR_SANITIZE_BUILD" --output-on-failure --parallel "$(velquor_jobs)" \
      --timeout 900 "$@"
  )
}

# The thread sanitizer build: the library and the tests that paint, export or share work over
# threads (tests/CMakeLists.txt names them), compiled by clang with -fsanitize=thread, in a build
# folder of its own; only that one test executable is built.
VELQUOR_TSAN_BUILD="${VELQUOR_TSAN_BUILD:-$VELQUOR_ROOT/build-tsan}"

velquor_build_tsan() {
  local jobs
  jobs="$(velquor_jobs)"
  cmake -S "$VELQUOR_ROOT" -B "$VELQUOR_TSAN_BUILD" -G Ninja \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" \
    -DVELQUOR_TSAN=ON -DVELQUOR_BUILD_BENCH=OFF -DVELQUOR_PCH="${VELQUOR_PCH:-OFF}" "$@" >/dev/null
  cmake --build "$VELQUOR_TSAN_BUILD" --parallel "$jobs" --target tsan_tests
}

# Every test of the thread sanitizer build (or those the ctest options given select); fails on any
# failure or race report. The options come with each test's environment (tests/CMakeLists.txt);
# ctest's listing runs the executable too, so it gets them here as well.
velquor_test_tsan() {
  (
    export QT_QPA_PLATFORM=offscreen VELQUOR_TEST_MODE=true
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$VELQUOR_ROOT/tests/sanitize/tsan.supp"
    ctest --test-dir "$VELQUOR_TSAN_BUILD" --output-on-failure --parallel "$(velquor_jobs)" \
      --timeout 900 "$@"
  )
}

# The fuzz build: the core library and the libFuzzer targets of fuzz/, compiled by clang with
# coverage and the address and undefined-behaviour checks, in a build folder of its own.
VELQUOR_FUZZ_BUILD="${VELQUOR_FUZZ_BUILD:-$VELQUOR_ROOT/build-fuzz}"

velquor_build_fuzz() {
  local jobs
  jobs="$(velquor_jobs)"
  cmake -S "$VELQUOR_ROOT" -B "$VELQUOR_FUZZ_BUILD" -G Ninja \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELQUOR_BUILD_FUZZ=ON -DVELQUOR_BUILD_TESTS=OFF -DVELQUOR_BUILD_BENCH=OFF "$@" >/dev/null
  cmake --build "$VELQUOR_FUZZ_BUILD" --parallel "$jobs" --target fuzz_targets
}
