#!/usr/bin/env python3
"""Writes the fuzzers' seed corpora into fuzz/corpus/<target>/ (run once; the files are kept).

Usage: make_seeds.py DEMO_FOLDER   (a folder written by vornak_make_demo)
"""
import glob
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def put(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def wav(fmt_tag, channels, rate, bits, body, extra_chunks=b"", data_size=None, fmt_extra=b""):
    block = channels * bits // 8
    fmt = struct.pack("<HHIIHH", fmt_tag, channels, rate, rate * block, block, bits) + fmt_extra
    size = len(body) if data_size is None else data_size
    chunks = b"fmt " + struct.pack("<I", len(fmt)) + fmt + extra_chunks + b"data" + struct.pack("<I", size) + body
    return b"RIFF" + struct.pack("<I", 4 + len(chunks)) + b"WAVE" + chunks


def main():
    demo = sys.argv[1]
    profiles = sorted(glob.glob(os.path.join(demo, "sound", "QELTA", "*", "*", "qelta.ini")))
    profile = open(profiles[0], "rb").read()
    put("profile", "demo.ini", profile)
    put("profile", "one_line.ini", profile.replace(b"\r\n", b",").rstrip(b","))
    put("profile", "unquoted_lf.ini", profile.replace(b'"', b"").replace(b"\r\n", b"\n"))
    put("profile", "cr_only.ini", profile.replace(b"\r\n", b"\r"))
    put("profile", "six_lines.ini", b"".join(profile.splitlines(True)[:6]))
    put("profile", "number_40000.ini", profile.replace(b"800", b"40000", 1))
    put("profile", "fractions_spaces.ini", b" 2.5 , -0.5,1e3, 9000rpm ,\"a,b.wav\"\r\n" + b"".join(profile.splitlines(True)[1:]))
    put("profile", "unterminated_quote.ini", profile.replace(b'wav"', b"wav", 1))

    options = sorted(glob.glob(os.path.join(demo, "Mods", "JEX+", "*", "options", "*.xml")))[0]
    text = open(options, "rb").read()
    params = struct.pack("<28h", *([2, 1500, 9000, 100] * 7))
    odd = struct.pack("<28h", *([-1, -32768, 32767, -200] * 7))
    put("options", "demo.bin", params + text)
    put("options", "odd_params.bin", odd + text.replace(b"\r\n", b"\n"))
    put("options", "key_on_last_line.bin", params + b"<a>x</a>\r\n<address>00A0D134</address>")
    put("options", "duplicate_key.bin", params + b"00A0D1D0\r\nx\r\nold\r\n00A0D1D0\r\ny\r\nold2\r\n")
    put("options", "no_line_end.bin", params + b"<address>00A0D134</address>  <d/>  00000000")

    saw16 = b"".join(struct.pack("<h", (i % 40) * 800 - 16000) for i in range(200))
    put("recording", "pcm16_mono.wav", wav(1, 1, 22050, 16, saw16))
    put("recording", "pcm8_stereo.wav", wav(1, 2, 11025, 8, bytes((i * 7) & 0xFF for i in range(400))))
    put("recording", "pcm24_mono.wav", wav(1, 1, 44100, 24, b"".join(struct.pack("<i", i * 40000)[:3] for i in range(100))))
    put("recording", "float_stereo.wav", wav(3, 2, 48000, 32, b"".join(struct.pack("<f", (i % 20) / 10 - 1) for i in range(200)),
                                            fmt_extra=struct.pack("<H", 0)))
    put("recording", "pcm16_with_list_chunk.wav",
        wav(1, 1, 22050, 16, saw16[:100], extra_chunks=b"LIST" + struct.pack("<I", 8) + b"INFOtest"))
    put("recording", "huge_data_size.wav", wav(1, 1, 22050, 16, saw16[:64], data_size=0x7FFFFFF0))
    put("recording", "truncated_header.wav", wav(1, 1, 22050, 16, saw16)[:30])
    put("recording", "zero_rate.wav", wav(1, 1, 0, 16, saw16[:64]))
    put("recording", "zero_frames.wav", wav(1, 1, 22050, 16, b""))
    put("recording", "text.wav", b"This is not a recording.\r\n")
    # Header descriptions (first byte below 0x10): format index, channels, rate, raw data.
    def described(fmt, ch, rate, body):
        return bytes([0, fmt, ch]) + struct.pack("<H", rate & 0xFFFF) + bytes([rate >> 16]) + body
    put("recording", "described_pcm16_mono.bin", described(1, 1, 22050, b"".join(struct.pack("<h", (i % 50) * 600 - 15000) for i in range(300))))
    put("recording", "described_float_stereo.bin", described(4, 2, 44100, b"".join(struct.pack("<f", ((i % 40) - 20) / 25) for i in range(300))))
    put("recording", "described_ulaw_mono.bin", described(6, 1, 8000, bytes(range(256))))
    # Found by fuzzing: finite float samples far beyond full scale overflowed the mix.
    put("recording", "float_far_beyond_full_scale.wav",
        wav(3, 1, 22050, 32, b"".join(struct.pack("<f", 1e30 if i % 2 else -1e20) for i in range(400)),
            fmt_extra=struct.pack("<H", 0)))

    # The settings file: a byte giving the folder's length, the folder, then the text.
    def settings(folder, text):
        return bytes([len(folder)]) + folder + text
    put("settings", "qt_written", settings(b"/home/me/Games/Old Racer",
        b'[simulator]\nfolder=@ByteArray(/games/sim)\n\n[window]\nsize=@Size(640 480)\ntitle="semi;colon, comma"\n'))
    put("settings", "escapes_lists_crlf", settings(b"/x\\y;",
        b'; comment\r\n[General]\r\nlist=a, "b,c" , d\r\nkey%20with%U00e9=\\x41\\101\\t"q\\"uoted"\r\n'
        b'[simulator]\r\nfolder="@ByteArray(/g\\\\a\\"b;c\\xe9\\x31)"\r\nother=1\r\n'))
    put("settings", "continued_and_bom", settings(b"",
        b"\xef\xbb\xbffirst=1\n[%General]\nx=a\\\nb\n[simulator]\nfolder=@String(\xc3\xa9t\xc3\xa9) \n[simulator]\nz=2\n"))
    put("settings", "open_quote", settings(b"/ab", b'[window]\ntitle="Old Racer\n[simulator]\nfolder=/games/sim\n'))
    put("settings", "no_bracket_no_equals", settings(b"/a", b"[window\nstray words\n[simulator]\nfolder=/x\n"))
    put("settings", "general_key", settings(b"/", b"[General]\nsimulator\\folder=/gen\n[simulator%2Fabc]\nk=1\n"))
    # Found by fuzzing: a header ending the text in a backslash took the new entry's line end.
    put("settings", "header_ends_in_backslash", settings(b"/x\\y;", b"[simulator]eralato=ad\\"))

    # The backup manifest's lines; the fuzzer seals them as the store does.
    sha, sha2 = "a" * 64, "0123456789abcdef" * 4
    put("backup_manifest", "install", (
        "vornak backup manifest 1\ntime\t2024-05-01T14:03:07+02:00\nmod\t0\tJEX+\ncar\t3\tOstara 67 Arlet\n"
        "variant\tSave Sounds\nstored\t1234\n"
        + "".join(f"file\t{100 + i}\t{sha}\tsound/snd{i}.wav\nmode\t644\n" for i in range(7))
        + f"file\t80\t{sha2}\tsound/QELTA/Ostara67/Arlet/qelta.ini\nmode\t600\n").encode())
    put("backup_manifest", "absent_and_odd", (
        "vornak backup manifest 1\ntime\tt\nmod\t7\tlabel\twith tab\ncar\t0\t\nvariant\trestore\n"
        "absent\tMods/JEX+/jex.exe\nfile\t0\t" + sha2 + "\tname\twith\ttabs\nmode\t04755\n").encode())
    put("backup_manifest", "bad_lines",
        b"vornak backup manifest 1\ntime\tx\nmod\tx\tM\ncar\t1\tC\nvariant\tv\nmode\t644\nother\t1\n")

    put("sound_set_manifest", "export", (
        "vornak-sound-set 1\ntool vornak 1.4.0\nmod JEX+\ncar Ostara 67 Arlet\n"
        + "".join(f"file {1000 + i} {sha2} rec {i}.wav\n" for i in range(7)) + f"file 80 {sha} qelta.ini\n").encode())
    put("sound_set_manifest", "crlf_later_keys", (
        "vornak-sound-set 1\r\ntool vornak 2.0\r\nmod M\r\ncar C\r\nnote from a later version\r\n"
        "file 5 " + sha + " a b.wav\r\n").encode())
    put("sound_set_manifest", "refused", b"vornak-sound-set 2\ntool vornak 9.0.0\n")
    put("sound_set_manifest", "twice", ("vornak-sound-set 1\nfile 1 " + sha + " x.wav\nfile 1 " + sha + " X.WAV\n").encode())


if __name__ == "__main__":
    main()
