#!/usr/bin/env bash
# reused.sh <c++ compiler> <source tree> <work folder>
# A case: the header, the line a new id goes in front of, the new line, the message
# the build must stop with. Only the header is compiled (syntax and constant checks).
set -u
cxx=$1 src=$2 work=$3
rm -rf "$work" && mkdir -p "$work"

compile() { # <include folder first searched> <header>
    printf '#include "%s"\n' "$2" >"$1/unit.cpp"
    "$cxx" -std=c++20 -fsyntax-only -I"$1" -I"$src" "$1/unit.cpp" 2>&1
}

failures=0
cases=(
  "libs/ostrel/OstrelApi.h|  X(OSTREL_PARAM_ET_ACTUAL, 1) \\|  X(OSTREL_PARAM_TRIAL, 263) \\|a controller parameter id is taken twice"
  "libs/ostrel/OstrelApi.h|  X(EXP_FORCE_PP_INIT, 529)|  X(EXP_TRIAL, 205) \\|a controller parameter id is taken twice"
  "libs/ostrel/OstrelApi.h|  X(EXP_FORCE_PP_INIT, 529)|  X(EXP_TRIAL, 529) \\|a controller parameter id is taken twice"
  "documents/DmCmd.h|    X(DM_YDIMDET, 2)|    X(DM_TRIAL, 173) \\|a DM id is taken twice"
  "documents/CameraParam.h|    {.id = OSTREL_PARAM_READOUT_AMP, .exs = {1494, S::Short, 2},|    {.id = OSTREL_PARAM_CONT_CLEANS},|a camera parameter or header field is described twice"
)

# The headers as they stand compile: a failure below is the added id's.
for header in libs/ostrel/OstrelApi.h documents/DmCmd.h documents/CameraParam.h; do
    mkdir -p "$work/plain"
    if ! out=$(compile "$work/plain" "$header"); then
        echo "FAIL: $header does not compile as it stands:"; echo "$out"; failures=$((failures + 1))
    fi
done

n=0
for c in "${cases[@]}"; do
    IFS='|' read -r header anchor added message <<<"$c"
    n=$((n + 1))
    dir="$work/case$n"
    mkdir -p "$dir/$(dirname "$header")"
    # The new line goes in front of the anchor, which must be in the header once.
    if [ "$(grep -cF -- "$anchor" "$src/$header")" != 1 ]; then
        echo "FAIL case $n: the line '$anchor' is not in $header once"; failures=$((failures + 1)); continue
    fi
    awk -v anchor="$anchor" -v added="$added" 'index($0, anchor) == 1 { print added } { print }' \
        "$src/$header" >"$dir/$header"
    if out=$(compile "$dir" "$header"); then
        echo "FAIL case $n: $header with '$added' compiles"; failures=$((failures + 1))
    elif ! grep -qF -- "$message" <<<"$out"; then
        echo "FAIL case $n: $header with '$added' fails, but not with '$message':"; echo "$out" | head -20
        failures=$((failures + 1))
    else
        echo "ok case $n: $header with '$added': $message"
    fi
done
exit $((failures > 0))
