#!/usr/bin/env python3
"""built.py <source tree> <build folder> <work folder> [case name ...]

An id list's clash as a real build meets it: the line is added to a copy of the list's
file, and the build's own compile commands of every file that includes it (the files the
build tree's dependency log names, in the order ninja runs them) compile against the copy,
a few at a time, until the first one fails, as ninja stops. The first message that
compilation prints must name the list and both clashing rows by their numbers (as the
compiler shows a row, "<number>}"). Only the syntax is checked: nothing in the build tree
is written.
"""
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys

# name: (file, the line the new line goes in front of, the new line, the list's tag,
#        the numbers of the two clashing rows)
CASES = {
    "controller id of the experiment list, 205": (
        "libs/ostrel/OstrelApi.h", "  X(EXP_FORCE_PP_INIT, 529)", "  X(EXP_TRIAL, 205) \\",
        "a_controller_parameter_id_is_taken_twice", "205 205"),
    "controller id of the unnamed list, 205": (
        "libs/ostrel/OstrelApi.h", "  X(OSTREL_PARAM_ET_ACTUAL, 1) \\", "  X(OSTREL_PARAM_TRIAL, 205) \\",
        "a_controller_parameter_id_is_taken_twice", "205 205"),
    "DM id": (
        "documents/DmCmd.h", "    X(DM_YDIMDET, 2)", "    X(DM_TRIAL, 173) \\",
        "a_DM_id_is_taken_twice", "173 173"),
    "camera setting described twice": (
        "documents/CameraParam.h", "    {.id = OSTREL_PARAM_READOUT_AMP, .exs = {1494, S::Short, 2},",
        "    {.id = OSTREL_PARAM_CONT_CLEANS},",
        "a_camera_parameter_or_header_field_is_described_twice", "300 300"),
    "header field over another's bytes": (
        "documents/HeaderParams.cpp", "    I16(DM_LASTVALUE, 4098),", "    I16(9999, 4097),",
        "two_header_fields_share_bytes_or_a_field_lies_over_the_fixed_bytes", "4097 4098"),
    "document type": (
        "documents/DataType.h", "    X(dt_NUMTYPES, 5, \"\")", "    X(dt_RAW, 4, \"Raw\") \\",
        "a_document_type_number_is_taken_twice", "4 4"),
    "image process type": (
        "libs/qvip/Qvip.h", "    X(CROSSSECTIONS, 8)", "    X(MEDIAN, 9) \\",
        "a_process_type_of_the_image_library_is_taken_twice", "9 9"),
    "data process type": (
        "libs/qvdp/Qvdp.h", "    X(IMAGE_MATH, 7)", "    X(TRIAL_PROCESSING, 7) \\",
        "a_process_type_of_the_data_library_is_taken_twice", "7 7"),
    "ADC page script name of another list": (
        "documents/CameraParam.h", "    {.id = OSTREL_PARAM_READOUT_AMP, .exs = {1494, S::Short, 2},",
        "    {.id = 9999, .page = {1800, 1801, \"Trial:\", \"AnalogGain\"}},",
        "a_script_name_of_the_ADC_page_is_taken_twice", "9999 107"),
    "ADC page script name of the page's own method": (
        "documents/CameraParam.h", "    {.id = OSTREL_PARAM_READOUT_AMP, .exs = {1494, S::Short, 2},",
        "    {.id = 9999, .page = {1800, 1801, \"Trial:\", \"adcrate\"}},",
        "a_script_name_of_the_ADC_page_is_taken_twice", "101 9999"),
}

# At most this many compiles at once: the machine is shared.
JOBS = max(1, min(int(os.environ.get("LUMETRA_ID_JOBS", "2")), 3))


def ninja_program(build):
    cache = os.path.join(build, "CMakeCache.txt")
    if os.path.exists(cache):
        for line in open(cache, encoding="utf-8", errors="replace"):
            if line.startswith("CMAKE_MAKE_PROGRAM:"):
                return line.split("=", 1)[1].strip()
    return "ninja"


def build_order(build):
    """The objects in the order a build runs their commands."""
    out = subprocess.run([ninja_program(build), "-C", build, "-t", "commands"], capture_output=True,
                         text=True, check=True).stdout
    order = {}
    for line in out.splitlines():
        m = re.search(r" -o (\S+)", line)
        if m and " -c " in line:
            order.setdefault(m.group(1), len(order))
    return order


def dependents(build):
    """Each object with the files its last compile read, as real paths."""
    out = subprocess.run([ninja_program(build), "-C", build, "-t", "deps"], capture_output=True, text=True,
                         check=True).stdout
    deps, current = {}, None
    for line in out.splitlines():
        if line and not line[0].isspace():
            current = line.split(":", 1)[0]
            deps[current] = set()
        elif line.strip() and current is not None:
            deps[current].add(os.path.realpath(os.path.join(build, line.strip())))
    return deps


def syntax_only(command, overlay, changed, copy):
    """The build's command with the copy in place of the file, writing nothing."""
    args = shlex.split(command)
    out, i = [], 0
    while i < len(args):
        a = args[i]
        if a in ("-o", "-MF", "-MT", "-MQ"):
            i += 2
            continue
        if a in ("-MD", "-MMD", "-c"):
            i += 1
            continue
        if os.path.realpath(a) == changed:
            a = copy
        out.append(a)
        i += 1
    # The copy's folder is searched first: every include of the file, by its path from the
    # tree's top, finds the copy.
    first_include = next((k for k, a in enumerate(out) if a.startswith("-I")), 1)
    out[first_include:first_include] = ["-I" + overlay]
    return out + ["-fsyntax-only"]


def first_message(output):
    """The compiler's first diagnostic: up to the second error."""
    lines = output.splitlines()
    errors = [k for k, line in enumerate(lines) if "error:" in line]
    if len(errors) < 2:
        return output
    return "\n".join(lines[:errors[1]])


def run_case(name, src, build, work, order, deps, entries):
    rel, anchor, added, tag, numbers = CASES[name]
    overlay = os.path.join(work, re.sub(r"[^A-Za-z0-9]+", "-", name))
    copy = os.path.join(overlay, rel)
    os.makedirs(os.path.dirname(copy), exist_ok=True)
    text = open(os.path.join(src, rel), encoding="utf-8").read().split("\n")
    at = [k for k, line in enumerate(text) if line.startswith(anchor)]
    if len(at) != 1:
        return f"FAIL {name}: the line '{anchor}' is not in {rel} once"
    text.insert(at[0], added)
    open(copy, "w", encoding="utf-8").write("\n".join(text))
    changed = os.path.realpath(os.path.join(src, rel))

    units = []
    for e in entries:
        obj = re.search(r" -o (\S+)", e["command"])
        obj = obj.group(1) if obj else None
        if obj in order and (changed in deps.get(obj, ()) or os.path.realpath(e["file"]) == changed):
            units.append((order[obj], e))
    units.sort(key=lambda u: u[0])
    if not units:
        return f"FAIL {name}: no file of the build includes {rel}"

    # As ninja: a few at a time in order, no new one once one has failed.
    failed = None
    with concurrent.futures.ThreadPoolExecutor(JOBS) as pool:
        running = {}
        pending = list(units)
        while (pending and failed is None) or running:
            while pending and failed is None and len(running) < JOBS:
                _, e = pending.pop(0)
                cmd = syntax_only(e["command"], overlay, changed, copy)
                running[pool.submit(subprocess.run, cmd, cwd=e["directory"], capture_output=True, text=True)] = e
            done, _ = concurrent.futures.wait(running, return_when=concurrent.futures.FIRST_COMPLETED)
            for f in done:
                e = running.pop(f)
                r = f.result()
                if r.returncode != 0 and failed is None:
                    failed = (e["file"], r.stdout + r.stderr)
    if failed is None:
        return f"FAIL {name}: {rel} with '{added.strip()}' builds ({len(units)} files)"
    unit, output = failed
    message = first_message(output)
    missing = [n for n in numbers.split() if f"{n}}}" not in message]
    if tag not in message or missing:
        return (f"FAIL {name}: the build stops at {unit}, its first message does not name the list and "
                f"both rows ({tag}, {numbers}):\n" + "\n".join(message.splitlines()[:20]))
    return f"ok {name}: the build stops at {os.path.relpath(unit, src)} naming {tag} and rows {numbers}"


def main():
    src, build, work = (os.path.realpath(a) for a in sys.argv[1:4])
    names = sys.argv[4:] or list(CASES)
    os.makedirs(work, exist_ok=True)
    try:
        entries = json.load(open(os.path.join(build, "compile_commands.json"), encoding="utf-8"))
        order = build_order(build)
        deps = dependents(build)
    except (OSError, subprocess.CalledProcessError) as e:
        print(f"FAIL: the build tree {build} cannot be read as a ninja build's: {e}")
        return 1
    if not deps:
        print("FAIL: the build tree has no dependency log: build it first")
        return 1
    failures = 0
    for name in names:
        result = run_case(name, src, build, work, order, deps, entries)
        print(result, flush=True)
        failures += result.startswith("FAIL")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
