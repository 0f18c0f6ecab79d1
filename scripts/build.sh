#!/usr/bin/env bash
# Configures and builds Lumetra/32 into build/ (or $LUMETRA_BUILD_DIR).
# Extra arguments go to cmake's configure step, e.g. -DLUMETRA_SANITIZE=address.
# LUMETRA_BUILD_TARGETS names the targets to build (default: all).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${LUMETRA_BUILD_DIR:-build}
if [ ! -f "$build_dir/build.ninja" ] || [ "$#" -gt 0 ]; then
  cmake -S . -B "$build_dir" -G Ninja "$@"
fi
targets=(${LUMETRA_BUILD_TARGETS:-})
cmake --build "$build_dir" --parallel "${LUMETRA_JOBS:-$(nproc)}" ${targets[@]:+--target "${targets[@]}"}
