#!/usr/bin/env bash
# reused.sh <c++ compiler> <source tree> <work folder> <Qt include folders, ':'-separated>
# A case: the header, the line a new id goes in front of, the new line, the message
# the build must stop with, the file whose compilation checks it (the header itself
# when none), and the numbers of the two clashing rows the message must name (as the
# compiler shows a row, "<number>}"). Only syntax and constant checks run: no object is made.
set -u
cxx=$1 src=$2 work=$3 qt=${4:-}
rm -rf "$work" && mkdir -p "$work"
qtflags=()
IFS=':' read -r -a qtdirs <<<"$qt"
# The compiler's own folders stay out: naming /usr/include again breaks its header order.
for d in "${qtdirs[@]}"; do
    case " ${qtflags[*]} " in *" $d "*) continue ;; esac
    [ -n "$d" ] && [ "$d" != /usr/include ] && [ "$d" != /usr/local/include ] && qtflags+=(-isystem "$d")
done

compile() { # <include folder first searched> <header or source file>
    case $2 in
    *.cpp) "$cxx" -std=c++20 -fsyntax-only -fPIC -I"$1" -I"$src" "${qtflags[@]}" "$src/$2" 2>&1 ;;
    *)
        printf '#include "%s"\n' "$2" >"$1/unit.cpp"
        "$cxx" -std=c++20 -fsyntax-only -I"$1" -I"$src" "$1/unit.cpp" 2>&1
        ;;
    esac
}

cases=(
  "libs/ostrel/OstrelApi.h|  X(OSTREL_PARAM_ET_ACTUAL, 1) \\|  X(OSTREL_PARAM_TRIAL, 263) \\|a_controller_parameter_id_is_taken_twice||263 263"
  "libs/ostrel/OstrelApi.h|  X(EXP_FORCE_PP_INIT, 529)|  X(EXP_TRIAL, 205) \\|a_controller_parameter_id_is_taken_twice||205 205"
  "libs/ostrel/OstrelApi.h|  X(EXP_FORCE_PP_INIT, 529)|  X(EXP_TRIAL, 529) \\|a_controller_parameter_id_is_taken_twice||529 529"
  "libs/ostrel/OstrelApi.h|  X(EXP_FORCE_PP_INIT, 529)|  X(EXP_TRIAL, 529) \\|a_controller_parameter_id_is_taken_twice_or_not_below_the_experiments_first|experiment/ExpSettings.cpp|529 529"
  "libs/ostrel/OstrelApi.h|  X(EXP_FORCE_PP_INIT, 529)|  X(EXP_TRIAL, 600) \\|a_controller_parameter_id_is_taken_twice_or_not_below_the_experiments_first|experiment/ExpSettings.cpp|600 537"
  "libs/ostrel/OstrelApi.h|  X(EXP_FORCE_PP_INIT, 529)|  X(EXP_TRIAL, 775) \\|an_experiment_id_is_taken_twice_or_is_a_controllers|experiment/ExpSettings.cpp|775 775"
  "hardware/ExpCmd.h|    X(EXP_CLASSNAME, 775)|    X(EXP_TRIAL, 205) \\|an_experiment_id_is_taken_twice_or_is_a_controllers|experiment/ExpSettings.cpp|205 205"
  "hardware/ExpCmd.h|    X(EXP_CLASSNAME, 775)|    X(EXP_TRIAL, 530) \\|an_experiment_id_is_taken_twice_or_is_a_controllers|experiment/ExpSettings.cpp|530 537"
  "documents/DmCmd.h|    X(DM_YDIMDET, 2)|    X(DM_TRIAL, 173) \\|a_DM_id_is_taken_twice||173 173"
  "documents/DmCmd.h|    X(DM_SPECGROOVES, 173)|    X(DM_TRIAL, 174) \\|a_DM_id_is_not_the_one_after_the_row_before_it|documents/HeaderParams.cpp|172 174"
  "documents/CameraParam.h|    {.id = OSTREL_PARAM_READOUT_AMP, .exs = {1494, S::Short, 2},|    {.id = OSTREL_PARAM_CONT_CLEANS},|a_camera_parameter_or_header_field_is_described_twice||300 300"
  "documents/CameraParam.h|    {.id = OSTREL_PARAM_READOUT_AMP, .exs = {1494, S::Short, 2},|    {.id = 9999, .page = {1800, 191, \"Trial:\", \"Trial\"}},|a_control_id_of_the_ADC_page_is_taken_twice|experiment/setup/ppExpSetADC.cpp|191 191"
  "documents/CameraParam.h|    {.id = OSTREL_PARAM_READOUT_AMP, .exs = {1494, S::Short, 2},|    {.id = 9999, .preview = {0, 1222, \"Trial:\", K::Number}},|a_preview_line_reuses_a_listed_lines_value_id|experiment/setup/ExpSetupPreviewDlg.cpp|1222 9999"
  "documents/CameraParam.h|    {.id = OSTREL_PARAM_READOUT_AMP, .exs = {1494, S::Short, 2},|    {.id = 9999, .exs = {1476, S::Short, 1}},|a_setup_file_field_lies_over_another_or_outside_the_record|experiment/SetupFile.cpp|9999 1476"
)

# The compiles are independent: a few at a time keep a loaded machine's wall time short.
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 4 ] && jobs=4
throttle() { while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done; }

# The headers as they stand compile: a failure below is the added id's.
plain() { # <header>
    local out
    mkdir -p "$work/plain-$2"
    if ! out=$(compile "$work/plain-$2" "$1"); then
        echo "FAIL: $1 does not compile as it stands:"; echo "$out"
    fi
}
p=0
for header in libs/ostrel/OstrelApi.h documents/DmCmd.h documents/CameraParam.h experiment/setup/ppExpSetADC.cpp \
    experiment/ExpSettings.cpp documents/HeaderParams.cpp experiment/setup/ExpSetupPreviewDlg.cpp experiment/SetupFile.cpp; do
    p=$((p + 1))
    throttle
    plain "$header" "$p" >"$work/plain$p.log" &
done

one_case() { # <case number> <case>
    local n=$1 header anchor added message unit numbers dir out named number
    IFS='|' read -r header anchor added message unit numbers <<<"$2"
    dir="$work/case$n"
    mkdir -p "$dir/$(dirname "$header")"
    # The new line goes in front of the anchor, which must be in the header once.
    if [ "$(grep -cF -- "$anchor" "$src/$header")" != 1 ]; then
        echo "FAIL case $n: the line '$anchor' is not in $header once"; return
    fi
    awk -v anchor="$anchor" -v added="$added" 'index($0, anchor) == 1 { print added } { print }' \
        "$src/$header" >"$dir/$header"
    if out=$(compile "$dir" "${unit:-$header}"); then
        echo "FAIL case $n: $header with '$added' compiles"
    elif ! grep -qF -- "$message" <<<"$out"; then
        echo "FAIL case $n: $header with '$added' fails, but not with '$message':"; echo "$out" | head -20
    else
        named=1
        for number in $numbers; do
            grep -qF -- "$number}" <<<"$out" || named=0
        done
        if [ $named = 1 ]; then
            echo "ok case $n: $header with '$added': $message"
        else
            echo "FAIL case $n: the message does not name both rows ($numbers):"; echo "$out" | grep -F "$message" | head -5
        fi
    fi
}
n=0
for c in "${cases[@]}"; do
    n=$((n + 1))
    throttle
    one_case "$n" "$c" >"$work/case$n.log" &
done
wait
for ((k = 1; k <= p; k++)); do cat "$work/plain$k.log"; done
for ((k = 1; k <= n; k++)); do cat "$work/case$k.log"; done
failures=$(cat "$work"/plain*.log "$work"/case*.log | grep -c '^FAIL')
exit $((failures > 0))
