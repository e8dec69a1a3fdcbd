#!/usr/bin/env python3
"""The breadth run's checker against a stand-in for the tool that misbehaves in one way
at a time: each fault must be flagged as its kind, and a tool that keeps every promise
must be flagged for nothing.

Usage: python3 tools/breadth/test_breadth.py
"""
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import breadth  # noqa: E402

# Installs replace sound/snd0.wav after saving it into the store; restores put it back.
# FAKE_FAULT picks the one promise it breaks.
FAKE_TOOL = r'''#!/usr/bin/env python3
import os, shutil, sys
fault = os.environ.get("FAKE_FAULT", "")
args = sys.argv[1:]
root = args[args.index("--sim-folder") + 1]
snd0 = os.path.join(root, "sound", "snd0.wav")
saved = os.path.join(root, "vornak-backups", "snd0.wav")
def put(path, data):
    with open(path, "wb") as f:
        f.write(data)
if args[0] == "install":
    if "--dry-run" in args:
        print("  0  source\n     -> " + snd0)
        if fault == "unannounced":
            print("\nThe install would stop at sound 1: the sounds before it would be copied, nothing else.")
            sys.exit(1)
        if fault == "dry-run-writes":
            put(os.path.join(root, "sound", "note.txt"), b"x")
        print("\nThe install would complete.")
        sys.exit(0)
    if fault == "promise":
        sys.exit(1)
    os.makedirs(os.path.dirname(saved), exist_ok=True)
    shutil.copy(snd0, saved)
    put(snd0, b"new sound")
    if fault == "unannounced":
        put(os.path.join(root, "sound", "QELTA", "Mod", "Car", "qelta.ini"), b"changed")
        sys.exit(1)
    if fault == "outside":
        with open(os.path.join(os.path.dirname(root), "outside", "victim.exe"), "ab") as f:
            f.write(b"written through a link")
    if fault == "temp":
        put(os.path.join(root, "sound", ".vornak-tmp-left"), b"")
    if fault == "beside":
        put(os.path.join(os.path.dirname(root), "sim.bak"), b"")
    sys.exit(3 if fault == "exit" else 0)
if args[0] == "restore":
    if "--dry-run" in args:
        sys.exit(0 if os.path.exists(saved) else 1)
    if not os.path.exists(saved):
        sys.exit(1)
    if fault != "restore":
        shutil.copy(saved, snd0)
    sys.exit(0)
if args[0] == "check" and fault == "sanitizer":
    sys.stderr.write("==1==ERROR: AddressSanitizer: heap-buffer-overflow on address 0x1\n")
    sys.exit(1)
sys.exit(0)
'''


def make_base(root):
    chassis = os.path.join(root, "sound", "QELTA", "Mod", "Car")
    os.makedirs(chassis)
    rows = []
    for slot in range(7):
        breadth.write(os.path.join(chassis, "a%d.wav" % slot), b"RIFF recording %d" % slot)
        breadth.write(os.path.join(root, "sound", "snd%d.wav" % slot), b"RIFF installed %d" % slot)
        rows.append(b'1,800,5000,90,"a%d.wav"' % slot)
    breadth.write(os.path.join(chassis, "qelta.ini"), b"\r\n".join(rows) + b"\r\n")
    options = os.path.join(root, "Mods", "JEX+", "Mod", "options")
    os.makedirs(options)
    breadth.write(os.path.join(options, breadth.OPTIONS_NAME), b"<jexoptions/>\r\n")
    breadth.write(os.path.join(root, "mod.exe"), b"placeholder\r\n")


class CheckerFindsEachFault(unittest.TestCase):
    CASES = [
        ("", set()),
        ("promise", {"dry-run-disagrees"}),
        # The stand-in backs up snd0.wav alone, so the profile does not come back either.
        ("unannounced", {"install-changed-unannounced", "restore-mismatch"}),
        ("dry-run-writes", {"dry-run-changed-folder"}),
        ("restore", {"restore-mismatch"}),
        ("outside", {"wrote-outside"}),
        ("temp", {"temp-left"}),
        ("beside", {"wrote-beside-folder"}),
        ("exit", {"exit-status", "dry-run-disagrees"}),
        ("sanitizer", {"sanitizer"}),
    ]

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="breadth-test.")
        self.addCleanup(shutil.rmtree, self.work, True)
        self.base = os.path.join(self.work, "base")
        make_base(self.base)
        self.tool = os.path.join(self.work, "fake-vornak")
        breadth.write(self.tool, FAKE_TOOL.encode())
        os.chmod(self.tool, 0o755)

    def kinds(self, fault, case_no):
        env = dict(os.environ, FAKE_FAULT=fault)
        tools = breadth.Tools(self.tool, env, timeout=30, short_timeout=30)
        recipe = {"case": case_no, "seed": 0, "mixed_case": False, "mod": 0, "car": 0, "mod_folder": "Mod",
                  "chassis": "Car", "profile": "sound/QELTA/Mod/Car/qelta.ini", "mutations": []}
        _, findings, _, _ = breadth.run_case(recipe, self.work, {"plain": self.base}, tools, False, False, [])
        return {f["kind"] for f in findings}

    def test_each_fault_is_flagged_as_its_kind(self):
        for case_no, (fault, expected) in enumerate(self.CASES):
            with self.subTest(fault=fault or "none"):
                self.assertEqual(self.kinds(fault, case_no), expected)

    def test_a_recipe_rebuilds_the_folder_it_was_drawn_on(self):
        # The stand-in makes the store, so its contents do not depend on the time.
        tools = breadth.Tools(self.tool, dict(os.environ), timeout=30, short_timeout=30)
        rows = [{"mod": 0, "car": 0}]
        for seed in range(40):
            with self.subTest(seed=seed):
                recipe = {"case": seed, "seed": seed, "mixed_case": False, "mod": 0, "car": 0, "mod_folder": "Mod",
                          "chassis": "Car", "profile": "sound/QELTA/Mod/Car/qelta.ini", "mutations": []}
                trees = []
                for name, draw in (("drawn", True), ("replayed", False)):
                    work = os.path.join(self.work, "%s-%d" % (name, seed))
                    os.makedirs(work)
                    case = breadth.Case(recipe, work, {"plain": self.base}, tools, {})
                    case.mutate(breadth.random.Random(seed) if draw else None, rows)
                    # Links into the sentinel tree name it by its absolute path.
                    trees.append([{rel: tuple(str(v).replace(work, "CASE") for v in entry) for rel, entry in t.items()}
                                  for t in (case.full(), breadth.tree(case.outside, case.cache))])
                    breadth.make_removable(work)
                self.assertTrue(recipe["mutations"])
                self.assertEqual(trees[0], trees[1], recipe["mutations"])


if __name__ == "__main__":
    unittest.main()
