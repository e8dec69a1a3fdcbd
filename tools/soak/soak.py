#!/usr/bin/env python3
"""Crash-safety soak of `vornak install` and `vornak restore`: kills them with SIGKILL at
random moments and checks that every file they rewrite is, after each kill, byte for
byte the old or the new version, never anything else, and that the backup store stays
sound.

Install kills. A copy of a demo simulator folder gets new inputs each round (one
recording per slot altered, the profile given new values and written in a form the tool
rewrites), so the new version of every tracked file differs from the old one. The new
bytes are worked out here from the rules, never taken from the tool: each snd*.wav the
recording the profile names, the profile as its writer gives it, the options file as the
patch of its 39 entries gives it (tools/breadth/expected.py), and every other round,
installed with --delete-exe, the mod executable gone. The install is killed after a
random delay (microseconds), the folder is checked against the old and the new bytes,
then the install is run again to its end, which must give the new bytes despite
whatever the kill left behind; after a --delete-exe round a restore must bring the
executable back with the rest.
Temporary files left by a kill (hidden, named with the tool's temporary prefix) must not
change what `vornak list` prints nor what the next install does, and the next install
removes them: the soak counts them after the kill and again after the next install,
which must leave none.

Restore kills. `vornak restore --backup ID` of a backup whose files differ from today's
is killed the same way; after the kill every tracked file is the old bytes or the ones
the backup holds.

After every kill, of either kind:
  - every backup `vornak backups` lists is complete: each stored copy its manifest names
    is there with that size and SHA-256 (checked here, not by the tool);
  - a backup made by the killed run is the state the soak saw before that run, and
    `vornak restore` of the latest listed backup, run to its end, brings back exactly
    the state the soak saw when that backup was made.

Usage: soak.py VORNAK MAKE_DEMO WORK_FOLDER [--kills N] [--restore-kills N] [--seed S]
               [--mod M --car C]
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

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "breadth"))
import expected  # noqa: E402  the rules' own answers, worked out without the tool

TEMP_PREFIX = ".vornak-tmp-"


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def digest(data):
    return hashlib.sha1(data).hexdigest()[:10] if data is not None else "missing"


def sha256(data):
    return hashlib.sha256(data).hexdigest() if data is not None else None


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
        self.store = os.path.join(root, "vornak-backups")
        # The catalog names each mod's executable after its folder.
        self.exe = os.path.join(root, row[2].lower() + ".exe")

    def list_cars(self):
        return subprocess.run([self.vornak, "list", "--sim-folder", self.root], check=True,
                              capture_output=True, text=True).stdout

    def install_args(self, delete_exe=False):
        return [self.vornak, "install", "--mod", str(self.mod), "--car", str(self.car),
                "--sim-folder", self.root] + (["--delete-exe"] if delete_exe else [])

    def install(self, delete_exe=False):
        done = subprocess.run(self.install_args(delete_exe), capture_output=True, text=True)
        if done.returncode != 0:
            raise SystemExit("install failed in %s:\n%s%s" % (self.root, done.stdout, done.stderr))

    def tracked(self):
        return self.targets + [self.profile, self.options, self.exe]

    def expected_install(self, pristine_options, delete_exe):
        """What an install of the folder as it stands must leave in each tracked file,
        worked out from the rules: each target the recording the profile names, the
        profile as its writer gives it, the options file as the patch of its entries
        gives it, the executable deleted with --delete-exe and kept without."""
        params, names = expected.parse_profile(read(self.profile))
        out = {t: read(os.path.join(self.chassis_dir, os.fsdecode(n))) for t, n in zip(self.targets, names)}
        out[self.profile] = expected.format_profile(params, names)
        # The patch replaces whole value lines only, so it gives the same file from the
        # demo's own as from any earlier install's.
        out[self.options] = expected.patch_options(pristine_options, params)
        out[self.exe] = None if delete_exe else (read(self.exe) if os.path.exists(self.exe) else None)
        return out

    def snapshot(self):
        return {p: (read(p) if os.path.exists(p) else None) for p in self.tracked()}

    def recordings(self):
        """The chassis recordings of the seven slots, from the profile as it stands."""
        names = []
        for line in read(self.profile).replace(b"\r\n", b"\n").split(b"\n")[:7]:
            names.append(line.rsplit(b",", 1)[1].strip().strip(b'"').decode("latin-1"))
        return [os.path.join(self.chassis_dir, n) for n in names]

    def temp_files(self):
        folders = self.folders + [self.store, os.path.join(self.store, "objects"), os.path.join(self.store, "manifests")]
        return [os.path.join(d, n) for d in folders if os.path.isdir(d)
                for n in os.listdir(d) if n.startswith(TEMP_PREFIX)]

    def rel(self, path):
        return os.path.relpath(path, self.root).replace(os.sep, "/")

    def state(self):
        """The tracked files' SHA-256 (None: absent), by path below the folder."""
        return {self.rel(p): sha256(data) for p, data in self.snapshot().items()}

    def car_args(self):
        return ["--mod", str(self.mod), "--car", str(self.car), "--sim-folder", self.root]

    def backups(self):
        """The ids `vornak backups` lists for this car, newest first."""
        out = subprocess.run([self.vornak, "backups"] + self.car_args(), check=True,
                             capture_output=True, text=True).stdout
        return [line.split("\t")[0] for line in out.splitlines()[1:]]

    def restore_args(self, backup_id=None):
        return [self.vornak, "restore"] + self.car_args() + (["--backup", backup_id] if backup_id else [])

    def incomplete_backups(self, ids, verified):
        """What is wrong with the listed backups: a stored copy missing, or not the size
        and SHA-256 its manifest names. `verified` remembers copies already checked (by
        name and inode: a copy is only ever replaced whole)."""
        wrong = []
        for backup_id in ids:
            manifest = os.path.join(self.store, "manifests", backup_id)
            try:
                lines = read(manifest).split(b"\n")
            except OSError as e:
                wrong.append("%s: manifest unreadable (%s)" % (backup_id, e))
                continue
            for line in lines:
                fields = line.split(b"\t")
                if fields[0] != b"file" or len(fields) < 4:
                    continue
                size, digest_hex, rel = int(fields[1]), fields[2].decode(), fields[3].decode("latin-1")
                obj = os.path.join(self.store, "objects", digest_hex)
                try:
                    key = (digest_hex, os.stat(obj).st_ino)
                except OSError:
                    wrong.append("%s: the copy of %s is missing" % (backup_id, rel))
                    continue
                if key in verified:
                    continue
                data = read(obj)
                if len(data) != size or hashlib.sha256(data).hexdigest() != digest_hex:
                    wrong.append("%s: the copy of %s is not the bytes its manifest names" % (backup_id, rel))
                else:
                    verified.add(key)
        return wrong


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
    """Makes this round's install write something new into every tracked file, and puts
    back the mod executable an earlier --delete-exe install took, as a user reinstalling
    the mod would."""
    if not os.path.exists(folder.exe):
        write(folder.exe, b"mod executable, put back for round %d\r\n" % round_no)
    for slot, path in enumerate(folder.recordings()):
        data = bytearray(read(path))
        # A sample byte deep in the data chunk; the header stays valid.
        at = 44 + ((round_no * 131 + slot * 17) % (len(data) - 44))
        data[at] = (data[at] + 1 + round_no % 255) & 0xFF  # never a multiple of 256
        write(path, bytes(data))
    write_profile(folder, round_no, base_profile_rows)


def write_profile(folder, round_no, base_profile_rows):
    """The profile this round installs; a restore may have put back an older one."""
    rows = []
    for slot, row in enumerate(base_profile_rows):
        fields = row.split(b",")
        # MaxRpm moves every round, so the options file's entries change too.
        fields[2] = str(int(fields[2]) + (round_no % 97) + slot).encode()
        rows.append(b",".join(fields))
    # LF line ends and a space after each comma: the tool rewrites them as CR LF, no spaces.
    write(folder.profile, b"\n".join(r.replace(b",", b", ") for r in rows) + b"\n")


class Ledger:
    """The state the soak saw when each listed backup was made, and the store's checks
    after every run of the tool."""

    def __init__(self, folder, problems):
        self.folder = folder
        self.problems = problems
        # backup id -> the state before the run that made it, of the files that run could
        # change (an install without --delete-exe answers for no executable)
        self.known = {}
        self.listed = []    # newest first
        self.verified = set()
        self.restores_checked = 0
        self.made_by_killed = 0
        self.listed_checked = 0  # listed backups checked for completeness, summed over the runs
        self.incomplete = 0

    def install_covers(self, delete_exe):
        return {self.folder.rel(p) for p in self.folder.targets + [self.folder.profile, self.folder.options] +
                ([self.folder.exe] if delete_exe else [])}

    def differs_from_today(self, backup_id, today):
        return any(today[r] != v for r, v in self.known[backup_id].items())

    def after_run(self, label, state_before, killed, covers):
        """A run of the tool has ended (to its end, or killed): what it made must be
        the state before it, and every listed backup complete."""
        ids = self.folder.backups()
        made = [i for i in ids if i not in self.known]
        # A run that changed nothing need keep no backup.
        unchanged = self.folder.state() == state_before
        if len(made) > 1 or (not killed and len(made) != 1 and not (unchanged and not made)):
            self.problems.append("%s: %d backups appeared (%s)" % (label, len(made), ", ".join(made)))
        for backup_id in made:
            self.known[backup_id] = {r: state_before[r] for r in covers}
        if killed:
            self.made_by_killed += len(made)
        for backup_id in [i for i in self.known if i not in ids]:
            del self.known[backup_id]  # pruned: only the newest of each car are kept
        self.listed_checked += len(ids)
        for wrong in self.folder.incomplete_backups(ids, self.verified):
            self.incomplete += 1
            self.problems.append("%s: listed backup incomplete: %s" % (label, wrong))
        self.listed = ids

    def restore_latest(self, label):
        """`vornak restore` of the latest listed backup, run to its end, must bring back
        exactly the state the soak saw when that backup was made."""
        if not self.listed:
            return
        latest = self.listed[0]
        before = self.folder.state()
        done = subprocess.run(self.folder.restore_args(), capture_output=True, text=True)
        self.restores_checked += 1
        if done.returncode != 0:
            self.problems.append("%s: restore of the latest backup %s refused: %s"
                                 % (label, latest, (done.stderr or done.stdout).strip().replace("\n", " | ")))
            self.after_run(label + ", refused restore of the latest", before, killed=True,
                           covers=set(self.known[latest]))
            return
        now = self.folder.state()
        wanted = self.known[latest]
        differing = sorted(r for r in wanted if now.get(r) != wanted[r])
        untouchable = sorted(r for r in now if r not in wanted and now[r] != before[r])
        if untouchable:
            self.problems.append("%s: restore of the latest backup %s changed %s, which that backup does not hold"
                                 % (label, latest, ", ".join(untouchable)))
        if differing:
            self.problems.append("%s: restore of the latest backup %s left %s different from the state it recorded"
                                 % (label, latest, ", ".join("%s (%s, recorded %s)" % (
                                     r, (now[r] or "missing")[:10], (wanted[r] or "missing")[:10])
                                     for r in differing)))
        self.after_run(label + ", restore of the latest", before, killed=False, covers=set(wanted))


def kill_after(args, watch_dir, rng, whole_s, writes_s):
    """Starts `args` and kills it: one time in ten anywhere in the run (the reads, the
    start-up), otherwise a random number of microseconds after the first temporary file
    showed in `watch_dir`, so that the kill lands inside the copies and writes. Returns
    (delay, whether it ended before its kill)."""
    anywhere = rng.random() < 0.1
    delay = rng.uniform(0.0, whole_s * 1.2 if anywhere else writes_s * 1.15)
    proc = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    start = time.perf_counter()
    if not anywhere:
        start = wait_for_temp(watch_dir, proc) or time.perf_counter()
    while time.perf_counter() - start < delay:  # spin: sleep() is too coarse for microseconds
        pass
    exited = proc.poll() is not None
    if not exited:
        os.kill(proc.pid, signal.SIGKILL)
    proc.wait()
    return delay, exited


def timed_runs(args_for_run, watch_dir, runs=15):
    """Median time of a whole run and of its writes (first temporary file in `watch_dir`
    to the end of the process)."""
    durations, windows = [], []
    for n in range(runs):
        t0 = time.perf_counter()
        proc = subprocess.Popen(args_for_run(n), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        first = wait_for_temp(watch_dir, proc)
        proc.wait()
        end = time.perf_counter()
        durations.append(end - t0)
        if first is not None:
            windows.append(end - first)
    whole = statistics.median(durations)
    return whole, statistics.median(windows) if windows else whole


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("vornak")
    ap.add_argument("make_demo")
    ap.add_argument("work")
    ap.add_argument("--kills", dest="rounds", type=int, default=500)
    ap.add_argument("--restore-kills", type=int, default=500)
    ap.add_argument("--seed", type=int, default=int(time.time()))
    ap.add_argument("--mod", type=int, default=0)
    ap.add_argument("--car", type=int, default=1)
    ap.add_argument("--timing-runs", type=int, default=15, help="runs timed to aim the kills (default 15)")
    args = ap.parse_args()
    rng = random.Random(args.seed)

    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    demo = os.path.join(args.work, "demo")
    subprocess.run([args.make_demo, demo], check=True, stdout=subprocess.DEVNULL)
    soak_root = os.path.join(args.work, "soak")
    shutil.copytree(demo, soak_root)
    soak = Folder(args.vornak, soak_root, args.mod, args.car)
    base_rows = read(soak.profile).replace(b"\r\n", b"\n").split(b"\n")[:7]
    pristine_options = read(soak.options)
    baseline_listing = soak.list_cars().replace(soak_root, "<root>")

    # How long one install takes, start to end of the process, and how long its writes
    # take: from the first temporary file in the sound folder to the rename of the
    # options file, its last write.
    durations, windows = [], []
    for _ in range(args.timing_runs):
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
    shutil.rmtree(soak.root)
    shutil.copytree(demo, soak.root)
    print("soak: install of mod %d car %d takes %.1f ms, its writes %.1f ms (medians of %d); seed %d; "
          "%d install kills, %d restore kills"
          % (args.mod, args.car, install_s * 1e3, writes_s * 1e3, len(durations), args.seed, args.rounds,
             args.restore_kills))

    counts = {"kills": 0, "old": 0, "new": 0, "mixed": 0, "killed_inside_writes": 0,
              "exited_before_kill": 0, "temp_files_left": 0, "rounds_with_temp": 0,
              "temp_after_next": 0, "exe_rounds": 0, "exe_restored": 0}
    file_outcome = {"old": 0, "new": 0}
    problems = []
    ledger = Ledger(soak, problems)

    def check_temps(label, tally):
        temps = soak.temp_files()
        if temps:
            tally["rounds_with_temp"] += 1
            tally["temp_files_left"] += len(temps)
            # Hidden leftovers change nothing the tool lists or reads.
            if soak.list_cars().replace(soak_root, "<root>") != baseline_listing:
                problems.append("%s: vornak list changed while %d temporary files were left" % (label, len(temps)))

    def check_none_left(label, tally):
        # The soak removes nothing itself: what a kill left is the next run's to remove.
        remaining = soak.temp_files()
        tally["temp_after_next"] += len(remaining)
        if remaining:
            problems.append("%s: the run after the kill left %d temporary files: %s"
                            % (label, len(remaining), ", ".join(os.path.basename(t) for t in remaining)))

    round_no = 0
    while counts["kills"] < args.rounds:
        round_no += 1
        # Every other round deletes the mod executable too.
        delete_exe = round_no % 2 == 0
        label = "install round %d%s" % (round_no, " (--delete-exe)" if delete_exe else "")
        change_inputs(soak, round_no, base_rows)
        old = soak.snapshot()
        old_state = soak.state()
        new = soak.expected_install(pristine_options, delete_exe)
        changing = [p for p in soak.tracked() if old[p] != new[p]]
        for path in soak.targets + [soak.profile, soak.options]:
            if path not in changing:
                raise SystemExit("round %d: %s is the same before and after; the soak needs them to differ"
                                 % (round_no, soak.rel(path)))
        counts["exe_rounds"] += 1 if delete_exe else 0

        delay, exited = kill_after(soak.install_args(delete_exe), soak.sound_dir, rng, install_s, writes_s)
        counts["kills"] += 0 if exited else 1
        counts["exited_before_kill"] += 1 if exited else 0

        states = []
        for path in soak.tracked():
            rel = soak.rel(path)
            now = read(path) if os.path.exists(path) else None
            if now == old[path] and path not in changing:
                continue
            if now == old[path]:
                states.append("old")
            elif now == new[path]:
                states.append("new")
            else:
                states.append("other")
                problems.append("%s, delay %.0f us: %s is neither old (%s) nor new (%s) but %s"
                                % (label, delay * 1e6, rel, digest(old[path]), digest(new[path]), digest(now)))
        if "other" in states:
            counts["mixed"] += 1
        if exited:
            # Finished before its kill: every file must be new; counted apart from the kills.
            if any(s != "new" for s in states):
                problems.append("%s: an install that ended left files that are not new" % label)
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
        check_temps(label, counts)
        ledger.after_run(label, old_state, killed=not exited, covers=ledger.install_covers(delete_exe))
        # The latest backup brings back what it recorded, over whatever the kill left.
        ledger.restore_latest(label)
        # The next install runs over whatever the kill and the restore left and must
        # complete the round, from this round's profile.
        write_profile(soak, round_no, base_rows)
        before_install = soak.state()
        if not delete_exe:
            # A restore in between may have brought back a state without the executable.
            new[soak.exe] = read(soak.exe) if os.path.exists(soak.exe) else None
        soak.install(delete_exe)
        ledger.after_run(label + ", the next install", before_install, killed=False,
                         covers=ledger.install_covers(delete_exe))
        after = soak.snapshot()
        for path in soak.tracked():
            if after[path] != new[path]:
                problems.append("%s: the install after the kill left %s %s, not %s as the rules give"
                                % (label, soak.rel(path), digest(after[path]), digest(new[path])))
        check_none_left(label, counts)
        if delete_exe:
            # What that install deleted, the executable included, a restore brings back.
            ledger.restore_latest(label + ", after the install that deleted the executable")
            had = before_install[soak.rel(soak.exe)]
            if had is not None:
                if os.path.exists(soak.exe) and sha256(read(soak.exe)) == had:
                    counts["exe_restored"] += 1
                else:
                    problems.append("%s: the restore after the install did not bring back %s"
                                    % (label, soak.rel(soak.exe)))
    counts["rounds"] = round_no
    install_restores = ledger.restores_checked

    # Restore kills: each round restores a listed backup whose files differ from today's.
    restore = {"kills": 0, "old": 0, "restored": 0, "partial": 0, "mixed": 0, "exited_before_kill": 0,
               "temp_files_left": 0, "rounds_with_temp": 0, "temp_after_next": 0, "rounds": 0}
    restore_files = {"old": 0, "restored": 0}

    def pick_backup():
        today = soak.state()
        choices = [i for i in ledger.listed if ledger.differs_from_today(i, today)]
        while not choices:
            # Every listed backup is today's state: one more install gives another.
            change_inputs(soak, round_no + restore["rounds"] + 1000, base_rows)
            before = soak.state()
            soak.install()
            ledger.after_run("an install for the restore kills", before, killed=False,
                             covers=ledger.install_covers(False))
            today = soak.state()
            choices = [i for i in ledger.listed if ledger.differs_from_today(i, today)]
        return rng.choice(choices)

    restore_s = restore_writes_s = 0.0
    if args.restore_kills:
        def timed_restore(_n):
            target = pick_backup()
            timed_restore.before = soak.state()
            timed_restore.covers = set(ledger.known[target])
            return soak.restore_args(target)
        # Each timed restore is followed by the ledger's note of its backup.
        durations, windows = [], []
        for _ in range(args.timing_runs):
            restore_args = timed_restore(0)
            t0 = time.perf_counter()
            proc = subprocess.Popen(restore_args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            first = wait_for_temp(soak.sound_dir, proc)
            proc.wait()
            end = time.perf_counter()
            durations.append(end - t0)
            if first is not None:
                windows.append(end - first)
            ledger.after_run("a timed restore", timed_restore.before, killed=False, covers=timed_restore.covers)
        restore_s = statistics.median(durations)
        restore_writes_s = statistics.median(windows) if windows else restore_s
        print("soak: restore takes %.1f ms, its writes %.1f ms (medians of %d)"
              % (restore_s * 1e3, restore_writes_s * 1e3, len(durations)))

    while restore["kills"] < args.restore_kills:
        restore["rounds"] += 1
        label = "restore round %d" % restore["rounds"]
        target = pick_backup()
        wanted = ledger.known[target]
        old = soak.snapshot()
        old_state = soak.state()
        delay, exited = kill_after(soak.restore_args(target), soak.sound_dir, rng, restore_s, restore_writes_s)
        restore["kills"] += 0 if exited else 1
        restore["exited_before_kill"] += 1 if exited else 0
        states = []
        for path in soak.tracked():
            rel = soak.rel(path)
            now = read(path) if os.path.exists(path) else None
            if rel not in wanted:
                # A file the backup does not answer for: the restore leaves it alone.
                if now != old[path]:
                    states.append("other")
                    problems.append("%s, delay %.0f us: %s, which the backup does not hold, changed from %s to %s"
                                    % (label, delay * 1e6, rel, digest(old[path]), digest(now)))
                continue
            if now == old[path]:
                states.append("same" if sha256(now) == wanted[rel] else "old")
            elif sha256(now) == wanted[rel]:
                states.append("restored")
            else:
                states.append("other")
                problems.append("%s, delay %.0f us: %s is neither old (%s) nor the backup's but %s"
                                % (label, delay * 1e6, rel, digest(old[path]), digest(now)))
        changing = [st for st in states if st != "same"]
        if "other" in states:
            restore["mixed"] += 1
        elif exited:
            if any(st == "old" for st in changing):
                problems.append("%s: a restore that ended left files that are not the backup's" % label)
        elif all(st == "old" for st in changing):
            restore["old"] += 1
        elif all(st == "restored" for st in changing):
            restore["restored"] += 1
        else:
            restore["partial"] += 1
        if not exited:
            for st in changing:
                if st in restore_files:
                    restore_files[st] += 1
        check_temps(label, restore)
        ledger.after_run(label, old_state, killed=not exited, covers=set(wanted))
        ledger.restore_latest(label)
        check_none_left(label, restore)

    print("soak: %(rounds)d installs started, %(kills)d killed (%(exited_before_kill)d ended before their kill); after a kill: "
          "%(old)d all old, %(new)d all new, %(killed_inside_writes)d some old and some new, "
          "%(mixed)d with a file neither old nor new; %(temp_files_left)d temporary files left "
          "in %(rounds_with_temp)d rounds, %(temp_after_next)d left after the next install; "
          "%(exe_rounds)d rounds with --delete-exe, after each of which a restore brought the executable back "
          "%(exe_restored)d times" % counts)
    print("soak: files checked after the install kills: %d old, %d new (%d tracked files a round)"
          % (file_outcome["old"], file_outcome["new"], len(soak.tracked())))
    if args.restore_kills:
        print("soak: %(rounds)d restores started, %(kills)d killed (%(exited_before_kill)d ended before their kill); "
              "after a kill: %(old)d all old, %(restored)d all restored, %(partial)d some old and some restored, "
              "%(mixed)d with a file neither; %(temp_files_left)d temporary files left in %(rounds_with_temp)d rounds, "
              "%(temp_after_next)d left after the next run" % restore)
        print("soak: files checked after the restore kills: %d old, %d restored (files the backup changes)"
              % (restore_files["old"], restore_files["restored"]))
    print("soak: backup store: %d backups made by killed runs; %d listed backups checked after the runs, "
          "%d incomplete; %d restores of the latest backup checked (%d after install kills, %d after restore kills), "
          "%d not the state it recorded"
          % (ledger.made_by_killed, ledger.listed_checked, ledger.incomplete, ledger.restores_checked,
             install_restores, ledger.restores_checked - install_restores,
             sum(1 for p in problems if "restore of the latest backup" in p and "refused" not in p)))
    refused = sum(1 for p in problems if "restore of the latest backup" in p and "refused" in p)
    if refused:
        print("soak: %d restores of the latest backup refused" % refused)
    print("kills=%(kills)d old=%(old)d new=%(new)d partial=%(killed_inside_writes)d mixed=%(mixed)d "
          "temp_left=%(temp_files_left)d temp_after_next=%(temp_after_next)d" % counts)
    if args.restore_kills:
        print("restore_kills=%(kills)d old=%(old)d restored=%(restored)d partial=%(partial)d mixed=%(mixed)d "
              "temp_left=%(temp_files_left)d temp_after_next=%(temp_after_next)d" % restore)
    print("backups_incomplete=%d latest_restores_checked=%d" % (ledger.incomplete, ledger.restores_checked))
    for p in problems[:20]:
        print("PROBLEM: " + p, file=sys.stderr)
    if problems:
        print("soak: %d problems" % len(problems), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
