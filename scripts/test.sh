#!/usr/bin/env bash
# Builds Lumetra/32 and runs every test (scripts/ctest.sh), inside a private D-Bus
# session so the automation tests have a bus and never reach the user's.
#   --sanitize (or LUMETRA_SANITIZE=address): the whole suite built by clang with
#       AddressSanitizer and UndefinedBehaviorSanitizer in build-address/, the
#       fuzz targets with it; any report of either, leaks included, fails its
#       test. LUMETRA_SANITIZE=thread builds with ThreadSanitizer in build-thread/.
#   --paced (or LUMETRA_TESTS=paced): only the tests paced by real time
#       (tests/paced.txt) and those a sanitizer cannot run (tests/unsanitized.txt),
#       and only the programs that hold them are built, lightly optimised and
#       each of only its paced suites' sources, in build-paced/: CI's unsanitized pass.
#   --build-only: builds what the tests need and runs none.
# A failed test is run once more only when it is paced by real time, and the log
# names it (scripts/ctest.sh); any other failure fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
sanitize=${LUMETRA_SANITIZE:-}
only=${LUMETRA_TESTS:-}
build_only=
for arg in "$@"; do
  case $arg in
    --sanitize) sanitize=address ;;
    --paced) only=paced ;;
    --build-only) build_only=1 ;;
    *) echo "test.sh: unknown argument $arg" >&2; exit 2 ;;
  esac
done
if [ -n "$sanitize" ]; then
  export LUMETRA_BUILD_DIR=${LUMETRA_BUILD_DIR:-build-$sanitize}
elif [ "$only" = paced ]; then
  export LUMETRA_BUILD_DIR=${LUMETRA_BUILD_DIR:-build-paced}
else
  export LUMETRA_BUILD_DIR=${LUMETRA_BUILD_DIR:-build}
fi
cache=$LUMETRA_BUILD_DIR/CMakeCache.txt
configure=()
if [ "$sanitize" = address ]; then
  # One clang build serves the sanitized suite and the fuzz targets (scripts/fuzz.sh).
  if ! grep -qx "LUMETRA_FUZZ:BOOL=ON" "$cache" 2>/dev/null; then
    rm -rf "$cache" "$LUMETRA_BUILD_DIR/CMakeFiles" # a folder of another compiler starts afresh
    export CC=clang CXX=clang++
    configure=(-DLUMETRA_SANITIZE=address -DLUMETRA_FUZZ=ON)
  fi
elif ! grep -qx "LUMETRA_SANITIZE:STRING=$sanitize" "$cache" 2>/dev/null; then
  configure=(-DLUMETRA_SANITIZE="$sanitize")
fi
if [ "$only" = paced ] && [ -z "$sanitize" ] && ! grep -qx "LUMETRA_PACED_ONLY:BOOL=ON" "$cache" 2>/dev/null; then
  configure+=(-DLUMETRA_LEAN=ON -DLUMETRA_PACED_ONLY=ON)
fi
if [ "$only" = paced ]; then
  export LUMETRA_BUILD_TARGETS="$(grep -hv '^#' tests/paced.txt tests/unsanitized.txt | awk 'NF {print $1}' | sort -u | xargs)"
fi

start=$(date +%s)
bash scripts/build.sh ${configure[@]+"${configure[@]}"}
echo "test.sh: build ($LUMETRA_BUILD_DIR) took $(( $(date +%s) - start )) s"
[ -z "$build_only" ] || exit 0

export QT_QPA_PLATFORM=offscreen
case $sanitize in
  address)
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:halt_on_error=1}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} ;;
  thread) export TSAN_OPTIONS=${TSAN_OPTIONS:-second_deadlock_stack=1} ;;
esac
run=(bash scripts/ctest.sh "$LUMETRA_BUILD_DIR" "$only")
start=$(date +%s)
status=0
if command -v dbus-run-session >/dev/null && [ -z "${LUMETRA_NO_DBUS:-}" ]; then
  dbus-run-session -- "${run[@]}" || status=$?
else
  "${run[@]}" || status=$?
fi
echo "test.sh: tests ($LUMETRA_BUILD_DIR${only:+, $only}) took $(( $(date +%s) - start )) s"
exit $status
