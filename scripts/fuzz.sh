#!/usr/bin/env bash
# Builds the libFuzzer targets (tests/fuzz) in the sanitized clang build, which
# scripts/test.sh --sanitize builds whole, and runs each over its corpus (seeds
# and the inputs of past findings), then fuzzes it for a few seconds. Any crash,
# leak, time-out or undefined behaviour fails the step; the input that caused it
# is kept in the work folder it names.
#   LUMETRA_FUZZ_SECONDS   seconds of fuzzing per target (default 6; 0: corpus only)
#   LUMETRA_FUZZ_TARGETS   the targets to run (default: every folder of tests/fuzz/corpus)
#   LUMETRA_FUZZ_PARALLEL  targets run at once (default 2)
#   LUMETRA_FUZZ_SEED      the fuzzer's random seed (default 1, so a CI run repeats the
#                          last one; 0 lets libFuzzer pick, for runs that explore)
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${LUMETRA_FUZZ_BUILD_DIR:-build-address}
seconds=${LUMETRA_FUZZ_SECONDS:-6}
seed=${LUMETRA_FUZZ_SEED:-1}
parallel=${LUMETRA_FUZZ_PARALLEL:-2}
corpus=$PWD/tests/fuzz/corpus
targets=(${LUMETRA_FUZZ_TARGETS:-$(ls "$corpus")})

if ! grep -qx "LUMETRA_FUZZ:BOOL=ON" "$build_dir/CMakeCache.txt" 2>/dev/null; then
  rm -rf "$build_dir/CMakeCache.txt" "$build_dir/CMakeFiles" # a folder of another compiler starts afresh
  CC=clang CXX=clang++ cmake -S . -B "$build_dir" -G Ninja -DLUMETRA_SANITIZE=address -DLUMETRA_FUZZ=ON >/dev/null
fi
cmake --build "$build_dir" --parallel "${LUMETRA_JOBS:-$(nproc)}" --target "${targets[@]}"

work=$(mktemp -d "${TMPDIR:-/tmp}/lumetra-fuzz-XXXXXX")
bin=$PWD/$build_dir/bin
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/fuzz/lsan.supp}

run_one() {
  local t=$1 out=$work/$1 wrap=()
  mkdir -p "$out/new"
  # The bus target needs a session bus of its own.
  [ "$t" = fuzz_bus_invoke ] && wrap=(dbus-run-session --)
  local args=(-timeout=20 -rss_limit_mb=2560 -max_len=262144 -close_fd_mask=3 -artifact_prefix="$out/" -print_final_stats=1 -seed="$seed")
  # Qt's text layout and font caches grow with every document opened: a leak check
  # after each input would take a second; the one at exit stays.
  [ "$t" = fuzz_text_docs ] && args+=(-detect_leaks=0)
  if "${wrap[@]}" "$bin/$t" "${args[@]}" -runs=0 "$corpus/$t" >"$out/corpus.log" 2>&1 &&
    { [ "$seconds" = 0 ] ||
      "${wrap[@]}" "$bin/$t" "${args[@]}" -max_total_time="$seconds" "$out/new" "$corpus/$t" >"$out/fuzz.log" 2>&1; }; then
    echo "fuzz: $t ok ($(grep -ho 'cov: [0-9]* ft: [0-9]*' "$out"/*.log | tail -1))"
  else
    echo "fuzz: $t FAILED, see $out (inputs: $out/crash-* $out/leak-* $out/timeout-* $out/oom-*)"
    tail -n 30 "$out"/*.log
    return 1
  fi
}
export -f run_one
export work bin corpus seconds seed

printf '%s\n' "${targets[@]}" | xargs -P "$parallel" -I{} bash -c 'run_one {}' && status=0 || status=1
[ "$status" = 0 ] && rm -rf "$work"
exit "$status"
