#!/usr/bin/env bash
# Renders the Loader's import list into docs/import.png (offscreen): a plain user zip of
# the first car's sounds (the profile in a subfolder, the names in capitals, one recording
# left out) about to be imported onto the second car of the demo folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
BUILD_DIR="${BUILD_DIR:-build}"
work="$(mktemp -d "${TMPDIR:-/tmp}/vornak-import-shot.XXXXXX")"
trap 'rm -rf "$work"' EXIT
"$BUILD_DIR"/vornak_make_demo "$work/sim" >/dev/null
"$BUILD_DIR"/vornak export --mod 0 --car 0 --out "$work/export.zip" --sim-folder "$work/sim" >/dev/null
python3 - "$work/export.zip" "$work/user.zip" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as src, zipfile.ZipFile(sys.argv[2], "w", zipfile.ZIP_DEFLATED) as out:
    for name in src.namelist():
        if name in ("vornak-sound-set.txt", "mech.wav"):
            continue
        out.writestr("Arlet V12 sounds/" + name.upper(), src.read(name))
    out.writestr("read me.txt", "Tuned on a long evening.\n")
PY
# The recording left out is one the second car's folder holds: the import keeps it.
QT_QPA_PLATFORM=offscreen "$BUILD_DIR"/screenshots/loader_shot "$work/sim" docs/import.png import "$work/user.zip"
