#!/usr/bin/env bash
# Builds Lumetra/32 and runs every test under ctest, inside a private D-Bus
# session so the automation tests have a bus and never reach the user's.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
build_dir=${LUMETRA_BUILD_DIR:-build}
export QT_QPA_PLATFORM=offscreen
# A test that fails is run once more on its own: the acquisition tests pace
# themselves by real time, and a machine loaded by other work can starve one of
# them once. A test that fails twice fails the run.
ctest_args=(--test-dir "$build_dir" --output-on-failure -j "${LUMETRA_JOBS:-$(nproc)}" --timeout 600
            --repeat until-pass:2)
if command -v dbus-run-session >/dev/null && [ -z "${LUMETRA_NO_DBUS:-}" ]; then
  exec dbus-run-session -- ctest "${ctest_args[@]}"
fi
exec ctest "${ctest_args[@]}"
