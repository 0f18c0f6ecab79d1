#!/usr/bin/env bash
# Fails when a product file includes a folder on its own floor or above.
# The floors are the table of docs/architecture.md (rows "| n | `folder/` | ... |").
# Then fails on any circle of class pairs across folders (check-circles.py), which
# a floor table cannot see among the rooms of one row.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0

grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+/[^"]+"' \
    --include='*.h' --include='*.cpp' --include='*.c' \
    $(awk -F'|' '$2 ~ /^ *[0-9]+(\.[0-9]+)? *$/ { gsub(/[ `]/, "", $3); sub(/\/.*/, "", $3); print $3 }' docs/architecture.md | sort -u) |
awk -v table=docs/architecture.md '
    BEGIN {
        while ((getline line_ < table) > 0) {
            n = split(line_, c, "|")
            if (n < 4 || c[2] !~ /^ *[0-9]+(\.[0-9]+)? *$/) continue
            gsub(/[ `]/, "", c[3]); sub(/\/$/, "", c[3])
            floor[c[3]] = c[2] + 0
        }
        if (!length(floor)) { print "check-layers: no floor table in " table > "/dev/stderr"; broken = 1; exit 2 }
    }
    # The longest table row holding path, or "".
    function row_of(path,   f, best) {
        best = ""
        for (f in floor) if (index(path, f "/") == 1 && length(f) > length(best)) best = f
        return best
    }
    {
        file = $0; sub(/:.*/, "", file)
        line = $0; sub(/^[^:]*:/, "", line); sub(/:.*/, "", line)
        inc = $0; sub(/^[^"]*"/, "", inc); sub(/".*/, "", inc)
        from = row_of(file); to = row_of(inc)
        if (from == "" || to == "" || from == to) next
        if (floor[to] >= floor[from]) {
            printf "%s:%s: %s/ (floor %s) includes %s (floor %s)\n", file, line, from, floor[from], inc, floor[to]
            bad++
        }
    }
    END {
        if (broken) exit 2
        if (bad) { printf "check-layers: %d include(s) run up or sideways; see docs/architecture.md\n", bad; exit 1 }
        print "check-layers: every include runs down"
    }' || status=$?
python3 scripts/check-circles.py || status=$?
exit $status
