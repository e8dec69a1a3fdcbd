#!/usr/bin/env python3
"""Crash-safety soak of `vornak install`: kills it with SIGKILL at random moments and
checks that every file it rewrites is, after each kill, byte for byte the old or the new
version, never anything else.

Two copies of a demo simulator folder get the same changes each round (one recording
per slot altered, the profile given new values and written in a form the tool rewrites),
so the new version of every tracked file differs from the old one:
  - the reference copy runs the install to its end and gives the new bytes;
  - the soak copy runs it and is killed after a random delay (microseconds), then is
    checked against the old and the new bytes, then the install is run again to its
    end there, which must give the new bytes despite whatever the kill left behind.
Temporary files left by a kill (hidden, named with the tool's temporary prefix) must not
change what `vornak list` prints nor what the next install does, and the next install
removes them: the soak counts them after the kill and again after the next install,
which must leave none.

Usage: soak.py VORNAK MAKE_DEMO WORK_FOLDER [--kills N] [--seed S] [--mod M --car C]
"""
import argparse
import hashlib
import os
import random
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import time

TEMP_PREFIX = ".vornak-tmp-"


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def digest(data):
    return hashlib.sha1(data).hexdigest()[:10] if data is not None else "missing"


class Folder:
    """One simulator folder and the files an install of (mod, car) rewrites."""

    def __init__(self, vornak, root, mod, car):
        self.vornak = vornak
        self.root = root
        self.mod = mod
        self.car = car
        listing = self.list_cars()
        rows = [line.split("\t") for line in listing.splitlines()[1:]]
        row = next(r for r in rows if int(r[0]) == mod and int(r[3]) == car)
        self.profile = row[7]
        self.chassis_dir = os.path.dirname(self.profile)
        self.sound_dir = os.path.join(root, "sound")
        options_dir = os.path.join(root, "Mods", "JEX+", row[2], "options")
        self.options = os.path.join(options_dir, "Q3M Engine Sound v1.00.xml")
        self.targets = [os.path.join(self.sound_dir, "snd%d.wav" % i) for i in range(7)]
        self.folders = sorted({self.sound_dir, self.chassis_dir, options_dir})

    def list_cars(self):
        return subprocess.run([self.vornak, "list", "--sim-folder", self.root], check=True,
                              capture_output=True, text=True).stdout

    def install_args(self):
        return [self.vornak, "install", "--mod", str(self.mod), "--car", str(self.car),
                "--sim-folder", self.root]

    def install(self):
        done = subprocess.run(self.install_args(), capture_output=True, text=True)
        if done.returncode != 0:
            raise SystemExit("install failed in %s:\n%s%s" % (self.root, done.stdout, done.stderr))

    def tracked(self):
        return self.targets + [self.profile, self.options]

    def snapshot(self):
        return {p: (read(p) if os.path.exists(p) else None) for p in self.tracked()}

    def recordings(self):
        """The chassis recordings of the seven slots, from the profile as it stands."""
        names = []
        for line in read(self.profile).replace(b"\r\n", b"\n").split(b"\n")[:7]:
            names.append(line.rsplit(b",", 1)[1].strip().strip(b'"').decode("latin-1"))
        return [os.path.join(self.chassis_dir, n) for n in names]

    def temp_files(self):
        return [os.path.join(d, n) for d in self.folders for n in os.listdir(d) if n.startswith(TEMP_PREFIX)]


def wait_for_temp(folder, proc, timeout=5.0):
    """The moment a temporary file shows in `folder`; None when the process ends first."""
    end = time.perf_counter() + timeout
    while time.perf_counter() < end:
        if any(n.startswith(TEMP_PREFIX) for n in os.listdir(folder)):
            return time.perf_counter()
        if proc.poll() is not None:
            return None
    return None


def change_inputs(folder, round_no, base_profile_rows):
    """Makes this round's install write something new into every tracked file."""
    for slot, path in enumerate(folder.recordings()):
        data = bytearray(read(path))
        # A sample byte deep in the data chunk; the header stays valid.
        at = 44 + ((round_no * 131 + slot * 17) % (len(data) - 44))
        data[at] = (data[at] + 1 + round_no % 255) & 0xFF  # never a multiple of 256
        write(path, bytes(data))
    rows = []
    for slot, row in enumerate(base_profile_rows):
        fields = row.split(b",")
        # MaxRpm moves every round, so the options file's entries change too.
        fields[2] = str(int(fields[2]) + (round_no % 97) + slot).encode()
        rows.append(b",".join(fields))
    # LF line ends and a space after each comma: the tool rewrites them as CR LF, no spaces.
    write(folder.profile, b"\n".join(r.replace(b",", b", ") for r in rows) + b"\n")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("vornak")
    ap.add_argument("make_demo")
    ap.add_argument("work")
    ap.add_argument("--kills", dest="rounds", type=int, default=500)
    ap.add_argument("--seed", type=int, default=int(time.time()))
    ap.add_argument("--mod", type=int, default=0)
    ap.add_argument("--car", type=int, default=1)
    args = ap.parse_args()
    rng = random.Random(args.seed)

    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    demo = os.path.join(args.work, "demo")
    subprocess.run([args.make_demo, demo], check=True, stdout=subprocess.DEVNULL)
    shutil.copytree(demo, os.path.join(args.work, "reference"))
    ref = Folder(args.vornak, os.path.join(args.work, "reference"), args.mod, args.car)
    soak_root = os.path.join(args.work, "soak")
    shutil.copytree(demo, soak_root)
    soak = Folder(args.vornak, soak_root, args.mod, args.car)
    base_rows = read(soak.profile).replace(b"\r\n", b"\n").split(b"\n")[:7]
    baseline_listing = soak.list_cars().replace(soak_root, "<root>")

    # How long one install takes, start to end of the process, and how long its writes
    # take: from the first temporary file in the sound folder to the rename of the
    # options file, its last write.
    durations, windows = [], []
    for _ in range(15):
        before = os.stat(soak.options).st_ino
        t0 = time.perf_counter()
        proc = subprocess.Popen(soak.install_args(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        first = wait_for_temp(soak.sound_dir, proc)
        last = None
        while first is not None and last is None:
            if os.stat(soak.options).st_ino != before:
                last = time.perf_counter()
            elif proc.poll() is not None:
                break
        proc.wait()
        durations.append(time.perf_counter() - t0)
        if first is not None and last is not None:
            windows.append(last - first)
    install_s = statistics.median(durations)
    writes_s = statistics.median(windows) if windows else install_s
    for f in (ref, soak):
        shutil.rmtree(f.root)
        shutil.copytree(demo, f.root)
    print("soak: install of mod %d car %d takes %.1f ms, its writes %.1f ms (medians of %d); seed %d; %d kills"
          % (args.mod, args.car, install_s * 1e3, writes_s * 1e3, len(durations), args.seed, args.rounds))

    # One kill in ten lands anywhere in the run (the reads, the start-up); the others a
    # random number of microseconds after the first temporary file appeared, so that
    # they land inside the copies and writes.
    counts = {"kills": 0, "old": 0, "new": 0, "mixed": 0, "killed_inside_writes": 0,
              "exited_before_kill": 0, "temp_files_left": 0, "rounds_with_temp": 0,
              "temp_after_next": 0}
    file_outcome = {"old": 0, "new": 0}
    problems = []
    round_no = 0
    while counts["kills"] < args.rounds:
        round_no += 1
        for f in (ref, soak):
            change_inputs(f, round_no, base_rows)
        old = soak.snapshot()
        ref.install()
        new = ref.snapshot()
        for path in soak.tracked():
            rel = os.path.relpath(path, soak.root)
            if old[path] == new[os.path.join(ref.root, rel)]:
                raise SystemExit("round %d: %s is the same before and after; the soak needs them to differ" % (round_no, rel))

        anywhere = rng.random() < 0.1
        delay = rng.uniform(0.0, install_s * 1.2 if anywhere else writes_s * 1.15)
        proc = subprocess.Popen(soak.install_args(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        start = time.perf_counter()
        if not anywhere:
            start = wait_for_temp(soak.sound_dir, proc) or time.perf_counter()
        while time.perf_counter() - start < delay:  # spin: sleep() is too coarse for microseconds
            pass
        exited = proc.poll() is not None
        if not exited:
            os.kill(proc.pid, signal.SIGKILL)
        proc.wait()
        counts["kills"] += 0 if exited else 1
        counts["exited_before_kill"] += 1 if exited else 0

        states = []
        for path in soak.tracked():
            rel = os.path.relpath(path, soak.root)
            now = read(path) if os.path.exists(path) else None
            if now == old[path]:
                states.append("old")
            elif now == new[os.path.join(ref.root, rel)]:
                states.append("new")
            else:
                states.append("other")
                problems.append("round %d, delay %.0f us: %s is neither old (%s) nor new (%s) but %s"
                                % (round_no, delay * 1e6, rel, digest(old[path]),
                                   digest(new[os.path.join(ref.root, rel)]), digest(now)))
        if "other" in states:
            counts["mixed"] += 1
        if exited:
            # Finished before its kill: every file must be new; counted apart from the kills.
            if any(s != "new" for s in states):
                problems.append("round %d: an install that ended left files that are not new" % round_no)
        elif "other" in states:
            pass
        elif all(s == "old" for s in states):
            counts["old"] += 1
        elif all(s == "new" for s in states):
            counts["new"] += 1
        else:
            counts["killed_inside_writes"] += 1
        if not exited:
            for state in states:
                if state in file_outcome:
                    file_outcome[state] += 1
        temps = soak.temp_files()
        if temps:
            counts["rounds_with_temp"] += 1
            counts["temp_files_left"] += len(temps)
            # Hidden leftovers change nothing the tool lists or reads.
            if soak.list_cars().replace(soak_root, "<root>") != baseline_listing:
                problems.append("round %d: vornak list changed while %d temporary files were left" % (round_no, len(temps)))
        # The next install runs over whatever the kill left and must complete the round.
        soak.install()
        after = soak.snapshot()
        for path in soak.tracked():
            rel = os.path.relpath(path, soak.root)
            if after[path] != new[os.path.join(ref.root, rel)]:
                problems.append("round %d: install after the kill left %s different from the reference" % (round_no, rel))
        # The soak removes nothing itself: what a kill left is the next install's to remove.
        remaining = soak.temp_files()
        counts["temp_after_next"] += len(remaining)
        if remaining:
            problems.append("round %d: the install after the kill left %d temporary files: %s"
                            % (round_no, len(remaining), ", ".join(os.path.basename(t) for t in remaining)))

    counts["rounds"] = round_no
    print("soak: %(rounds)d installs started, %(kills)d killed (%(exited_before_kill)d ended before their kill); after a kill: "
          "%(old)d all old, %(new)d all new, %(killed_inside_writes)d some old and some new, "
          "%(mixed)d with a file neither old nor new; %(temp_files_left)d temporary files left "
          "in %(rounds_with_temp)d rounds, %(temp_after_next)d left after the next install" % counts)
    print("soak: files checked after the kills: %d old, %d new (%d tracked files a round)"
          % (file_outcome["old"], file_outcome["new"], len(soak.tracked())))
    print("kills=%(kills)d old=%(old)d new=%(new)d partial=%(killed_inside_writes)d mixed=%(mixed)d "
          "temp_left=%(temp_files_left)d temp_after_next=%(temp_after_next)d" % counts)
    for p in problems[:20]:
        print("PROBLEM: " + p, file=sys.stderr)
    if problems:
        print("soak: %d problems" % len(problems), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
