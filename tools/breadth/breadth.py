#!/usr/bin/env python3
"""Breadth run of the command line over damaged simulator folders.

Each case is one demo simulator folder (plain or mixed-case, written by the real
generator and copied), one car of the catalog and one to a few mutations drawn from a
seeded RNG: damaged bytes, renamed and re-cased names, mixed line ends, case twins,
missing files, folders, links, FIFOs, stale temporary files and locks, damaged backup
stores, recordings with known faults (tools/breadth/expected.py), new values in the
profile. Two cases are the same in
every run: every recording with a known fault over the seven slots of a car of each demo
folder, and new values in its profile. Every subcommand then runs on the folder under the sanitizer build:

  list, backups (all, and the car's), check, render, restore --dry-run, restore,
  then twice (without and with --delete-exe): install --dry-run, install, and after an
  install that changed files, restore --dry-run and restore.

A run is flagged when
  - stderr holds a sanitizer report, the process ends on a signal, it outlives the
    timeout, or it exits with a status outside 0..2 (0..3 for check);
  - anything outside the simulator folder changes: the case's sentinel tree (which the
    mutations link into) or new names beside the folder (the render's output aside);
  - a temporary file of the tool's own is left behind by a run that ended by itself;
  - a dry run, list, backups, check or render changes the folder (store included);
  - the install's exit status disagrees with its dry run's, or it changes a file its dry
    run did not announce (the copies before the announced stop only, when it stops),
    writes a file beside an existing one that differs only in case, or changes the
    permission bits of a file it replaces;
  - after an install that changed files, restore --dry-run and restore disagree, the
    restore is refused, or it does not give back the tree as it was before the install
    (every file byte-identical, files that were absent absent again; the store, the
    lock and the tool's temporary files aside), or a refused restore changes anything;
  - the tool differs from the rules' own answer, worked out here before the run from the
    folder as it stands and never by asking the tool (tools/breadth/expected.py):
      an install that completes must leave in each sound/snd0..6.wav, byte for byte, the
      recording the profile names, the profile as its writer gives it, the options file
      as the patch of its 39 entries gives it, and with --delete-exe the mod's own
      executable gone; it changes nothing else. It must not complete where the rules
      say it cannot (a recording missing, a damaged profile, a twin differing in case,
      an entry without a value line). An install that fails changes at most the copies
      before the missing recording and the executable;
      the check prints a row per slot once the profile can be read, calls a missing
      recording unreadable, gives each recording with a known fault its figures and
      exactly its flags (clipping, a seam that clicks, none for silence, DC or a clean
      float file), gives every other plain WAV its figures and its clipping, and exits
      with the status its rows call for.

Each finding's recipe (the case seed, the mutations as applied, the command) is written
to the output folder as JSON; `breadth.py --replay FILE` runs that case again. An error of
this checker itself is reported as its own kind, checker-error, with the recipe it met.

Usage: breadth.py VORNAK MAKE_DEMO [--minutes M | --seconds S] [--seed N] [--jobs J]
                  [--timeout T] [--out DIR] [--keep]
       breadth.py VORNAK MAKE_DEMO --replay FILE [--timeout T]
"""
import argparse
import collections
import concurrent.futures
import hashlib
import json
import os
import random
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import expected  # noqa: E402

TEMP_PREFIX = ".vornak-tmp-"
LOCK_NAME = ".vornak-lock"
STORE_NAME = "vornak-backups"
OPTIONS_NAME = "Q3M Engine Sound v1.00.xml"
SANITIZER_MARKS = ("ERROR: AddressSanitizer", "runtime error:", "LeakSanitizer")
RENDER_OUT = "render.wav"
HELD = "(held to the rules)"  # counts of what was compared with the rules' own answer
IS_ROOT = os.geteuid() == 0


# ---------------------------------------------------------------- files and paths

def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def ci_resolve(root, rel):
    """`rel` under `root` as the disk spells it: each component taken exactly when it
    exists, otherwise the first case-insensitive match; missing components stay as given."""
    parts = [p for p in rel.split("/") if p]
    here, out = root, []
    for i, part in enumerate(parts):
        if os.path.lexists(os.path.join(here, part)):
            name = part
        else:
            try:
                matches = sorted(n for n in os.listdir(here) if n.lower() == part.lower())
            except OSError:
                matches = []
            if not matches:
                return "/".join(out + parts[i:])
            name = matches[0]
        out.append(name)
        here = os.path.join(here, name)
    return "/".join(out)


def remove_any(path):
    if os.path.islink(path) or not os.path.isdir(path):
        if os.path.lexists(path):
            os.unlink(path)
    else:
        shutil.rmtree(path)


def make_removable(top):
    """Gives back what a chmod 000 mutation took, so the case folder can be removed."""
    for dirpath, dirnames, _ in os.walk(top):
        for d in dirnames:
            p = os.path.join(dirpath, d)
            if not os.path.islink(p):
                try:
                    os.chmod(p, 0o755)
                except OSError:
                    pass


class HashCache:
    """SHA-256 of files by (device, inode, size, mtime, ctime): a tree is hashed many
    times a case and most of it never changes."""

    def __init__(self):
        self.known = {}

    def sha(self, path, st):
        key = (st.st_dev, st.st_ino, st.st_size, st.st_mtime_ns, st.st_ctime_ns)
        if key not in self.known:
            h = hashlib.sha256()
            with open(path, "rb") as f:
                for block in iter(lambda: f.read(1 << 20), b""):
                    h.update(block)
            self.known[key] = h.hexdigest()
        return self.known[key]


def entry_of(path, st, cache, detailed):
    mode = stat.S_IMODE(st.st_mode)
    if stat.S_ISLNK(st.st_mode):
        return ("link", os.readlink(path))
    if stat.S_ISDIR(st.st_mode):
        return ("dir", mode, st.st_mtime_ns) if detailed else ("dir", mode)
    if stat.S_ISFIFO(st.st_mode):
        return ("fifo", mode)
    if stat.S_ISREG(st.st_mode):
        try:
            digest = cache.sha(path, st)
        except OSError as e:
            digest = "unreadable: %s" % e.strerror
        if detailed:
            return ("file", mode, digest, st.st_ino, st.st_mtime_ns)
        return ("file", mode, digest)
    return ("other", stat.S_IFMT(st.st_mode))


def tree(top, cache, skip=lambda rel, name: False, detailed=False):
    """Every entry below `top`, by relative path, links not followed."""
    out = {}

    def walk(d, rel_d):
        try:
            names = sorted(os.listdir(d))
        except OSError as e:
            out[rel_d + "/" if rel_d else "."] = ("unlistable", e.strerror)
            return
        for name in names:
            rel = rel_d + "/" + name if rel_d else name
            if skip(rel, name):
                continue
            p = os.path.join(d, name)
            try:
                st = os.lstat(p)
            except OSError:
                continue
            out[rel] = entry_of(p, st, cache, detailed)
            if stat.S_ISDIR(st.st_mode):
                walk(p, rel)

    walk(top, "")
    return out


def restorable_only(rel, name):
    """What a restore answers for: not the store, the lock or temporary files."""
    return rel in (STORE_NAME, LOCK_NAME) or name.startswith(TEMP_PREFIX)


def temp_names(snapshot):
    return {rel for rel in snapshot if rel.rsplit("/", 1)[-1].startswith(TEMP_PREFIX)}


def differing(before, after):
    return sorted(k for k in set(before) | set(after) if before.get(k) != after.get(k))


# ---------------------------------------------------------------- the demo and the catalog

def catalog(vornak, root, env):
    out = subprocess.run([vornak, "list", "--sim-folder", root], capture_output=True, text=True, env=env,
                         check=True).stdout
    rows = []
    for line in out.splitlines()[1:]:
        f = line.split("\t")
        rows.append({"mod": int(f[0]), "mod_folder": f[2], "car": int(f[3]), "chassis": f[5],
                     "profile": os.path.relpath(os.path.normpath(f[7]), root)})
    return rows


def case_variants(name):
    out = {name.upper(), name.lower(), name[:1].upper() + name[1:].lower(), name.swapcase()}
    out.discard(name)
    return sorted(out)


class Layout:
    """The files of one (mod, car) as the catalog spells them, relative to the folder."""

    def __init__(self, row, base_root):
        self.mod, self.car = row["mod"], row["car"]
        mod_folder = row["mod_folder"]
        chassis = row["chassis"]
        self.chassis_dir = "/".join(p for p in ("sound", "QELTA", mod_folder, chassis) if p)
        self.profile = self.chassis_dir + "/qelta.ini"
        self.sound_dir = "sound"
        self.targets = ["sound/snd%d.wav" % i for i in range(7)]
        self.options_dir = "Mods/JEX+/%s/options" % mod_folder
        self.options = self.options_dir + "/" + OPTIONS_NAME
        self.exe = mod_folder.lower() + ".exe"
        self.recordings = []
        profile = os.path.join(base_root, row["profile"])
        for line in read(profile).replace(b"\r\n", b"\n").split(b"\n")[:7]:
            name = line.rsplit(b",", 1)[-1].strip().strip(b'"').decode("latin-1")
            self.recordings.append(self.chassis_dir + "/" + name)

    def role(self, name, slot=0):
        return {"profile": self.profile, "options": self.options, "recording": self.recordings[slot],
                "target": self.targets[slot], "exe": self.exe}[name]


# ---------------------------------------------------------------- mutations
# Each kind has a chooser (context, rng -> params or None), run while the case is made,
# and an applier (context, params) that replays exactly those params. Paths in params
# are as the disk spells them at that moment, relative to the simulator folder; a link
# target "@outside/..." points into the case's sentinel tree.

class Context:
    def __init__(self, root, outside, layout, tools):
        self.root, self.outside, self.layout, self.tools = root, outside, layout, tools

    def real(self, logical):
        return ci_resolve(self.root, logical)

    def abs(self, rel):
        return os.path.join(self.root, rel)

    def existing_file(self, logical):
        rel = self.real(logical)
        p = self.abs(rel)
        return rel if os.path.isfile(p) and not os.path.islink(p) else None

    def link_target(self, target):
        return os.path.join(self.outside, target[len("@outside/"):]) if target.startswith("@outside/") else target


FILE_ROLES = ("profile", "options", "recording", "target", "exe")


def pick_role(ctx, rng, roles=FILE_ROLES, must_exist=True):
    role = rng.choice(roles)
    logical = ctx.layout.role(role, rng.randrange(7))
    rel = ctx.existing_file(logical) if must_exist else ctx.real(logical)
    return role, rel


def choose_bytes(ctx, rng):
    role, rel = pick_role(ctx, rng)
    if rel is None:
        return None
    size = os.path.getsize(ctx.abs(rel))
    op = rng.choice(("truncate", "flip", "insert"))
    # Half the damage to a recording lands in its header, where the parser looks.
    near = role in ("recording", "target") and rng.random() < 0.5
    offset = rng.randrange(min(size, 64) if near else max(size, 1)) if size else 0
    params = {"kind": "bytes", "path": rel, "op": op, "offset": offset}
    if op == "flip":
        params["xor"] = rng.randrange(1, 256)
    elif op == "insert":
        params["data"] = bytes(rng.randrange(256) for _ in range(rng.choice((1, 4, 17, 300)))).hex()
    return params


def apply_bytes(ctx, p):
    path = ctx.abs(p["path"])
    if not os.path.isfile(path):
        return
    data = bytearray(read(path))
    at = min(p["offset"], len(data))
    if p["op"] == "truncate":
        data = data[:at]
    elif p["op"] == "flip" and at < len(data):
        data[at] ^= p["xor"]
    elif p["op"] == "insert":
        data[at:at] = bytes.fromhex(p["data"])
    write(path, bytes(data))


def choose_rename_recording(ctx, rng):
    rel = ctx.existing_file(ctx.layout.recordings[rng.randrange(7)])
    if rel is None:
        return None
    name = rel.rsplit("/", 1)[-1]
    new = rng.choice(case_variants(name) + ["old_" + name, name + ".bak"])
    return {"kind": "rename", "path": rel, "new": new}


def choose_known_recording(ctx, rng):
    rel = ctx.existing_file(ctx.layout.recordings[rng.randrange(7)])
    return {"kind": "known_recording", "path": rel, "known": rng.choice(sorted(expected.KNOWN))} if rel else None


def apply_known_recording(ctx, p):
    # Only over a recording that is still a plain file: a link or a FIFO stays what it is.
    rel = p["path"] if "path" in p else ctx.existing_file(ctx.layout.recordings[p["slot"]])
    path = ctx.abs(rel) if rel else ""
    if os.path.isfile(path) and not os.path.islink(path):
        write(path, expected.KNOWN[p["known"]][0])


def choose_profile_values(ctx, rng):
    if ctx.existing_file(ctx.layout.profile) is None:
        return None
    rows = []
    for _ in range(7):
        low = rng.randrange(0, 12000)
        rows.append([rng.randrange(7), low, rng.randrange(low, 20000), rng.randrange(101)])
    return {"kind": "profile_values", "params": rows, "form": rng.choice(("crlf", "lf_spaces"))}


def apply_profile_values(ctx, p):
    # New values for the same recordings, so that the install must change the options
    # file's entries; a profile the rules cannot read is left as it is.
    rel = ctx.existing_file(ctx.layout.profile)
    if rel is None:
        return
    try:
        parsed = expected.parse_profile(read(ctx.abs(rel)))
    except expected.Damaged:
        return
    if parsed is expected.UNMODELLED:
        return
    text = expected.format_profile(p["params"], parsed[1])
    if p["form"] == "lf_spaces":
        text = text.replace(b"\r\n", b"\n").replace(b",", b", ")
    write(ctx.abs(rel), text)


def choose_case_change(ctx, rng):
    lay = ctx.layout
    logical = rng.choice([lay.sound_dir, "sound/QELTA", lay.chassis_dir, lay.profile, lay.options, lay.options_dir,
                          "Mods", "Mods/JEX+", lay.options_dir.rsplit("/", 1)[0], lay.targets[rng.randrange(7)],
                          lay.recordings[rng.randrange(7)], lay.exe])
    rel = ctx.real(logical)
    if not os.path.lexists(ctx.abs(rel)):
        return None
    name = rel.rsplit("/", 1)[-1]
    return {"kind": "rename", "path": rel, "new": rng.choice(case_variants(name))}


def apply_rename(ctx, p):
    src = ctx.abs(p["path"])
    dst = os.path.join(os.path.dirname(src), p["new"])
    if os.path.lexists(src) and not os.path.lexists(dst):
        os.rename(src, dst)


def choose_line_ends(ctx, rng):
    rel = ctx.existing_file(rng.choice((ctx.layout.profile, ctx.layout.options)))
    if rel is None:
        return None
    lines = read(ctx.abs(rel)).count(b"\n") + 1
    start = rng.randrange(lines)
    return {"kind": "line_ends", "path": rel, "start": start, "count": rng.randint(1, lines - start),
            "to": "lf" if rng.random() < 0.7 else "crlf"}


def apply_line_ends(ctx, p):
    path = ctx.abs(p["path"])
    if not os.path.isfile(path):
        return
    lines = read(path).splitlines(keepends=True)
    for i in range(p["start"], min(len(lines), p["start"] + p["count"])):
        line = lines[i]
        if p["to"] == "lf" and line.endswith(b"\r\n"):
            lines[i] = line[:-2] + b"\n"
        elif p["to"] == "crlf" and line.endswith(b"\n") and not line.endswith(b"\r\n"):
            lines[i] = line[:-1] + b"\r\n"
    write(path, b"".join(lines))


def choose_twin(ctx, rng):
    role, rel = pick_role(ctx, rng, ("target", "profile", "recording", "options"))
    if rel is None:
        return None
    folder, name = rel.rsplit("/", 1)
    taken = {n.lower() for n in os.listdir(ctx.abs(folder)) if n != name}
    variants = [v for v in case_variants(name) if v.lower() not in taken]
    if not variants:
        return None
    return {"kind": "twin", "path": rel, "twin": rng.choice(variants),
            "content": rng.choice(("copy", "other"))}


def apply_twin(ctx, p):
    src = ctx.abs(p["path"])
    dst = os.path.join(os.path.dirname(src), p["twin"])
    if not os.path.isfile(src) or os.path.lexists(dst):
        return
    data = read(src)
    write(dst, data if p["content"] == "copy" else data[: len(data) // 2] + b"twin")


def choose_twin_folder(ctx, rng):
    rel = ctx.real(rng.choice((ctx.layout.sound_dir, ctx.layout.chassis_dir, ctx.layout.options_dir)))
    if not rel or not os.path.isdir(ctx.abs(rel)):
        return None
    name = rel.rsplit("/", 1)[-1]
    parent = os.path.dirname(ctx.abs(rel))
    taken = {n.lower() for n in os.listdir(parent) if n != name}
    variants = [v for v in case_variants(name) if v.lower() not in taken]
    return {"kind": "twin_folder", "path": rel, "twin": rng.choice(variants)} if variants else None


def apply_twin_folder(ctx, p):
    src = ctx.abs(p["path"])
    dst = os.path.join(os.path.dirname(src), p["twin"])
    if os.path.isdir(src) and not os.path.lexists(dst):
        os.mkdir(dst)
        write(os.path.join(dst, "note.txt"), b"a folder that differs only in case\r\n")


def choose_remove(ctx, rng):
    if rng.random() < 0.1:
        rel = ctx.real(ctx.layout.targets[0]).rsplit("/", 1)[0]
        return {"kind": "remove_targets", "folder": rel}
    _, rel = pick_role(ctx, rng)
    return {"kind": "remove", "path": rel} if rel else None


def apply_remove(ctx, p):
    remove_any(ctx.abs(p["path"]))


def apply_remove_targets(ctx, p):
    folder = ctx.abs(p["folder"])
    if os.path.isdir(folder):
        for n in os.listdir(folder):
            if re.fullmatch(r"snd[0-6]\.wav", n, re.I):
                remove_any(os.path.join(folder, n))


def choose_dir_in_place(ctx, rng):
    _, rel = pick_role(ctx, rng)
    return {"kind": "dir_in_place", "path": rel, "with_file": rng.random() < 0.5} if rel else None


def apply_dir_in_place(ctx, p):
    path = ctx.abs(p["path"])
    if not os.path.lexists(path):
        return
    remove_any(path)
    os.mkdir(path)
    if p["with_file"]:
        write(os.path.join(path, "inside.wav"), b"RIFF")


def choose_link(ctx, rng):
    role, rel = pick_role(ctx, rng)
    if rel is None:
        return None
    mode = rng.choice(("inside", "outside", "dangling", "self"))
    name = rel.rsplit("/", 1)[-1]
    if mode == "inside":
        if role in ("recording", "target"):
            pool = ctx.layout.recordings + ctx.layout.targets
        else:
            pool = [ctx.layout.profile, ctx.layout.options, ctx.layout.recordings[0]]
        others = [r for r in (ctx.existing_file(x) for x in pool) if r and r != rel]
        if not others:
            return None
        target = os.path.relpath(ctx.abs(rng.choice(others)), os.path.dirname(ctx.abs(rel)))
    elif mode == "outside":
        target = "@outside/" + {"recording": "victim.wav", "target": "victim.wav", "profile": "victim.ini",
                                "options": "victim.xml", "exe": "victim.exe"}[role]
    elif mode == "dangling":
        target = rng.choice(("gone-" + name, "@outside/gone-" + name))
    else:
        target = name
    return {"kind": "link", "path": rel, "mode": mode, "target": target}


def apply_link(ctx, p):
    path = ctx.abs(p["path"])
    if not os.path.isdir(os.path.dirname(path)):
        return
    remove_any(path)
    os.symlink(ctx.link_target(p["target"]), path)


def choose_fifo(ctx, rng):
    _, rel = pick_role(ctx, rng, ("recording", "recording", "target", "profile", "options"))
    return {"kind": "fifo", "path": rel} if rel else None


def apply_fifo(ctx, p):
    path = ctx.abs(p["path"])
    if os.path.isdir(os.path.dirname(path)):
        remove_any(path)
        os.mkfifo(path)


def choose_mode(ctx, rng):
    _, rel = pick_role(ctx, rng)
    return {"kind": "mode", "path": rel, "mode": rng.choice((0o444, 0o600, 0o755, 0o640, 0o000))} if rel else None


def apply_mode(ctx, p):
    path = ctx.abs(p["path"])
    if os.path.lexists(path) and not os.path.islink(path):
        os.chmod(path, p["mode"])


def choose_stale_temp(ctx, rng):
    lay = ctx.layout
    folder = rng.choice([lay.sound_dir, lay.chassis_dir, lay.options_dir, "", STORE_NAME, STORE_NAME + "/objects",
                         STORE_NAME + "/manifests"])
    rel = ctx.real(folder) if folder else ""
    if not os.path.isdir(ctx.abs(rel)) or os.path.islink(ctx.abs(rel)):
        return None
    return {"kind": "stale_temp", "folder": rel, "name": TEMP_PREFIX + "%06x" % rng.randrange(1 << 24),
            "form": rng.choice(("file", "file", "file", "dir", "link_outside", "fifo"))}


def apply_stale_temp(ctx, p):
    folder = ctx.abs(p["folder"])
    if not os.path.isdir(folder):
        return
    path = os.path.join(folder, p["name"])
    if p["form"] == "file":
        write(path, b"left by a killed run")
    elif p["form"] == "dir":
        os.mkdir(path)
        write(os.path.join(path, "inside"), b"x")
    elif p["form"] == "link_outside":
        os.symlink(os.path.join(ctx.outside, "victim.tmp"), path)
    else:
        os.mkfifo(path)


def choose_stale_lock(ctx, rng):
    return {"kind": "stale_lock", "form": rng.choice(("file", "file", "link_outside", "dangling", "dir", "fifo"))}


def apply_stale_lock(ctx, p):
    path = ctx.abs(LOCK_NAME)
    remove_any(path)
    form = p["form"]
    if form == "file":
        write(path, b"4242\n")
    elif form == "link_outside":
        os.symlink(os.path.join(ctx.outside, "victim.lock"), path)
    elif form == "dangling":
        os.symlink(os.path.join(ctx.outside, "gone.lock"), path)
    elif form == "dir":
        os.mkdir(path)
    else:
        os.mkfifo(path)


def choose_make_store(ctx, rng, rows):
    installs = [[ctx.layout.mod, ctx.layout.car]]
    if rng.random() < 0.5:
        other = rng.choice(rows)
        installs.insert(0, [other["mod"], other["car"]])
    return {"kind": "make_store", "installs": installs}


def apply_make_store(ctx, p):
    # Setup, not a run under test: whatever it prints is the runs' to find.
    for mod, car in p["installs"]:
        subprocess.run([ctx.tools.vornak, "install", "--mod", str(mod), "--car", str(car), "--sim-folder", ctx.root],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=ctx.tools.env,
                       timeout=ctx.tools.timeout)


STORE_OPS_WITH_CONTENT = ("manifest_truncate", "manifest_flip", "object_flip", "object_truncate", "object_missing",
                          "manifest_missing", "object_dangling", "manifest_dangling", "manifests_unreadable",
                          "manifests_file", "manifest_dir", "manifest_fifo", "manifests_link_outside",
                          "objects_file", "manifest_escape")
STORE_OPS_ALONE = ("store_file", "store_dangling", "store_link_outside", "store_link_self")


def choose_store(ctx, rng, with_content):
    op = rng.choice(STORE_OPS_WITH_CONTENT + STORE_OPS_ALONE if with_content else STORE_OPS_ALONE)
    return {"kind": "store", "op": op, "index": rng.randrange(8), "offset": rng.randrange(1 << 16),
            "xor": rng.randrange(1, 256)}


def apply_store(ctx, p):
    store = ctx.abs(STORE_NAME)
    op = p["op"]
    if op in STORE_OPS_ALONE:
        if op == "store_link_outside":
            # The store moves into the sentinel tree: whatever the tool writes there is seen.
            moved = os.path.join(ctx.outside, "store")
            shutil.rmtree(moved, ignore_errors=True)
            if os.path.isdir(store) and not os.path.islink(store):
                shutil.move(store, moved)
            else:
                os.makedirs(os.path.join(moved, "objects"))
                os.makedirs(os.path.join(moved, "manifests"))
            remove_any(store)
            os.symlink(moved, store)
            return
        remove_any(store)
        if op == "store_file":
            write(store, b"not a folder\n")
        elif op == "store_dangling":
            os.symlink(os.path.join(ctx.outside, "gone-store"), store)
        else:
            os.symlink(STORE_NAME, store)
        return
    if not os.path.isdir(store):
        return
    manifests, objects = os.path.join(store, "manifests"), os.path.join(store, "objects")

    def pick(folder):
        names = sorted(n for n in os.listdir(folder) if not n.startswith(".")) if os.path.isdir(folder) else []
        return os.path.join(folder, names[p["index"] % len(names)]) if names else None

    if op == "manifests_unreadable":
        if IS_ROOT:
            # chmod stops no read as root: the folder gives way to one that cannot be listed as one.
            remove_any(manifests)
            write(manifests, b"")
        else:
            os.chmod(manifests, 0)
        return
    if op == "manifests_file":
        remove_any(manifests)
        write(manifests, b"manifests\n")
        return
    if op == "objects_file":
        remove_any(objects)
        write(objects, b"objects\n")
        return
    if op == "manifests_link_outside":
        moved = os.path.join(ctx.outside, "manifests")
        shutil.rmtree(moved, ignore_errors=True)
        shutil.move(manifests, moved)
        os.symlink(moved, manifests)
        return
    target = pick(manifests if op.startswith("manifest") else objects)
    if target is None:
        return
    if op == "manifest_escape":
        # The car's latest backup, still sealed, names a file outside the folder: a
        # restore must not write or delete it.
        names = sorted(n for n in os.listdir(manifests) if not n.startswith("."))
        escape_manifest(os.path.join(manifests, names[-1]), p["offset"], ctx.outside)
        return
    if op.endswith("_truncate"):
        data = read(target)
        write(target, data[: p["offset"] % max(len(data), 1)])
    elif op.endswith("_flip"):
        data = bytearray(read(target))
        if data:
            data[p["offset"] % len(data)] ^= p["xor"]
            write(target, bytes(data))
    elif op.endswith("_missing"):
        os.unlink(target)
    elif op.endswith("_dangling"):
        os.unlink(target)
        os.symlink(target + ".gone", target)
    elif op == "manifest_dir":
        os.unlink(target)
        os.mkdir(target)
    elif op == "manifest_fifo":
        os.unlink(target)
        os.mkfifo(target)


def escape_manifest(path, choice, outside):
    lines = read(path).split(b"\n")
    body = [l for l in lines if l and not l.startswith(b"complete\t")]
    named = [i for i, l in enumerate(body) if l.startswith((b"file\t", b"absent\t"))]
    if not named:
        return
    i = named[choice % len(named)]
    fields = body[i].split(b"\t")
    escape = (b"../outside/victim.exe", b"sound/../../outside/victim.wav",
              os.path.join(outside, "victim.ini").encode())[choice % 3]
    body[i] = b"\t".join(fields[:-1] + [escape])
    text = b"".join(l + b"\n" for l in body)
    write(path, text + b"complete\t" + hashlib.sha256(text).hexdigest().encode() + b"\n")


MUTATIONS = {
    # kind: (weight, chooser)
    "bytes": (6, choose_bytes),
    "known_recording": (3, choose_known_recording),
    "profile_values": (3, choose_profile_values),
    "rename_recording": (2, choose_rename_recording),
    "case_change": (3, choose_case_change),
    "line_ends": (3, choose_line_ends),
    "twin": (2, choose_twin),
    "twin_folder": (1, choose_twin_folder),
    "remove": (3, choose_remove),
    "dir_in_place": (2, choose_dir_in_place),
    "link": (4, choose_link),
    "fifo": (1, choose_fifo),
    "mode": (1, choose_mode),
    "stale_temp": (2, choose_stale_temp),
    "stale_lock": (2, choose_stale_lock),
    "store_alone": (1, lambda ctx, rng: choose_store(ctx, rng, with_content=False)),
}
APPLIERS = {
    "bytes": apply_bytes, "rename": apply_rename, "line_ends": apply_line_ends, "twin": apply_twin,
    "twin_folder": apply_twin_folder, "remove": apply_remove, "remove_targets": apply_remove_targets,
    "dir_in_place": apply_dir_in_place, "link": apply_link, "fifo": apply_fifo, "mode": apply_mode,
    "stale_temp": apply_stale_temp, "stale_lock": apply_stale_lock, "make_store": apply_make_store,
    "store": apply_store, "known_recording": apply_known_recording, "profile_values": apply_profile_values,
}
BLOCKING = {"fifo", "manifest_fifo"}  # mutations after which a hang is expected to repeat


def apply_mutation(ctx, params):
    try:
        APPLIERS[params["kind"]](ctx, params)
    except (OSError, subprocess.SubprocessError) as e:
        params["skipped"] = str(e)


def make_outside(outside, base_root, layout):
    """The sentinel tree the mutations link into: copies of the car's files and a few
    plain files, all of which must be the same after every run."""
    os.makedirs(outside)
    sources = {"victim.wav": layout.recordings[0], "victim.ini": layout.profile, "victim.xml": layout.options}
    for name, rel in sources.items():
        src = os.path.join(base_root, ci_resolve(base_root, rel))
        write(os.path.join(outside, name), read(src) if os.path.isfile(src) else b"")
    for name in ("victim.exe", "victim.lock", "victim.tmp"):
        write(os.path.join(outside, name), b"sentinel " + name.encode() + b"\n")
    os.mkdir(os.path.join(outside, "folder"))
    write(os.path.join(outside, "folder", "keep.txt"), b"sentinel\n")


# ---------------------------------------------------------------- one case

class Tools:
    def __init__(self, vornak, env, timeout, short_timeout, deadline=None):
        self.vornak, self.env, self.timeout, self.short_timeout = vornak, env, timeout, short_timeout
        self.deadline = deadline


def shown(args, root, parent):
    return " ".join(a.replace(root, "SIM").replace(parent, "CASE") if isinstance(a, str) else str(a)
                    for a in args)


class Case:
    def __init__(self, recipe, work, base_roots, tools, hung):
        self.recipe = recipe
        self.tools = tools
        self.hung = hung  # (label, mutation kinds) -> hangs seen in this worker
        self.case_hung = False
        self.parent = work
        self.root = os.path.join(work, "sim")
        self.outside = os.path.join(work, "outside")
        self.cache = HashCache()
        self.findings = []
        self.runs = collections.Counter()
        self.statuses = collections.defaultdict(collections.Counter)
        base_root = base_roots["mixed" if recipe["mixed_case"] else "plain"]
        row = {"mod": recipe["mod"], "car": recipe["car"], "mod_folder": recipe["mod_folder"],
               "chassis": recipe["chassis"], "profile": recipe["profile"]}
        self.layout = Layout(row, base_root)
        shutil.copytree(base_root, self.root, symlinks=True)
        make_outside(self.outside, base_root, self.layout)
        self.ctx = Context(self.root, self.outside, self.layout, tools)
        self.kinds = frozenset(m["kind"] if m["kind"] != "store" else m["op"] for m in recipe["mutations"])
        self.car = ["--mod", str(recipe["mod"]), "--car", str(recipe["car"]), "--sim-folder", self.root]

    def mutate(self, choose_rng=None, rows=None):
        """Applies the recipe's mutations; with `choose_rng`, draws them first."""
        if choose_rng is not None:
            self.recipe["mutations"] = draw_mutations(self.ctx, choose_rng, rows)
        else:
            for params in self.recipe["mutations"]:
                params.pop("skipped", None)
                apply_mutation(self.ctx, params)
        self.kinds = frozenset(m["kind"] if m["kind"] != "store" else m["op"] for m in self.recipe["mutations"])

    # -- running one command

    def flag(self, kind, label, args, detail):
        self.findings.append({"kind": kind, "label": label, "command": shown(args, self.root, self.parent),
                              "detail": detail})

    def outside_state(self):
        return tree(self.outside, self.cache, detailed=True)

    def full(self):
        # The lock is the tool's to create and remove; everything else must stay put.
        return tree(self.root, self.cache, skip=lambda rel, name: rel == LOCK_NAME)

    def state(self):
        return tree(self.root, self.cache, skip=restorable_only)

    def run(self, label, args, readonly=False):
        args = [self.tools.vornak] + args
        outside0 = self.outside_state()
        beside0 = set(os.listdir(self.parent))
        full0 = self.full()
        key = (label, self.kinds)
        # Once a run hangs in this folder, or twice in this worker for this label and these
        # mutations, the next runs that hang will most likely hang for the same reason.
        again = self.case_hung or self.hung.get(key, 0) >= 2
        timeout = self.tools.short_timeout if again else self.tools.timeout
        if self.tools.deadline is not None:
            # Near the end of the budget a hang is still one after ten seconds (a run
            # takes well under one), and the budget is kept.
            timeout = min(timeout, max(10.0, self.tools.deadline - time.monotonic() + 10.0))
        proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=self.tools.env,
                                start_new_session=True)
        timed_out = False
        try:
            out, err = proc.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            timed_out = True
            try:
                os.killpg(proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            out, err = proc.communicate()
        out, err = out.decode("utf-8", "replace"), err.decode("utf-8", "replace")
        rc = proc.returncode
        self.runs[label] += 1
        self.statuses[label]["timeout" if timed_out else rc] += 1
        shown_args = args[1:]
        broken = timed_out
        marks = [line.strip() for line in err.splitlines() if any(m in line for m in SANITIZER_MARKS)]
        if marks:
            self.flag("sanitizer", label, shown_args, marks[0][:300])
            broken = True
        elif timed_out:
            self.hung[key] = self.hung.get(key, 0) + 1
            self.case_hung = True
            self.flag("hang", label, shown_args, "still running after %d s" % timeout)
        elif rc < 0:
            self.flag("signal", label, shown_args, "ended on signal %s" % signal.Signals(-rc).name)
            broken = True
        elif rc > (3 if label == "check" else 2):  # check's 3: it could not check
            self.flag("exit-status", label, shown_args, "exit status %d: %s" % (rc, first_line(err)))
        outside1 = self.outside_state()
        if outside1 != outside0:
            self.flag("wrote-outside", label, shown_args,
                      "the sentinel tree changed: " + ", ".join(differing(outside0, outside1))[:300])
        beside = set(os.listdir(self.parent)) - beside0 - {RENDER_OUT}
        # The render writes its output through a temporary file beside it, which a run
        # the checker had to kill may leave; one that ended by itself must not.
        beside_temps = {n for n in beside if n.startswith(TEMP_PREFIX)}
        if beside - beside_temps:
            self.flag("wrote-beside-folder", label, shown_args,
                      "new beside the folder: " + ", ".join(sorted(beside - beside_temps)))
        for name in beside_temps:
            remove_any(os.path.join(self.parent, name))
        full1 = self.full()
        if not broken:
            left = sorted(temp_names(full1) - temp_names(full0)) + ["../" + n for n in sorted(beside_temps)]
            if left:
                self.flag("temp-left", label, shown_args, "left behind: " + ", ".join(left)[:300])
        if readonly and not timed_out and full1 != full0:
            self.flag("dry-run-changed-folder" if "--dry-run" in args else "readonly-changed-folder", label,
                      shown_args, "changed: " + ", ".join(differing(full0, full1))[:300])
        render = os.path.join(self.parent, RENDER_OUT)
        if os.path.lexists(render):
            remove_any(render)
        return {"rc": rc, "out": out, "err": err, "broken": broken or timed_out}

    # -- the sequence

    def run_all(self):
        car = self.car
        self.run("list", ["list", "--sim-folder", self.root], readonly=True)
        self.run("backups", ["backups", "--sim-folder", self.root], readonly=True)
        self.run("backups --mod --car", ["backups"] + car, readonly=True)
        self.check_against_model(self.run("check", ["check"] + car, readonly=True))
        self.run("render", ["render"] + car + ["--seconds", "0.3", "--out", os.path.join(self.parent, RENDER_OUT)],
                 readonly=True)
        self.restore_pair(before_install=None)
        for delete_exe in (False, True):
            self.install_pair(delete_exe)

    def restore_pair(self, before_install):
        car = self.car
        dry = self.run("restore --dry-run", ["restore", "--dry-run"] + car, readonly=True)
        pre = self.state()
        real = self.run("restore", ["restore"] + car)
        if dry["broken"] or real["broken"]:
            return
        if real["rc"] != 0 and self.state() != pre:
            self.flag("restore-refused-but-changed", "restore", ["restore"] + car,
                      "exit %d, yet it changed: %s" % (real["rc"], ", ".join(differing(pre, self.state()))[:300]))
        if (dry["rc"] == 0) != (real["rc"] == 0):
            self.flag("restore-dry-run-disagrees", "restore", ["restore"] + car,
                      "restore --dry-run exit %d, restore exit %d: %s"
                      % (dry["rc"], real["rc"], first_line(real["err"] or dry["err"])))
        if before_install is None:
            return
        if real["rc"] != 0:
            self.flag("restore-refused-after-install", "restore", ["restore"] + car,
                      "exit %d: %s" % (real["rc"], first_line(real["err"])))
            return
        after = self.state()
        wrong = [rel for rel in differing(before_install, after)
                 if not self.acceptable_restore(rel, before_install.get(rel), after.get(rel))]
        modes_only = all(before_install.get(r) and after.get(r) and before_install[r][0] == after[r][0] == "file"
                         and before_install[r][2] == after[r][2] for r in wrong)
        if wrong and modes_only:
            self.flag("restore-mode-differs", "restore", ["restore"] + car,
                      "the bytes came back, the permission bits did not: " + "; ".join(
                          "%s %o -> %o" % (r, before_install[r][1], after[r][1]) for r in wrong)[:400])
        elif wrong:
            self.flag("restore-mismatch", "restore", ["restore"] + car,
                      "not as before the install: " + "; ".join(
                          "%s %s -> %s" % (r, brief(before_install.get(r)), brief(after.get(r))) for r in wrong)[:400])

    def acceptable_restore(self, rel, before, after):
        """A link, a FIFO or a self-link before the install is nothing a backup can hold
        as such: the bytes it led to (or its absence) come back instead."""
        if before is None or before[0] not in ("link", "fifo"):
            return False
        if before[0] == "fifo":
            return after is None or after[0] == "fifo"
        target = os.path.join(os.path.dirname(self.ctx.abs(rel)), self.ctx.link_target(before[1]))
        try:
            data = read(target) if os.path.isfile(target) else None
        except OSError:
            data = None
        if data is None:
            return after is None
        return after is not None and after[0] == "file" and after[2] == hashlib.sha256(data).hexdigest()

    def install_pair(self, delete_exe):
        extra = ["--delete-exe"] if delete_exe else []
        name = "install" + (" --delete-exe" if delete_exe else "")
        dry_args = ["install", "--dry-run"] + extra + self.car
        real_args = ["install"] + extra + self.car
        dry = self.run(name + " --dry-run", dry_args, readonly=True)
        before = self.state()
        model = self.install_model(delete_exe)
        real = self.run(name, real_args)
        if dry["broken"] or real["broken"]:
            return
        self.install_against_model(model, real["rc"], before, self.state(), name, real_args)
        if (dry["rc"] == 0) != (real["rc"] == 0):
            self.flag("dry-run-disagrees", name, real_args,
                      "dry run exit %d (%s), install exit %d: %s"
                      % (dry["rc"], last_line(dry["out"]), real["rc"], first_line(real["err"] or real["out"])))
        after = self.state()
        changed = differing(before, after)
        allowed = self.announced(dry["out"], dry["rc"])
        if allowed is not None and (dry["rc"] == 0) == (real["rc"] == 0):
            # A folder the install had to make for an announced file is part of that file.
            unplanned = [rel for rel in changed if rel.lower() not in allowed and not (
                rel not in before and after.get(rel, ("",))[0] == "dir" and
                any(a.startswith(rel.lower() + "/") for a in allowed))]
            if unplanned:
                self.flag("install-changed-unannounced", name, real_args,
                          "the dry run (%s) did not announce: %s" % (last_line(dry["out"]), ", ".join(unplanned)[:300]))
        for rel in changed:
            if rel in before:
                b, a = before[rel], after.get(rel)
                if b[0] == "file" and a and a[0] == "file" and b[1] & 0o777 != a[1] & 0o777:
                    self.flag("install-changed-mode", name, real_args,
                              "%s was mode %o, now %o" % (rel, b[1], a[1]))
                continue
            twins = [k for k in before if k.lower() == rel.lower() and k != rel]
            if twins:
                self.flag("written-beside-case-variant", name, real_args,
                          "wrote %s beside %s" % (rel, ", ".join(twins)))
        if changed:
            self.restore_pair(before_install=before)

    def announced(self, out, rc):
        """The files (lower case, relative) the dry run says the install changes; None
        when its output is not one this checker knows."""
        def named(start):
            # A path and its notes; a file the dry run says it leaves alone is no change.
            return [None if "holds these bytes already" in m.group(2) else m.group(1)
                    for m in re.finditer(start + r"(.*?)((?:   \(.*\))*)$", out, re.M)]
        targets = [self.rel(p) if p else None for p in named(r"^     -> ")]
        profile = [p for p in named(r"^Write the profile ") if p]
        options = [p for p in named(r"^Patch the options file ") if p]
        exe = re.search(r"^Delete the mod executable\n  (.*)$", out, re.M)
        exe_rel = []
        if exe and not exe.group(1).startswith("(") and not exe.group(1).endswith("nothing to delete"):
            exe_rel = [self.rel(exe.group(1))]
        stop = re.search(r"^The install would stop at sound (\d+)", out, re.M)
        if "\nThe install would complete.\n" in out:
            files = targets + [self.rel(p) for p in profile + options] + exe_rel
        elif stop:
            files = targets[: int(stop.group(1))] + exe_rel
        elif "The install would delete the mod executable and then stop" in out:
            files = exe_rel
        elif rc != 0:
            files = []
        else:
            return None
        return {f.lower() for f in files if f}

    def rel(self, printed):
        return os.path.relpath(os.path.normpath(printed), self.root)

    # -- the rules' own answer, worked out before a run and compared after it

    def profile_model(self):
        """(params, names), or ("cannot", why) for a profile the tool must refuse, or
        (UNMODELLED, why)."""
        status, rel = expected.resolve(self.root, self.layout.profile)
        if status != "file":
            return "cannot", "the profile is " + status
        data = expected.read_plain(self.root, rel)
        if data is None:
            return "cannot", "the profile cannot be read"
        try:
            parsed = expected.parse_profile(data)
        except expected.Damaged as e:
            return "cannot", "the profile is damaged (%s)" % e
        return parsed if parsed is not expected.UNMODELLED else (expected.UNMODELLED, "the profile")

    def source_rel(self, name):
        return self.layout.chassis_dir + "/" + os.fsdecode(name)

    def install_model(self, delete_exe):
        """What an install of the folder as it stands must leave: each target's
        acceptable bytes (the recording its profile names), the profile the writer gives,
        the options file the patch gives and the executable to delete; where it must stop
        (the first slot whose recording is missing) or why it cannot complete."""
        lay = self.layout
        m = {"cannot": None, "stop": None, "targets": {}, "names": [], "profile": None, "options": None,
             "exe": None}
        if delete_exe and expected.resolve(self.root, lay.exe)[0] == "file":
            m["exe"] = lay.exe
        first, why = self.profile_model()
        if first in ("cannot", expected.UNMODELLED):
            m["cannot" if first == "cannot" else "unmodelled"] = why
            return m
        params, names = first, why
        m["names"] = names
        m["profile"] = expected.format_profile(params, names)
        status, rel = expected.resolve(self.root, lay.options)
        data = expected.read_plain(self.root, rel) if status == "file" else None
        if data is None:
            m["cannot"] = "the options file is " + (status if status != "file" else "unreadable")
        else:
            m["options"] = expected.patch_options(data, params)
            if m["options"] is None:
                m["cannot"] = "an options file entry has no line two below its key for its value"
        target_real = {}
        for slot, target in enumerate(lay.targets):
            status, rel = expected.resolve(self.root, target)
            if status == "ambiguous":
                m["cannot"] = m["cannot"] or "%s has a twin that differs only in case" % target
            elif status == "file":
                target_real[os.path.realpath(self.ctx.abs(rel))] = slot
        for slot, name in enumerate(names):
            status, rel = expected.resolve(self.root, self.source_rel(name))
            data = expected.read_plain(self.root, rel) if status == "file" else None
            if data is None:
                m["stop"] = slot
                break
            ok = {data}
            # A recording that is a link to an installed sound may be read before or
            # after that sound is replaced.
            j = target_real.get(os.path.realpath(self.ctx.abs(rel)))
            if j is not None and j < slot:
                ok |= m["targets"][j]
            m["targets"][slot] = ok
        return m

    def held(self, what):
        self.statuses[HELD][what] += 1

    def install_against_model(self, m, rc, before, after, label, args):
        lay = self.layout
        changed = differing(before, after)
        if m.get("unmodelled"):
            self.held("installs the rules leave open")
            return
        self.held("completed installs held to the rules" if rc == 0 else "failed installs held to the rules")
        if rc == 0:
            if m["cannot"] or m["stop"] is not None:
                why = m["cannot"] or "the recording of slot %d, %s, is missing" % (
                    m["stop"], self.source_rel(m["names"][m["stop"]]))
                self.flag("install-completed-against-rule", label, args, "it completed although " + why)
                return
            allowed = {p.lower() for p in lay.targets + [lay.profile, lay.options]}
            for slot in range(7):
                self.expect_target(slot, m, label, args)
            self.expect_file(lay.profile, m["profile"], "install-wrong-profile", label, args)
            if m["exe"]:
                self.held("installs that had to delete the executable")
            if m["options"] is not expected.UNMODELLED:
                self.expect_file(lay.options, m["options"], "install-wrong-options", label, args)
        else:
            # Stopped: at most the copies before the missing recording, all right.
            allowed = {p.lower() for p in lay.targets[:m["stop"] or 0]}
            for slot in range(m["stop"] or 0):
                if lay.targets[slot].lower() in {c.lower() for c in changed}:
                    self.expect_target(slot, m, label, args)
        if m["exe"]:
            allowed.add(lay.exe.lower())
            gone = not any(os.fsencode(n).lower() == os.fsencode(lay.exe).lower() for n in os.listdir(self.root))
            if rc == 0 and not gone:
                self.flag("install-kept-exe", label, args, "--delete-exe left the mod executable %s" % lay.exe)
        other = [rel for rel in changed if rel.lower() not in allowed and not (
            rel not in before and after.get(rel, ("",))[0] == "dir" and
            any(a.startswith(rel.lower() + "/") for a in allowed))]
        if other:
            self.flag("install-changed-other", label, args,
                      "exit %d; changed what the install %s: %s" % (
                          rc, "does not write" if rc == 0 else "stopped before", ", ".join(other)[:300]))

    def written(self, logical):
        """(how `logical` resolves, its bytes when it is a plain file and no link): what
        an install leaves there, a link being replaced, never written through."""
        status, rel = expected.resolve(self.root, logical)
        if status != "file" or os.path.islink(self.ctx.abs(rel)):
            return status, None
        return status, expected.read_plain(self.root, rel)

    def expect_target(self, slot, m, label, args):
        target = self.layout.targets[slot]
        status, data = self.written(target)
        if data in m["targets"][slot]:
            return
        if data is None:
            what = "is %s" % ("a link" if status == "file" else status)
        else:
            same = [s for s, ok in m["targets"].items() if data in ok]
            what = "holds " + ("the recording of slot %d" % same[0] if same else
                               "%d bytes that are no recording of the car" % len(data))
        self.flag("install-wrong-recording", label, args, "%s %s, not %s, the recording of slot %d" % (
            target, what, self.source_rel(m["names"][slot]), slot))

    def expect_file(self, logical, want, kind, label, args):
        status, data = self.written(logical)
        if data == want:
            return
        if data is None:
            detail = "%s is %s after the install" % (logical, "a link" if status == "file" else status)
        else:
            got, exp = data.splitlines(keepends=True), want.splitlines(keepends=True)
            n = next((i for i in range(max(len(got), len(exp))) if got[i:i + 1] != exp[i:i + 1]), 0)
            detail = "%s line %d is %r, the rule gives %r" % (logical, n + 1, b"".join(got[n:n + 1])[:80],
                                                               b"".join(exp[n:n + 1])[:80])
        self.flag(kind, label, args, detail)

    def check_against_model(self, res):
        """The check's table against the folder: one row per slot once the profile can
        be read, a recording that is not there called unreadable, the known recordings
        (and every plain WAV) with the figures and flags worked out here, and the exit
        status that its rows call for."""
        if res["broken"]:
            return
        args = ["check"] + self.car
        rc, rows = res["rc"], expected.check_rows(res["out"])
        first, why = self.profile_model()
        if first == "cannot":
            if rc != 3:
                self.flag("check-status", "check", args, "exit %d although %s" % (rc, why))
            return
        if rc == 3 and rows is None:
            return  # it could not check; why is the tool's to say
        self.held("check tables held to the folder")
        if rows is None or sorted(rows) != list(range(7)):
            self.flag("check-output", "check", args, "exit %d with %s" % (
                rc, "no table" if rows is None else "rows for slots %s" % sorted(rows)))
            return
        wanted = 3 if any(expected.row_unreadable(r) for r in rows.values()) else (
            1 if any(expected.row_flags(r) for r in rows.values()) else 0)
        if rc != wanted:
            self.flag("check-status", "check", args, "exit %d, its rows call for %d" % (rc, wanted))
        if first is expected.UNMODELLED:
            return
        for slot, name in enumerate(why):
            status, rel = expected.resolve(self.root, self.source_rel(name))
            data = expected.read_plain(self.root, rel) if status == "file" else None
            if data is None:
                exp = {"unreadable": True}
            else:
                exp = expected.expectation_of(data)
                if exp is None:
                    continue
            known = "unreadable" in exp or "counted" in exp or exp["flags"] is not None
            self.held("check rows of known recordings" if known else "check rows of other plain WAV files")
            wrong = expected.compare_row(rows[slot], exp)
            if wrong:
                self.flag("check-wrong", "check", args, "slot %d (%s): %s" % (
                    slot, expected.KNOWN_BY_SHA.get(hashlib.sha256(data).hexdigest(), ("a WAV file",))[0]
                    if data is not None else "missing", "; ".join(wrong)))


def first_line(text):
    lines = [l for l in text.strip().splitlines() if l.strip()]
    return lines[0].strip()[:200] if lines else "(nothing printed)"


def last_line(text):
    lines = [l for l in text.strip().splitlines() if l.strip()]
    return lines[-1].strip()[:120] if lines else "(nothing printed)"


def brief(entry):
    if entry is None:
        return "absent"
    if entry[0] == "file":
        return "file %s mode %o" % (entry[2][:10], entry[1])
    if entry[0] == "link":
        return "link to " + entry[1]
    return entry[0]


def draw_mutations(ctx, rng, rows):
    """One to a few mutations, applied as they are drawn so each sees the ones before."""
    drawn = []
    wanted = rng.choices((1, 2, 3, 4), weights=(45, 30, 17, 8))[0]
    if rng.random() < 0.3:
        # A store made by real installs, then damaged, counts as one mutation.
        for params in (choose_make_store(ctx, rng, rows), choose_store(ctx, rng, with_content=True)):
            apply_mutation(ctx, params)
            drawn.append(params)
        wanted -= 1
    kinds = list(MUTATIONS)
    weights = [MUTATIONS[k][0] for k in kinds]
    for _ in range(20):
        if wanted <= 0:
            break
        params = MUTATIONS[rng.choices(kinds, weights=weights)[0]][1](ctx, rng)
        if params is None:
            continue
        apply_mutation(ctx, params)
        drawn.append(params)
        wanted -= 1
    return drawn


def run_case(recipe, work_root, base_roots, tools, keep, draw, rows):
    """Runs one case; returns (recipe with its mutations, findings, runs, statuses)."""
    work = os.path.join(work_root, "case-%d" % recipe["case"])
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    hung = run_case.hung
    try:
        case = Case(recipe, work, base_roots, tools, hung)
        if draw:
            case.mutate(random.Random(recipe["seed"]), rows)
        else:
            case.mutate()
        case.run_all()
    except Exception:  # the checker's own fault: reported apart, with the recipe that met it
        import traceback
        error = {"kind": "checker-error", "label": "-", "command": "-", "detail": traceback.format_exc()[-600:]}
        findings = (case.findings if "case" in locals() else []) + [error]
        return recipe, findings, collections.Counter(), {}
    if not keep:
        make_removable(work)
        shutil.rmtree(work, ignore_errors=True)
    return recipe, case.findings, case.runs, case.statuses


run_case.hung = {}


# ---------------------------------------------------------------- the whole run

def sanitizer_env(repo, config_home):
    env = dict(os.environ)
    supp = os.path.join(repo, "tests", "sanitizer")
    env.update({
        "ASAN_OPTIONS": "detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:"
                        "check_initialization_order=1",
        "LSAN_OPTIONS": "suppressions=%s/lsan.supp:print_suppressions=0" % supp,
        "UBSAN_OPTIONS": "print_stacktrace=1:halt_on_error=1:suppressions=%s/ubsan.supp" % supp,
        "ALSOFT_DRIVERS": "null", "QT_QPA_PLATFORM": "offscreen",
        # A remembered simulator folder of the user's must neither serve nor change.
        "XDG_CONFIG_HOME": config_home, "HOME": config_home,
    })
    return env


def make_bases(make_demo, work, env):
    roots = {"plain": os.path.join(work, "base-plain"), "mixed": os.path.join(work, "base-mixed")}
    makers = [subprocess.Popen([make_demo, roots["plain"]], stdout=subprocess.DEVNULL, env=env),
              subprocess.Popen([make_demo, "--mixed-case", roots["mixed"]], stdout=subprocess.DEVNULL, env=env)]
    if any(m.wait() != 0 for m in makers):
        raise SystemExit("breadth: %s could not write the demo folders" % make_demo)
    return roots


def new_recipe(case_no, seed, rows_by_kind, rng):
    mixed = rng.random() < 0.5
    row = rng.choice(rows_by_kind["mixed" if mixed else "plain"])
    return {"case": case_no, "seed": seed, "mixed_case": mixed, "mod": row["mod"], "car": row["car"],
            "mod_folder": row["mod_folder"], "chassis": row["chassis"], "profile": row["profile"], "mutations": []}


def fixture_recipes(rows_by_kind):
    """Cases made the same in every run: the recordings with known faults, every one of
    them, over the seven slots of a car of the plain demo and of a car whose chassis
    folder is empty in the mixed-case demo, so that the check's flags are held to what
    they must be however few cases the run draws."""
    names = sorted(expected.KNOWN)
    out = []
    for n, (kind, mod, car) in enumerate((("plain", 0, 0), ("mixed", 4, 3))):
        row = next(r for r in rows_by_kind[kind] if r["mod"] == mod and r["car"] == car)
        known = (names * 2)[n * 7:n * 7 + 7]
        # New values in the profile too, so that every options file entry must change.
        values = [[slot % 7, 1000 + 100 * slot + n, 9000 + 500 * slot, 40 + 9 * slot] for slot in range(7)]
        out.append({"case": n + 1, "seed": 0, "mixed_case": kind == "mixed", "mod": mod, "car": car,
                    "mod_folder": row["mod_folder"], "chassis": row["chassis"], "profile": row["profile"],
                    "mutations": [{"kind": "known_recording", "slot": slot, "known": k}
                                  for slot, k in enumerate(known)] +
                    [{"kind": "profile_values", "params": values, "form": ("crlf", "lf_spaces")[n]}]})
    return out


def worker_init():
    signal.signal(signal.SIGINT, signal.SIG_IGN)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("vornak")
    ap.add_argument("make_demo")
    ap.add_argument("--minutes", type=float, default=1.0)
    ap.add_argument("--seconds", type=float)
    ap.add_argument("--seed", type=int, default=int(time.time()))
    ap.add_argument("--jobs", type=int, default=min(4, os.cpu_count() or 1))
    ap.add_argument("--timeout", type=float, default=60.0, help="seconds a run may take (default 60)")
    ap.add_argument("--out", default="build-breadth/findings", help="where the findings' recipes go")
    ap.add_argument("--keep", action="store_true", help="keep every case folder")
    ap.add_argument("--replay", metavar="FILE", help="run the case of one finding's recipe again")
    args = ap.parse_args()
    repo = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    vornak, make_demo = os.path.abspath(args.vornak), os.path.abspath(args.make_demo)
    work = tempfile.mkdtemp(prefix="vornak-breadth.")
    env = sanitizer_env(repo, os.path.join(work, "config"))
    os.makedirs(os.path.join(work, "config"))
    # A run that is seen to hang again for the same reason is given less time.
    start = time.monotonic()
    tools = Tools(vornak, env, args.timeout, min(args.timeout, 10.0))
    bases = make_bases(make_demo, work, env)
    rows = {k: catalog(vornak, root, env) for k, root in bases.items()}

    if args.replay:
        recipe = json.load(open(args.replay))
        recipe = recipe.get("recipe", recipe)
        print("breadth: replaying case %d (seed %d, %s demo, mod %d car %d) in %s"
              % (recipe["case"], recipe["seed"], "mixed-case" if recipe["mixed_case"] else "plain",
                 recipe["mod"], recipe["car"], work))
        for m in recipe["mutations"]:
            print("  mutation: " + json.dumps(m))
        _, findings, _, statuses = run_case(recipe, work, bases, tools, True, False, rows["plain"])
        for label, counts in statuses.items():
            if label != HELD:
                print("  %-28s exit %s" % (label, ", ".join("%s" % k for k in counts)))
        for f in findings:
            print("FINDING %s [%s]: %s\n    %s" % (f["kind"], f["label"], f["detail"], f["command"]))
        print("breadth: %d findings; the folders are in %s" % (len(findings), work))
        return 1 if findings else 0

    budget = args.seconds if args.seconds is not None else args.minutes * 60
    deadline = start + budget
    tools.deadline = deadline
    master = random.Random(args.seed)
    os.makedirs(args.out, exist_ok=True)
    print("breadth: seed %d, %.0f s, %d jobs, timeout %.0f s, %s" % (args.seed, budget, args.jobs, args.timeout, vornak))
    runs, statuses, by_kind = collections.Counter(), collections.defaultdict(collections.Counter), collections.Counter()
    signatures = collections.defaultdict(dict)  # kind -> {signature: first recipe file}
    cases = 0
    all_findings = 0
    with concurrent.futures.ProcessPoolExecutor(args.jobs, initializer=worker_init) as pool:
        expected.KNOWN.items()  # made once, before the workers fork
        fixtures = fixture_recipes(rows)
        pending = {pool.submit(run_case, recipe, work, bases, tools, args.keep, False, rows["plain"])
                   for recipe in fixtures}
        case_no = len(fixtures)
        while True:
            while time.monotonic() < deadline and len(pending) < args.jobs:
                case_no += 1
                recipe = new_recipe(case_no, master.getrandbits(32), rows, master)
                pending.add(pool.submit(run_case, recipe, work, bases, tools, args.keep, True, rows["plain"]))
            if not pending:
                break
            done, pending = concurrent.futures.wait(pending, return_when=concurrent.futures.FIRST_COMPLETED)
            for fut in done:
                recipe, findings, case_runs, case_statuses = fut.result()
                cases += 1
                runs.update(case_runs)
                for label, counts in case_statuses.items():
                    statuses[label].update(counts)
                for n, f in enumerate(findings):
                    by_kind[f["kind"]] += 1
                    all_findings += 1
                    path = os.path.join(args.out, "%s-case%d-%d.json" % (f["kind"], recipe["case"], n))
                    with open(path, "w") as out:
                        json.dump({"finding": f, "recipe": recipe}, out, indent=1)
                    sig = signature(f)
                    signatures[f["kind"]].setdefault(sig, (path, f, recipe))

    print("\nbreadth: %d folders made (seed %d)" % (cases, args.seed))
    print("%-30s %6s  %s" % ("runs", "count", "exit statuses seen"))
    for label in sorted(runs):
        print("%-30s %6d  %s" % (label, runs[label],
                                 ", ".join("%s:%d" % (k, v) for k, v in sorted(statuses[label].items(), key=str))))
    print("\nheld to the rules' own answers (recordings byte for byte, profile, options file, executable, "
          "check rows):")
    for what, n in sorted(statuses[HELD].items()):
        print("  %-48s %6d" % (what, n))
    print("\nfindings by kind (%d in all):" % all_findings)
    if not by_kind:
        print("  none")
    for kind in sorted(by_kind):
        print("  %-32s %4d  (%d distinct)" % (kind, by_kind[kind], len(signatures[kind])))
        for sig, (path, f, recipe) in sorted(signatures[kind].items())[:8]:
            print("      %s\n        [%s] %s\n        mutations: %s\n        replay: bash scripts/breadth.sh --replay %s"
                  % (sig, f["label"], f["command"], mutation_summary(recipe), path))
    shutil.rmtree(work, ignore_errors=True) if not args.keep else print("breadth: case folders kept in " + work)
    if all_findings:
        print("breadth: every finding's recipe is in %s" % args.out, file=sys.stderr)
    return 1 if all_findings else 0


def signature(f):
    """What makes two findings of a kind the same for the summary."""
    detail = re.sub(r"/[^ :;,]*", "PATH", f["detail"])
    detail = re.sub(r"\b[0-9a-f]{12,}\b|\d{8}T\d{6}\.\d+Z", "ID", detail)
    detail = re.sub(r"after \d+ s", "after the timeout", detail)
    return "%s: %s" % (f["label"], detail[:160])


def mutation_summary(recipe):
    parts = []
    for m in recipe["mutations"]:
        what = m["kind"] + ("/" + m["op"] if "op" in m else "") + ("/" + m["mode"] if "mode" in m and
                                                                      isinstance(m["mode"], str) else "")
        what += ("/" + m["form"]) if "form" in m else ""
        what += ("/" + m["known"]) if "known" in m else ""
        where = m.get("path") or m.get("folder") or ("slot %d" % m["slot"] if "slot" in m else "")
        parts.append(what + (" " + where if where else ""))
    return "; ".join(parts) + (" (mixed-case demo)" if recipe["mixed_case"] else "")


if __name__ == "__main__":
    sys.exit(main())
