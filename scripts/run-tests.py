#!/usr/bin/env python3
"""Runs every test of a build folder, several tests to a process.

Usage: run-tests.py <build folder> <jobs> <paced list>...

Each test program starts in about a third of a second under the sanitizers (the
dynamic loader, the shadow memory, the leak scan at exit), which was a third of
the suite's time when every test had a process of its own. Here the tests of one
program run in batches (shards) of a few at a time through --gtest_filter, the
longest first, `jobs` processes at once.

A test fails as it would alone: its own failure, a crash or sanitizer report
while it runs (the batch's remaining tests start again in a new process), or
running past its time-out. A report at exit, where no test can be named (a leak),
runs each test of that batch alone to find the one. A failed test paced by real
time (the lists named) runs once more alone, and the log names it; any other
failure, or a second one, fails the run.
"""
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import threading
import time
from concurrent.futures import FIRST_COMPLETED, ThreadPoolExecutor, wait

SHARD_SECONDS = 20.0  # aimed length of one batch where past times are known
SHARD_TESTS = 8  # tests in one batch where they are not
RUN = re.compile(r"^\[ RUN      \] (\S+)")
END = re.compile(r"^\[ +(OK|FAILED|SKIPPED) +\] (\S+)")


class Test:
    def __init__(self, entry):
        self.name = entry["name"]
        command = entry["command"]
        self.command = command
        self.program = command[0]
        # Tests that are no GoogleTest case (a script) run alone, as ctest would.
        self.gtest = next((a.split("=", 1)[1] for a in command if a.startswith("--gtest_filter=")), None)
        props = {p["name"]: p["value"] for p in entry.get("properties", [])}
        self.cwd = props.get("WORKING_DIRECTORY", os.getcwd())
        self.env = dict(e.split("=", 1) for e in props.get("ENVIRONMENT", []))
        self.timeout = float(props.get("TIMEOUT", 600))
        self.cost = 0.0


def load_tests(build):
    out = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"], check=True,
                         capture_output=True, text=True).stdout
    return [Test(t) for t in json.loads(out)["tests"]]


def load_costs(build, tests):
    """Past times: ctest's own record, then this runner's, the later winning."""
    by_name = {t.name: t for t in tests}
    sources = ((os.path.join(build, "Testing", "Temporary", "CTestCostData.txt"), 2),  # <name> <runs> <cost>
               (os.path.join(build, "Testing", "run-tests-costs.txt"), 1))  # <name> <cost>
    for path, fields in sources:
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                for line in f:
                    if line.startswith("---"):
                        break
                    parts = line.rstrip("\n").rsplit(" ", fields)
                    if len(parts) == fields + 1 and parts[0] in by_name:
                        try:
                            by_name[parts[0]].cost = float(parts[-1])
                        except ValueError:
                            pass
        except OSError:
            pass


def shards_of(tests):
    by_program = {}
    shards = []
    for t in tests:
        if t.gtest is None:
            shards.append([t])
        else:
            by_program.setdefault((t.program, t.cwd), []).append(t)
    for group in by_program.values():
        known = all(t.cost > 0 for t in group)
        group.sort(key=lambda t: -t.cost)
        if known:
            # First fit, longest first: a slow test gets a batch of its own.
            bins = []
            for t in group:
                for b in bins:
                    if sum(x.cost for x in b) + t.cost <= SHARD_SECONDS:
                        b.append(t)
                        break
                else:
                    bins.append([t])
            shards += bins
        else:
            shards += [group[i:i + SHARD_TESTS] for i in range(0, len(group), SHARD_TESTS)]
    shards.sort(key=lambda s: -(sum(t.cost for t in s) or len(s)))
    return shards


class Runner:
    def __init__(self, build, jobs):
        self.jobs = jobs
        self.lock = threading.Lock()
        self.results = {}  # name -> (status, seconds, output)
        # Each program's output of this run only (appended to batch by batch).
        self.log_dir = os.path.join(build, "Testing", "shards")
        shutil.rmtree(self.log_dir, ignore_errors=True)
        os.makedirs(self.log_dir)
        self.count = 0
        self.total = 0

    def report(self, test, status, seconds, output):
        with self.lock:
            self.results[test.name] = (status, seconds, output)
            self.count += 1
            print(f"{self.count:5d}/{self.total} {status:8s} {seconds:7.2f} s  {test.name}", flush=True)

    def run_command(self, test):
        env = dict(os.environ)
        env.update(test.env)
        started = time.monotonic()
        try:
            done = subprocess.run(test.command, cwd=test.cwd, env=env, stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, text=True, errors="replace", timeout=test.timeout)
            status, output = ("passed" if done.returncode == 0 else "failed"), done.stdout
        except subprocess.TimeoutExpired as e:
            status, output = "timeout", (e.stdout or b"").decode(errors="replace") if isinstance(e.stdout, bytes) else (e.stdout or "")
        self.report(test, status, time.monotonic() - started, output)
        return [], False

    def run_batch(self, batch, alone=False):
        """Runs one batch; returns the tests to run again in a new process."""
        if batch[0].gtest is None:
            return self.run_command(batch[0])
        by_gtest = {t.gtest: t for t in batch}
        env = dict(os.environ)
        env.update(batch[0].env)
        args = [batch[0].program, "--gtest_filter=" + ":".join(t.gtest for t in batch),
                "--gtest_also_run_disabled_tests"]
        proc = subprocess.Popen(args, cwd=batch[0].cwd, env=env, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True, errors="replace", bufsize=1,
                                start_new_session=True)
        current = None
        started = time.monotonic()
        lines = []
        ended = set()
        timed_out = [False]

        def kill_group():
            try:
                os.killpg(proc.pid, signal.SIGKILL)
            except OSError:
                pass

        def watchdog():
            while proc.poll() is None:
                time.sleep(1)
                c = current
                if c is not None and time.monotonic() - c[1] > by_gtest[c[0]].timeout:
                    timed_out[0] = True
                    kill_group()
                    return
            # A process the tests started and left behind would hold the output open.
            time.sleep(5)
            kill_group()

        threading.Thread(target=watchdog, daemon=True).start()
        for line in proc.stdout:
            lines.append(line)
            m = RUN.match(line)
            if m and m.group(1) in by_gtest:
                current = (m.group(1), time.monotonic(), len(lines) - 1)
                continue
            m = END.match(line)
            if m and current and m.group(2) == current[0]:
                t = by_gtest[current[0]]
                status = {"OK": "passed", "FAILED": "failed", "SKIPPED": "skipped"}[m.group(1)]
                self.report(t, status, time.monotonic() - current[1], "".join(lines[current[2]:]))
                ended.add(t.gtest)
                current = None
        code = proc.wait()
        with open(os.path.join(self.log_dir, os.path.basename(batch[0].program) + ".log"), "a") as f:
            f.write("".join(lines))
        if current:
            # The process died or was stopped inside this test.
            t = by_gtest[current[0]]
            why = "timeout" if timed_out[0] else "crashed"
            self.report(t, why, time.monotonic() - current[1], "".join(lines[current[2]:]))
            ended.add(t.gtest)
        rest = [t for t in batch if t.gtest not in ended]
        with self.lock:
            all_passed = all(self.results.get(t.name, ("",))[0] in ("passed", "skipped") for t in batch)
        if code != 0 and not current and not rest and all_passed and not alone:
            # A report at exit (a leak) names no test: each runs alone to find it.
            for t in batch:
                with self.lock:
                    if self.results.get(t.name, ("",))[0] == "passed":
                        del self.results[t.name]
                        self.count -= 1
            return [[t] for t in batch], True
        if code != 0 and not current and not rest and all_passed and alone:
            t = batch[0]
            with self.lock:
                self.results[t.name] = ("failed", time.monotonic() - started,
                                        "".join(lines) + f"\n(exit code {code} after the test)\n")
            return [], False
        if rest and (code == 0 or not ended):
            # Named but not run (gtest found no such test), or the process failed
            # before its first test.
            for t in rest:
                self.report(t, "notrun" if code == 0 else "crashed", 0.0, "".join(lines))
            return [], False
        return ([rest] if rest else []), False

    def run(self, tests):
        self.total = len(tests)
        queue = [(s, False) for s in shards_of(tests)]
        with ThreadPoolExecutor(self.jobs) as pool:
            pending = set()
            while queue or pending:
                while queue and len(pending) < self.jobs:
                    batch, alone = queue.pop(0)
                    pending.add(pool.submit(self.run_batch, batch, alone))
                finished, _ = wait(pending, return_when=FIRST_COMPLETED)
                for f in finished:
                    pending.discard(f)
                    again, alone = f.result()
                    queue = [(b, alone) for b in again] + queue


def main():
    build, jobs = sys.argv[1], int(sys.argv[2])
    paced_patterns = []
    for path in sys.argv[3:]:
        with open(path, encoding="utf-8") as f:
            for line in f:
                parts = line.split()
                if len(parts) >= 2 and not line.startswith("#"):
                    paced_patterns.append(parts[1])
    paced = re.compile("^(" + "|".join(paced_patterns) + ")$") if paced_patterns else None
    tests = load_tests(build)
    load_costs(build, tests)
    runner = Runner(build, jobs)
    start = time.monotonic()
    runner.run(tests)
    with open(os.path.join(build, "Testing", "run-tests-costs.txt"), "w", encoding="utf-8") as f:
        for name, (status, seconds, _) in sorted(runner.results.items()):
            if status == "passed":
                f.write(f"{name} {seconds:.3f}\n")

    by_name = {t.name: t for t in tests}
    for t in tests:  # a test nothing reported on counts as failed, never as passed
        runner.results.setdefault(t.name, ("notrun", 0.0, "(no result was read for this test)\n"))
    failed = sorted(n for n, r in runner.results.items() if r[0] in ("failed", "crashed", "timeout", "notrun"))
    skipped = sum(1 for r in runner.results.values() if r[0] == "skipped")
    print(f"run-tests: {len(tests)} tests, {len(failed)} failed, {skipped} skipped, "
          f"{time.monotonic() - start:.0f} s", flush=True)
    hard = [n for n in failed if not (paced and paced.match(n))]
    for n in failed:
        print(f"\n===== {runner.results[n][0]}: {n}\n{runner.results[n][2]}", flush=True)
    if hard:
        for n in hard:
            print(f"run-tests: {n} failed (not paced by real time: not run again)")
        return 1
    retry = [by_name[n] for n in failed]
    if not retry:
        return 0
    print(f"run-tests: running {len(retry)} test(s) paced by real time once more:")
    for t in retry:
        print(f"run-tests: retry {t.name}", flush=True)
    names = "|".join(re.sub(r"([][\\.*^$()+?{}|])", r"\\\1", t.name) for t in retry)  # ctest's own regex
    return subprocess.run(["ctest", "--test-dir", build, "--output-on-failure", "--timeout", "600",
                           "-R", f"^({names})$"]).returncode


if __name__ == "__main__":
    sys.exit(main())
