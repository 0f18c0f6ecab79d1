#!/usr/bin/env bash
# Builds Lumetra/32 and runs every test under ctest, inside a private D-Bus
# session so the automation tests have a bus and never reach the user's.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
build_dir=${LUMETRA_BUILD_DIR:-build}
export QT_QPA_PLATFORM=offscreen
ctest_args=(--test-dir "$build_dir" --output-on-failure -j "${LUMETRA_JOBS:-$(nproc)}" --timeout 600)
if command -v dbus-run-session >/dev/null && [ -z "${LUMETRA_NO_DBUS:-}" ]; then
  exec dbus-run-session -- ctest "${ctest_args[@]}"
fi
exec ctest "${ctest_args[@]}"
