#!/usr/bin/env bash
# Builds the test programs named in LUMETRA_SANITIZE_TARGETS (default: the platform
# and data-path ones) with AddressSanitizer + UndefinedBehaviorSanitizer (or
# ThreadSanitizer with LUMETRA_SANITIZE=thread) in their own build folder and runs
# each in one process: a quick check of a few programs, and the ThreadSanitizer
# run of docs/build.md. CI runs the whole suite sanitized (scripts/test.sh --sanitize).
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${LUMETRA_SANITIZE:-address}
build_dir=${LUMETRA_SANITIZE_BUILD_DIR:-build-$kind}
targets=(${LUMETRA_SANITIZE_TARGETS:-tests_platform_win32 tests_platform_com tests_libs_qvdp tests_libs_ostrel tests_drivers tests_libs_nvram tests_libs_qvxcmtxt tests_libs_qvtg tests_libs_qvip tests_libs_zenlux})
cmake -S . -B "$build_dir" -G Ninja -DLUMETRA_SANITIZE="$kind" >/dev/null
existing=()
for t in "${targets[@]}"; do
  if ninja -C "$build_dir" -t query "$t" >/dev/null 2>&1; then existing+=("$t"); fi
done
cmake --build "$build_dir" --parallel "${LUMETRA_JOBS:-$(nproc)}" --target "${existing[@]}"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
failed=0
for t in "${existing[@]}"; do
  echo "sanitize($kind): $t"
  if ! "$build_dir/bin/$t" --gtest_brief=1; then failed=1; fi
done
exit $failed
