#!/usr/bin/env python3
"""The breadth run's checker against a stand-in for the tool that misbehaves in one way
at a time: each fault must be flagged as its kind, and a tool that keeps every promise
must be flagged for nothing. Then the breadth and soak checkers against the real program
(from $BUILD_DIR, default build/) behind a wrapper that breaks one thing at a time: each
break must fail them, and the real program alone must pass.

Usage: python3 tools/breadth/test_breadth.py
"""
import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import breadth  # noqa: E402

# Installs save every file they may change into the store, then do what the rules give;
# restores put back what was saved; the check prints a table of seven unflagged rows.
# FAKE_FAULT picks the one promise it breaks.
FAKE_TOOL = r'''#!/usr/bin/env python3
import os, shutil, sys
sys.path.insert(0, os.environ["FAKE_CHECKERS"])
import expected
fault = os.environ.get("FAKE_FAULT", "")
args = sys.argv[1:]
dry = "--dry-run" in args
root = args[args.index("--sim-folder") + 1]
chassis = os.path.join(root, "sound", "QELTA", "Mod", "Car")
profile = os.path.join(chassis, "qelta.ini")
options = os.path.join(root, "Mods", "JEX+", "Mod", "options", "Q3M Engine Sound v1.00.xml")
exe = os.path.join(root, "mod.exe")
targets = [os.path.join(root, "sound", "snd%d.wav" % i) for i in range(7)]
store = os.path.join(root, "vornak-backups")
def read(path):
    with open(path, "rb") as f:
        return f.read()
def put(path, data):
    with open(path, "wb") as f:
        f.write(data)
def saved(n):
    return os.path.join(store, "f%d" % n)
if args[0] == "install":
    delete = "--delete-exe" in args
    if dry:
        print("\n".join("  0  source\n     -> " + t for t in targets))
        print("Write the profile %s\nPatch the options file %s" % (profile, options))
        if delete:
            print("\nDelete the mod executable\n  " + exe)
        if fault == "unannounced":
            print("\nThe install would stop at sound 1: the sounds before it would be copied, nothing else.")
            sys.exit(1)
        if fault == "dry-run-writes":
            put(os.path.join(root, "sound", "note.txt"), b"x")
        print("\nThe install would complete.")
        sys.exit(0)
    if fault == "promise":
        sys.exit(1)
    os.makedirs(store, exist_ok=True)
    for n, path in enumerate(targets + [profile, options, exe]):
        if os.path.exists(path):
            shutil.copy(path, saved(n))
    params, names = expected.parse_profile(read(profile))
    put(targets[0], read(os.path.join(chassis, names[0].decode())))
    if fault == "unannounced":
        put(profile, b"changed")
        sys.exit(1)
    for target, name in zip(targets, names):
        put(target, read(os.path.join(chassis, name.decode())))
    put(profile, expected.format_profile(params, names))
    put(options, expected.patch_options(read(options), params))
    if delete:
        os.unlink(exe)
    if fault == "outside":
        with open(os.path.join(os.path.dirname(root), "outside", "victim.exe"), "ab") as f:
            f.write(b"written through a link")
    if fault == "temp":
        put(os.path.join(root, "sound", ".vornak-tmp-left"), b"")
    if fault == "beside":
        put(os.path.join(os.path.dirname(root), "sim.bak"), b"")
    sys.exit(3 if fault == "exit" else 0)
if args[0] == "restore":
    if dry or not os.path.isdir(store):
        sys.exit(0 if os.path.isdir(store) else 1)
    if fault != "restore":
        for n, path in enumerate(targets + [profile, options, exe]):
            if os.path.exists(saved(n)):
                shutil.copy(saved(n), path)
    sys.exit(0)
if args[0] == "check":
    if fault == "sanitizer":
        sys.stderr.write("==1==ERROR: AddressSanitizer: heap-buffer-overflow on address 0x1\n")
        sys.exit(1)
    print("slot\tfile\tflags")
    for slot in range(7):
        print("%d\tsome.wav\t-" % slot)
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
        # It fails, so it must change nothing: the rules' answer flags it too.
        ("unannounced", {"install-changed-unannounced", "install-changed-other"}),
        ("dry-run-writes", {"dry-run-changed-folder"}),
        ("restore", {"restore-mismatch"}),
        ("outside", {"wrote-outside"}),
        ("temp", {"temp-left"}),
        ("beside", {"wrote-beside-folder"}),
        ("exit", {"exit-status", "dry-run-disagrees", "install-changed-other"}),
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
        env = dict(os.environ, FAKE_FAULT=fault, FAKE_CHECKERS=os.path.dirname(os.path.abspath(breadth.__file__)))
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


REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD = os.path.join(REPO, os.environ.get("BUILD_DIR", "build"))

# The real program with one thing broken, picked by WRAP_FAULT. A kill of the wrapper
# ends the program too, so the soak's kills land where they are aimed.
WRAPPER = r'''#!/usr/bin/env python3
import ctypes, os, signal, subprocess, sys
sys.path.insert(0, os.environ["WRAP_CHECKERS"])
import expected
real, fault = os.environ["WRAPPED_VORNAK"], os.environ.get("WRAP_FAULT", "")
args = sys.argv[1:]
sub, dry = (args or [""])[0], "--dry-run" in args
root = args[args.index("--sim-folder") + 1] if "--sim-folder" in args else "."
libc = ctypes.CDLL(None)
def run(argv, capture=False):
    return subprocess.run([real] + argv, preexec_fn=lambda: libc.prctl(1, signal.SIGKILL),
                          stdout=subprocess.PIPE if capture else None)
def row():
    listing = run(["list", "--sim-folder", root], capture=True).stdout.decode()
    return next(f for f in (l.split("\t") for l in listing.splitlines()[1:])
                if f[0] == args[args.index("--mod") + 1] and f[3] == args[args.index("--car") + 1])
def path(rel):
    return os.path.join(root, expected.resolve(root, rel)[1])
def rewrite(rel, change):
    with open(path(rel), "rb") as f:
        data = f.read()
    with open(path(rel), "wb") as f:
        f.write(change(data))
def options_rel():
    return "Mods/JEX+/%s/options/Q3M Engine Sound v1.00.xml" % row()[2]
def wrong_value(data):
    lines = data.split(b"\r\n")
    k = next(i for i, l in enumerate(lines) if b"00A0D150" in l)
    lines[k + 2] = b"00000000"
    return b"\r\n".join(lines)

if sub == "check" and fault == "check-silent":
    sys.exit(0)
if sub == "check" and fault == "check-exit-0":
    run(args)
    sys.exit(0)
if sub == "check" and fault == "check-hides-flags":
    out = run(args, capture=True).stdout.decode().splitlines()
    flags = out[0].split("\t").index("flags")
    for line in out:
        fields = line.split("\t")
        print("\t".join(fields[:flags] + ["-" if line is not out[0] else "flags"] + fields[flags + 1:]))
    sys.exit(0)
if sub == "restore" and not dry and fault == "restore-noop":
    sys.exit(0)
if sub == "install" and not dry and fault == "exe-kept":
    args = [a for a in args if a != "--delete-exe"]
if sub == "install" and not dry and fault == "options-unpatched":
    with open(path(options_rel()), "rb") as f:
        before = f.read()
rc = run(args).returncode
if sub == "install" and not dry and rc == 0:
    if fault == "wrong-recording":
        rewrite("sound/snd0.wav", lambda _: open(path("sound/snd1.wav"), "rb").read())
    elif fault == "options-wrong":
        rewrite(options_rel(), wrong_value)
    elif fault == "options-unpatched":
        rewrite(options_rel(), lambda _: before)
    elif fault == "profile-wrong":
        rewrite(os.path.relpath(row()[7], root), lambda data: data.replace(b"\r\n", b"\n"))
    elif fault == "other-exe" and "--delete-exe" in args:
        mine = row()[2].lower() + ".exe"
        os.unlink(os.path.join(root, sorted(n for n in os.listdir(root) if n.endswith(".exe") and n != mine)[0]))
if sub == "restore" and not dry and (fault == "restore-drops-exe" and rc == 0 or
                                     fault == "refused-restore-drops-exe" and rc != 0):
    exe = os.path.join(root, row()[2].lower() + ".exe")
    if os.path.exists(exe):
        os.unlink(exe)
sys.exit(rc)
'''


class CheckersCatchTheRealProgramBroken(unittest.TestCase):
    """Each fault is one the checkers once let through or never tried: the program behind
    the wrapper does everything else right, so only the independent expectation can
    catch it."""

    # Fault, the findings it must raise, and those it may raise too: a break that writes
    # a file the program left alone (it held its bytes already) also breaks the dry run's
    # word that it would be left alone.
    BREADTH = [
        ("", set()),
        ("wrong-recording", {"install-wrong-recording"}),
        ("options-wrong", {"install-wrong-options"}, {"install-changed-unannounced"}),
        ("options-unpatched", {"install-wrong-options"}),
        ("profile-wrong", {"install-wrong-profile"}, {"install-changed-unannounced"}),
        ("exe-kept", {"install-kept-exe"}),
        # Deleting another mod's executable as well is announced by no dry run, and no
        # backup holds it for the restore.
        ("other-exe", {"install-changed-other", "install-changed-unannounced", "restore-mismatch"}),
        # The first restore, before any install, has no backup to restore.
        ("restore-noop", {"restore-mismatch", "restore-dry-run-disagrees"}),
        ("restore-drops-exe", {"restore-mismatch"}),
        ("refused-restore-drops-exe", {"restore-refused-but-changed"}),
        ("check-silent", {"check-output"}),
        ("check-hides-flags", {"check-wrong"}),
        ("check-exit-0", {"check-status"}),
    ]
    # Fault -> what the soak must name in a problem.
    SOAK = [
        ("wrong-recording", "sound/snd0.wav"),
        ("options-wrong", "Q3M Engine Sound v1.00.xml"),
        ("profile-wrong", "qelta.ini"),
        ("exe-kept", ".exe"),
        ("restore-noop", "restore of the latest backup"),
        ("restore-drops-exe", "ostara67.exe"),
    ]

    @classmethod
    def setUpClass(cls):
        cls.vornak = os.path.join(BUILD, "vornak")
        cls.make_demo = os.path.join(BUILD, "vornak_make_demo")
        for tool in (cls.vornak, cls.make_demo):
            if not os.access(tool, os.X_OK):
                raise AssertionError("%s is not built: build the program first (bash scripts/setup.sh)" % tool)
        cls.work = tempfile.mkdtemp(prefix="breadth-real.")
        os.makedirs(os.path.join(cls.work, "config"))
        cls.env = breadth.sanitizer_env(REPO, os.path.join(cls.work, "config"))
        cls.bases = breadth.make_bases(cls.make_demo, cls.work, cls.env)
        cls.rows = {k: breadth.catalog(cls.vornak, root, cls.env) for k, root in cls.bases.items()}
        cls.wrapper = os.path.join(cls.work, "broken-vornak")
        breadth.write(cls.wrapper, WRAPPER.encode())
        os.chmod(cls.wrapper, 0o755)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, True)

    def wrapped_env(self, fault):
        return dict(self.env, WRAPPED_VORNAK=self.vornak, WRAP_FAULT=fault,
                    WRAP_CHECKERS=os.path.dirname(os.path.abspath(breadth.__file__)))

    def breadth_kinds(self, fault, recipe):
        tools = breadth.Tools(self.wrapper, self.wrapped_env(fault), timeout=60, short_timeout=60)
        _, findings, _, _ = breadth.run_case(dict(recipe, mutations=[dict(m) for m in recipe["mutations"]]),
                                             self.work, self.bases, tools, False, False, self.rows["plain"])
        return {f["kind"] for f in findings}, findings

    def test_breadth_flags_each_break_and_nothing_else(self):
        fixtures = breadth.fixture_recipes(self.rows)
        # Every fixture for the program as it is; the plain one holds the faults the
        # check must flag. Each case has a folder of its own, so they run side by side.
        runs = [(case[0], case[1], case[2] if len(case) > 2 else set(), dict(recipe, case=100 + n))
                for n, (case, recipe) in enumerate(
                    (c, r) for c in self.BREADTH for r in (fixtures if not c[0] else fixtures[:1]))]
        with concurrent.futures.ThreadPoolExecutor(4) as pool:
            results = list(pool.map(lambda run: self.breadth_kinds(run[0], run[3]), runs))
        for (fault, wanted, also, recipe), (kinds, findings) in zip(runs, results):
            with self.subTest(fault=fault or "none", mixed_case=recipe["mixed_case"]):
                self.assertEqual(kinds - also, wanted, findings)

    def soak(self, vornak, fault):
        out = subprocess.run([sys.executable, os.path.join(REPO, "tools", "soak", "soak.py"), vornak, self.make_demo,
                              os.path.join(self.work, "soak-" + (fault or "real")), "--kills", "2",
                              "--restore-kills", "0", "--seed", "7", "--timing-runs", "3"],
                             capture_output=True, text=True, env=self.wrapped_env(fault), timeout=600)
        return out.returncode, [l for l in out.stderr.splitlines() if l.startswith("PROBLEM: ")], out

    def test_soak_passes_the_real_program_and_fails_each_break(self):
        with concurrent.futures.ThreadPoolExecutor(3) as pool:
            real = pool.submit(self.soak, self.vornak, "")
            broken = list(pool.map(lambda case: self.soak(self.wrapper, case[0]), self.SOAK))
        rc, problems, out = real.result()
        self.assertEqual((rc, problems), (0, []), out.stdout + out.stderr)
        for (fault, named), (rc, problems, out) in zip(self.SOAK, broken):
            with self.subTest(fault=fault):
                self.assertEqual(rc, 1, out.stdout + out.stderr)
                self.assertTrue(any(named in p for p in problems), "\n".join(problems) or out.stderr)


class TheRulesModelGivesTheWorkedExamples(unittest.TestCase):
    def test_value_texts(self):
        e = breadth.expected
        table = [(e.type_text(2), "02000000"), (e.hex_byte_image(e.single(5000.0)), "00409C45"),
                 (e.hex_byte_image(e.single(20000.0)), "00409C46"), (e.hex_byte_image(e.volume_gain(100)), "45D35B40"),
                 (e.hex_byte_image(e.volume_gain(50)), "88B5013D"), (e.hex_byte_image(e.volume_gain(0)), "35129939"),
                 (e.hex_byte_image(e.crossfade_gain(100, 1)), "CEE72D40"),
                 (e.hex_byte_image(e.crossfade_gain(37, 10)), "35129939"),
                 (e.slot_key(0, 0), "00A0D134"), (e.slot_key(6, 3), "00A0D1B8"), (e.crossfade_key(10), "00A0D1F8")]
        for got, want in table:
            self.assertEqual(got, want)

    def test_patch_replaces_the_line_two_below_the_first_key_only(self):
        e = breadth.expected
        params = [[2, 5000, 20000, 100]] + [[0, 0, 0, 0]] * 6
        text = b"<a>\r\n00A0D138\r\n<v>\r\n  old  \r\n00A0D138\r\nx\r\nkeep\r\n00a0d13c\r\n.\r\nkeep\r\n"
        self.assertEqual(e.patch_options(text, params),
                         b"<a>\r\n00A0D138\r\n<v>\r\n00409C45\r\n00A0D138\r\nx\r\nkeep\r\n00a0d13c\r\n.\r\nkeep\r\n")
        # A key on one of the last two lines has no value line: no install completes.
        self.assertIsNone(e.patch_options(b"x\r\n00A0D134\r\n<v>\r\n", params))

    def test_profile_reads_as_written(self):
        e = breadth.expected
        params, names = e.parse_profile(b'2, 1500,9000,100,"hi,gh.wav"\n' + b'1,2,3,4,a.wav\r\n' * 6 + b"extra")
        self.assertEqual((params[0], names[0], names[1]), ([2, 1500, 9000, 100], b"hi,gh.wav", b"a.wav"))
        self.assertEqual(e.parse_profile(e.format_profile(params, names)), (params, names))
        for damaged in (b"", b"1,2,3,4,a\r\n" * 6, b"40000,1,1,1,a\r\n" * 7):
            with self.assertRaises(e.Damaged):
                e.parse_profile(damaged)


if __name__ == "__main__":
    unittest.main()
