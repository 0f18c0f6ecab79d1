#!/usr/bin/env bash
# Builds Lumetra/32 and starts the workstation (on the simulated camera unless
# the configuration says otherwise). Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
# Only what the program needs to run: the tests and benchmarks are scripts/test.sh's.
LUMETRA_BUILD_TARGETS=${LUMETRA_BUILD_TARGETS:-lumetra_program} bash scripts/build.sh
build_dir=${LUMETRA_BUILD_DIR:-build}
# Without a display, run under a virtual one so the command works on a bare machine.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  exec xvfb-run -a "$build_dir/bin/lumetra" "$@"
fi
exec "$build_dir/bin/lumetra" "$@"
