"""What the tool must produce, worked out here from the rules themselves and never by
asking the tool: the profile the install writes, the options file its patch gives,
which file each name of the simulator folder means, and recordings made with known
faults together with what `vornak check` must say of each.

Each model answers UNMODELLED where the rules leave the choice to the implementer (a
number such as "12abc", an options file whose line ends are evenly mixed, ...); a
checker then holds the tool to nothing there rather than to a guess.
"""
import hashlib
import math
import os
import re
import stat
import struct

UNMODELLED = "unmodelled"
SLOTS = 7


class Damaged(Exception):
    """A profile the reader must refuse: it ends before its 35th item, or a number does
    not fit 16 bits."""


# ---------------------------------------------------------------- names on disk

def resolve(root, rel):
    """("file", rel as the disk spells it) when `rel` names one plain file (links
    followed); ("missing", None) when a component is absent or it is not a plain file;
    ("ambiguous", None) when a component matches two names that differ only in case.
    Each component is matched ignoring ASCII case, as Windows would."""
    parts = [p for p in rel.split("/") if p]
    here, out = root, []
    for i, part in enumerate(parts):
        try:
            names = os.listdir(here)
        except OSError:
            return "missing", None
        key = os.fsencode(part).lower()
        matches = [n for n in names if os.fsencode(n).lower() == key]
        if len(matches) > 1:
            return "ambiguous", None
        if not matches:
            return "missing", None
        out.append(matches[0])
        here = os.path.join(here, matches[0])
        if i + 1 < len(parts) and not os.path.isdir(here):
            return "missing", None
    try:
        if not stat.S_ISREG(os.stat(here).st_mode):
            return "missing", None
    except OSError:
        return "missing", None
    return "file", "/".join(out)


def read_plain(root, rel):
    """The bytes of a plain file (never opens a FIFO), or None."""
    path = os.path.join(root, rel)
    try:
        if not stat.S_ISREG(os.stat(path).st_mode):
            return None
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


# ---------------------------------------------------------------- the chassis profile

def parse_profile(data):
    """(params, names): 7 rows of Type, MinRpm, MaxRpm, Volume and 7 names (bytes), read
    item by item; commas and line ends (CR LF, LF, CR) separate items, spaces before an
    item are skipped, a quoted name keeps its commas, an empty item is 0 or "". Raises
    Damaged; returns UNMODELLED where the rules leave the reading open."""
    pos, items = 0, []
    n = len(data)
    for i in range(5 * SLOTS):
        if pos >= n:
            if i % 5 == 0:
                raise Damaged("it ends after %d of the 7 lines" % (i // 5))
            return UNMODELLED  # whether an empty item at the very end counts is open
        while pos < n and data[pos:pos + 1] == b" ":
            pos += 1
        if i % 5 == 4 and data[pos:pos + 1] == b'"':
            end = data.find(b'"', pos + 1)
            if end < 0:
                return UNMODELLED
            item = data[pos + 1:end]
            if b"\r" in item or b"\n" in item:
                return UNMODELLED
            pos = end + 1
            if pos < n and data[pos:pos + 1] not in (b",", b"\r", b"\n"):
                return UNMODELLED
        else:
            end = pos
            while end < n and data[end:end + 1] not in (b",", b"\r", b"\n"):
                end += 1
            item = data[pos:end]
            pos = end
        if i % 5 == 4:
            if b'"' in item or b"/" in item or b"\\" in item or b"\0" in item or item in (b"", b".", b".."):
                return UNMODELLED
            items.append(item)
        elif item == b"":
            items.append(0)
        elif re.fullmatch(rb"-?[0-9]+", item):
            value = int(item)
            if not -32768 <= value <= 32767:
                raise Damaged("number %d does not fit 16 bits" % value)
            items.append(value)
        else:
            return UNMODELLED  # the leading-number rule is the implementer's
        # One separator: a comma, CR LF, LF or CR.
        if data[pos:pos + 2] == b"\r\n":
            pos += 2
        elif pos < n:
            pos += 1
    params = [items[s * 5:s * 5 + 4] for s in range(SLOTS)]
    names = [items[s * 5 + 4] for s in range(SLOTS)]
    return params, names


def format_profile(params, names):
    """The seven CR LF lines the install writes back."""
    return b"".join(b'%d,%d,%d,%d,"%s"\r\n' % (p[0], p[1], p[2], p[3], name) for p, name in zip(params, names))


# ---------------------------------------------------------------- the options file patch

CROSSFADE_TABLE = (1.0, 0.975, 0.93, 0.87, 0.8, 0.7, 0.58, 0.45, 0.3, 0.15, 0.0)


def single(x):
    """x rounded to the nearest single-precision value."""
    return struct.unpack("<f", struct.pack("<f", x))[0]


def hex_byte_image(x):
    return struct.pack("<f", x).hex().upper()


def slot_key(slot, field):
    return "00%X" % (0x00A0D130 + 20 * slot + 4 * (field + 1))


def crossfade_key(i):
    return "00%X" % (0x00A0D1D0 + 4 * i)


def type_text(value):
    return "0%X000000" % (value & 0xFFFF)


def volume_gain(volume):
    e = volume / 100.0 * 0.937285 * 10.0
    return single(2.71828 ** e * 0.00029196)


def crossfade_gain(volume0, i):
    u = single(float(volume0))
    x = single(u * single(CROSSFADE_TABLE[i]) / 100.0 * 10.0)
    e = x * 0.937285
    return single(2.71828 ** e * 0.00029196)


def patch_entries(params):
    """The 39 (key, value text) pairs in patch order: slots 0..6 by field, then the
    eleven crossfade points."""
    out = []
    for slot in range(SLOTS):
        t, lo, hi, vol = params[slot]
        out += [(slot_key(slot, 0), type_text(t)), (slot_key(slot, 1), hex_byte_image(single(float(lo)))),
                (slot_key(slot, 2), hex_byte_image(single(float(hi)))),
                (slot_key(slot, 3), hex_byte_image(volume_gain(vol)))]
    out += [(crossfade_key(i), hex_byte_image(crossfade_gain(params[0][3], i))) for i in range(11)]
    return out


def line_end_of(data):
    """The line end a file uses most; UNMODELLED on a tie, where the choice is open."""
    crlf = data.count(b"\r\n")
    lf, cr = data.count(b"\n") - crlf, data.count(b"\r") - crlf
    counts = sorted(((crlf, b"\r\n"), (lf, b"\n"), (cr, b"\r")), reverse=True)
    return UNMODELLED if counts[0][0] == counts[1][0] else counts[0][1]


def patch_options(data, params):
    """The options file an install writes: split at its own line end, each of the 39
    entries' value (the line two below the first line holding its key) replaced whole,
    every line written back followed by that line end. None when an entry's value line
    does not exist, so the install cannot complete; UNMODELLED where the rule is open."""
    end = line_end_of(data)
    if end is UNMODELLED:
        return UNMODELLED
    lines = data.split(end)
    if lines and lines[-1] == b"":
        lines.pop()
    if end == b"\n" and lines and lines[-1].endswith(b"\r"):
        return UNMODELLED  # written back, its LF would make a CR LF of that CR
    for key, value in patch_entries(params):
        k = next((i for i, line in enumerate(lines) if key.encode() in line), None)
        if k is None:
            continue
        if k + 2 >= len(lines):
            return None
        lines[k + 2] = value.encode()
    return b"".join(line + end for line in lines)


# ---------------------------------------------------------------- recordings with known faults

def wav(channels_samples, rate, kind):
    """A WAV file of the given channels (lists of codes: ints for PCM, floats for
    float32), interleaved."""
    frames = len(channels_samples[0])
    channels = len(channels_samples)
    if kind == "float32":
        fmt_tag, bits = 3, 32
        pack = lambda v: struct.pack("<f", v)  # noqa: E731
    else:
        fmt_tag, bits = 1, {"u8": 8, "pcm16": 16, "pcm24": 24}[kind]
        if bits == 8:
            pack = lambda v: struct.pack("<B", v)  # noqa: E731
        elif bits == 16:
            pack = lambda v: struct.pack("<h", v)  # noqa: E731
        else:
            pack = lambda v: struct.pack("<i", v)[:3]  # noqa: E731
    block = channels * bits // 8
    data = b"".join(pack(channels_samples[c][f]) for f in range(frames) for c in range(channels))
    fmt = struct.pack("<HHIIHH", fmt_tag, channels, rate, rate * block, block, bits)
    chunks = b"fmt " + struct.pack("<I", len(fmt)) + fmt
    if fmt_tag == 3:
        chunks += b"fact" + struct.pack("<II", 4, frames)
    chunks += b"data" + struct.pack("<I", len(data)) + data + (b"\0" if len(data) % 2 else b"")
    return b"RIFF" + struct.pack("<I", 4 + len(chunks)) + b"WAVE" + chunks


def sine(frames, period, amplitude, offset=0.0, phase_frames=0):
    return [offset + amplitude * math.sin(2 * math.pi * (n + phase_frames) / period) for n in range(frames)]


def codes(values, kind):
    """Float samples (1 = full scale) as the codes of `kind`, clamped to its range."""
    if kind == "float32":
        return [single(v) for v in values]
    bits = {"u8": 8, "pcm16": 16, "pcm24": 24}[kind]
    top = (1 << (bits - 1)) - 1
    out = [max(-top, min(top, int(round(v * (top + 1))))) for v in values]
    return [c + 128 for c in out] if kind == "u8" else out


def as_float(code, kind):
    if kind == "float32":
        return code
    if kind == "u8":
        return (code - 128) / 128.0
    return code / float(1 << ({"pcm16": 16, "pcm24": 24}[kind] - 1))


def figures(channels_codes, rate, kind):
    """What the check must print of a recording, worked out from its codes: full scale
    is the format's own largest code, on either side."""
    bits = {"u8": 8, "pcm16": 16, "pcm24": 24, "float32": None}[kind]
    full = 1.0 if bits is None else 1.0 - 2.0 ** (1 - bits)
    values = [[as_float(c, kind) for c in ch] for ch in channels_codes]
    peak = max(abs(v) for ch in values for v in ch)
    dc = max((sum(ch) / len(ch) for ch in values), key=abs)
    return {"format": "WAV " + kind, "rate": rate, "channels": len(channels_codes),
            "seconds": "%.3f" % (len(values[0]) / rate),
            "peak_dbfs": 20 * math.log10(peak) if peak > 0 else None, "dc_offset_percent": dc * 100,
            "full_scale_samples": sum(1 for ch in values for v in ch if abs(v) >= full)}


def _known():
    """name -> (bytes, expected): each fault far from the check's thresholds."""
    out = {}

    def add(name, channels_values, rate, kind, flags):
        chans = [codes(v, kind) for v in channels_values]
        exp = figures(chans, rate, kind)
        exp["flags"] = frozenset(flags)
        out[name] = (wav(chans, rate, kind), exp)

    # 441 whole cycles of 50 frames: a seamless loop; cut 12 frames short, its seam jumps
    # from about -0.5 to 0, eight times the loop's largest step.
    n, period = 22050, 50
    add("clean", [sine(n, period, 0.5)], 22050, "pcm16", ())
    add("clips", [sine(n, period, 2.0)], 22050, "pcm16", ("clips",))
    add("seam", [sine(n - 12, period, 0.5)], 22050, "pcm16", ("seam clicks",))
    add("seam_and_clips", [sine(n - 12, period, 2.0)], 22050, "pcm16", ("seam clicks", "clips"))
    add("silence", [[0.0] * n], 22050, "pcm16", ())
    add("dc", [sine(n, period, 0.25, offset=0.25)], 22050, "pcm16", ())
    add("stereo24_right_clips", [sine(24000, 48, 0.4), sine(24000, 48, 1.5)], 48000, "pcm24", ("clips",))
    add("u8_clips", [sine(11025, 45, 1.8)], 11025, "u8", ("clips",))
    add("float_clean", [sine(n, period, 0.25)], 22050, "float32", ())
    # Float samples beyond full scale, and ones that are not numbers at all, three each,
    # alone between in-range ones: counted and flagged by a check that counts them (the
    # flags' wording is the check's own); a check without those columns is not judged.
    for name, bad, column in (("float_beyond", (4.0, -4.0, 100.0), "over_range_samples"),
                              ("float_not_finite", (float("nan"), float("inf"), float("-inf")), "not_finite_samples")):
        values = sine(n, period, 0.25)
        for at, v in zip((1000, 5000, 9000), bad):
            values[at] = v
        data = wav([codes(values, "float32")], 22050, "float32")
        exp = {k: v for k, v in figures([codes(sine(n, period, 0.25), "float32")], 22050, "float32").items()
               if k in ("format", "rate", "channels", "seconds")}
        exp.update({"flags": None, "counted": {column: 3}})
        out[name] = (data, exp)
    out["unreadable"] = (b"RIFF\x24\x00\x00\x00WAVEfmt \x10\x00\x00\x00" + b"\xff" * 20, {"unreadable": True})
    return out


class _Lazy(dict):
    """Built at first use: the stand-ins that import this module for its rules alone
    start without the cost of synthesizing the recordings."""

    def __init__(self, build):
        super().__init__()
        self._build = build

    def _fill(self):
        if self._build:
            build, self._build = self._build, None
            self.update(build())

    def __getitem__(self, key):
        self._fill()
        return super().__getitem__(key)

    def get(self, key, default=None):
        self._fill()
        return super().get(key, default)

    def __iter__(self):
        self._fill()
        return super().__iter__()

    def items(self):
        self._fill()
        return super().items()


KNOWN = _Lazy(_known)
KNOWN_BY_SHA = _Lazy(lambda: {hashlib.sha256(data).hexdigest(): (name, exp) for name, (data, exp) in KNOWN.items()})


def plain_wav(data):
    """(channels' codes, rate, kind) of a WAV file laid out plainly (one fmt chunk of
    8-, 16- or 24-bit PCM, one data chunk, every size in agreement with the file's), or
    None for anything else."""
    if len(data) < 12 or data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        return None
    if struct.unpack("<I", data[4:8])[0] != len(data) - 8:
        return None
    pos, fmt, body = 12, None, None
    while pos < len(data):
        if pos + 8 > len(data):
            return None
        cid, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        end = pos + 8 + size
        if end > len(data):
            return None
        if cid == b"fmt ":
            if fmt is not None or size != 16:
                return None
            fmt = struct.unpack("<HHIIHH", data[pos + 8:end])
        elif cid == b"data":
            if body is not None:
                return None
            body = data[pos + 8:end]
        pos = end + (size & 1)
    if fmt is None or body is None or pos != len(data):
        return None
    tag, channels, rate, _, block, bits = fmt
    if tag != 1 or bits not in (8, 16, 24) or channels not in (1, 2) or block != channels * bits // 8:
        return None
    if not 1000 <= rate <= 384000 or not body or len(body) % block:
        return None
    kind = {8: "u8", 16: "pcm16", 24: "pcm24"}[bits]
    if bits == 8:
        flat = list(body)
    elif bits == 16:
        flat = list(struct.unpack("<%dh" % (len(body) // 2), body))
    else:
        flat = [int.from_bytes(body[i:i + 3], "little", signed=True) for i in range(0, len(body), 3)]
    return [flat[c::channels] for c in range(channels)], rate, kind


def clips(channels_codes, kind):
    """Two or more samples in a row at full scale on one side, in one channel."""
    bits = {"u8": 8, "pcm16": 16, "pcm24": 24}[kind]
    full = 1.0 - 2.0 ** (1 - bits)
    for ch in channels_codes:
        prev = 0
        for c in ch:
            v = as_float(c, kind)
            side = 1 if v >= full else -1 if v <= -full else 0
            if side and side == prev:
                return True
            prev = side
    return False


def expectation_of(data):
    """What the check must say of a recording: everything for a known one; for any other
    plain WAV its figures and whether it clips (its seam is the check's to judge); None
    when this module cannot tell."""
    known = KNOWN_BY_SHA.get(hashlib.sha256(data).hexdigest())
    if known:
        return known[1]
    parsed = plain_wav(data)
    if parsed is None:
        return None
    chans, rate, kind = parsed
    exp = figures(chans, rate, kind)
    exp["flags"], exp["clips"] = None, clips(chans, kind)
    return exp


# ---------------------------------------------------------------- what `vornak check` printed

def check_rows(out):
    """The check's table: {slot: {column: text}}, or None when it printed no table
    (the header names the columns, so columns added later are taken as they come)."""
    lines = [l for l in out.split("\n") if l]
    if not lines or not lines[0].startswith("slot\t"):
        return None
    header = lines[0].split("\t")
    rows = {}
    for line in lines[1:]:
        fields = line.split("\t")
        if not fields[0].isdigit():
            continue
        rows[int(fields[0])] = dict(zip(header, fields))
    return rows


def row_unreadable(row):
    return any(v.startswith("unreadable") for v in row.values())


def row_flags(row):
    text = row.get("flags", "")
    return frozenset() if text in ("-", "") else frozenset(f.strip() for f in text.split(","))


def compare_row(row, exp):
    """What differs between a check row and the expectation of a known recording."""
    if exp.get("unreadable"):
        return [] if row_unreadable(row) else ["a recording that cannot be read was not called unreadable"]
    if row_unreadable(row):
        return ["called unreadable: " + next(v for v in row.values() if v.startswith("unreadable"))[:120]]
    wrong = []
    if "counted" in exp:
        if any(col not in row for col in exp["counted"]):
            return []
        for col, n in exp["counted"].items():
            if row[col] != str(n):
                wrong.append("%s %s, expected %d" % (col, row[col], n))
        if not row_flags(row) or "clips" in row_flags(row):
            wrong.append("flags %s, expected a flag for them and no clips" % row.get("flags"))
        for col in ("format", "rate", "channels", "seconds"):
            if row.get(col) != str(exp[col]):
                wrong.append("%s %s, expected %s" % (col, row.get(col), exp[col]))
        return wrong
    if exp["flags"] is None:
        if ("clips" in row_flags(row)) != exp["clips"]:
            wrong.append("flags %s, expected %sclips" % (row.get("flags"), "" if exp["clips"] else "no "))
    elif row_flags(row) != exp["flags"]:
        wrong.append("flags %s, expected %s" % (row.get("flags"), ", ".join(sorted(exp["flags"])) or "-"))
    for col in ("format", "rate", "channels", "seconds", "full_scale_samples"):
        if row.get(col) != str(exp[col]):
            wrong.append("%s %s, expected %s" % (col, row.get(col), exp[col]))
    # Every recording here is finite and within full scale, as a check that counts says.
    for col in ("over_range_samples", "not_finite_samples"):
        if col in row and row[col] != "0":
            wrong.append("%s %s, expected 0" % (col, row[col]))
    peak = row.get("peak_dbfs")
    if exp["peak_dbfs"] is None:
        if peak != "-inf":
            wrong.append("peak_dbfs %s, expected -inf" % peak)
    elif not _near(peak, exp["peak_dbfs"], 0.051):
        wrong.append("peak_dbfs %s, expected %.1f" % (peak, exp["peak_dbfs"]))
    if not _near(row.get("dc_offset_percent"), exp["dc_offset_percent"], 0.0051):
        wrong.append("dc_offset_percent %s, expected %.2f" % (row.get("dc_offset_percent"), exp["dc_offset_percent"]))
    return wrong


def _near(text, value, tolerance):
    try:
        return abs(float(text) - value) <= tolerance
    except (TypeError, ValueError):
        return False
