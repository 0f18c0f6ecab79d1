#!/usr/bin/env bash
# Runs the tests of a build folder: every test, several to a process
# (scripts/run-tests.py), or with "paced" only those of tests/paced.txt and
# tests/unsanitized.txt (CI's unsanitized pass), each alone under ctest. A failed
# test paced by real time is run once more (a loaded machine can starve one of
# them once), and this log names each one; any other failure, or a second one,
# fails the run.
# LUMETRA_TEST_JOBS: tests run at once (default LUMETRA_JOBS, or one per core).
# Usage: scripts/ctest.sh <build folder> [paced]
set -uo pipefail
cd "$(dirname "$0")/.."
build_dir=$1
only=${2:-}
if [ "$only" != paced ]; then
  exec python3 scripts/run-tests.py "$build_dir" "${LUMETRA_TEST_JOBS:-${LUMETRA_JOBS:-$(nproc)}}" tests/paced.txt
fi
names() { grep -hv '^#' "$@" | awk 'NF {print $2}' | paste -sd'|'; }
paced="^($(names tests/paced.txt))\$"
args=(--test-dir "$build_dir" --output-on-failure -j "${LUMETRA_TEST_JOBS:-${LUMETRA_JOBS:-$(nproc)}}" --timeout 600)
if [ "$only" = paced ]; then
  args+=(-R "^($(names tests/paced.txt tests/unsanitized.txt))\$")
  # A line that matches no test (a renamed test, a source the paced build left out)
  # would leave its tests unchecked here without a word.
  while read -r program name; do
    # grep -c reads the whole list: grep -q would end ctest early, and pipefail count that as failing.
    if [ "$(ctest --test-dir "$build_dir" -N -R "^($name)\$" | grep -c "^ *Test *#")" = 0 ]; then
      echo "ctest.sh: no test of $program matches \"$name\" (tests/paced.txt or tests/unsanitized.txt);" \
           "a renamed test, or a source the paced build left out (scripts/paced-sources.py)" >&2
      exit 1
    fi
  done < <(grep -hv '^#' tests/paced.txt tests/unsanitized.txt | awk 'NF {print $1, $2}')
fi

ctest "${args[@]}" && exit 0
failed_log=$build_dir/Testing/Temporary/LastTestsFailed.log
[ -f "$failed_log" ] || exit 1
mapfile -t failed < <(cut -d: -f2- "$failed_log")
retry=()
hard=0
for t in "${failed[@]}"; do
  if [[ $t =~ $paced ]]; then
    retry+=("$t")
  else
    echo "ctest.sh: $t failed (not paced by real time: not run again)"
    hard=1
  fi
done
[ "$hard" = 0 ] || exit 1
echo "ctest.sh: running ${#retry[@]} test(s) paced by real time once more:"
printf 'ctest.sh: retry %s\n' "${retry[@]}"
names=()
for t in "${retry[@]}"; do names+=("$(printf '%s' "$t" | sed 's/[][\.*^$()+?{}|]/\\&/g')"); done
ctest --test-dir "$build_dir" --output-on-failure --timeout 600 -R "^($(IFS='|'; echo "${names[*]}"))\$"
