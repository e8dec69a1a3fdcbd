#!/usr/bin/env bash
# Two package builds of the same build give the same bytes: between them every file the
# package takes gets a new time, as a rebuild gives it, and each build's files and members
# carry the time of SOURCE_DATE_EPOCH (by default the changelog's latest entry) instead.
# Usage: check_reproducible.sh BUILD_DIR CHANGELOG
set -euo pipefail
build="$1"
changelog="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

unset SOURCE_DATE_EPOCH  # the package's own default is what is checked
(cd "$build" && cpack -G DEB -B "$work/first" >/dev/null) || fail "cpack -G DEB (first)"
sleep 1  # a new second for the files' times below, and for the second build's own clock
touch "$build/vornak" "$build"/*.so
find "$build/packaging" -type f -exec touch {} +
(cd "$build" && cpack -G DEB -B "$work/second" >/dev/null) || fail "cpack -G DEB (second)"

first="$(ls "$work"/first/*.deb)"
second="$(ls "$work"/second/*.deb)"
if ! cmp -s "$first" "$second"; then
  dpkg-deb -c "$first" > "$work/first.list"
  dpkg-deb -c "$second" > "$work/second.list"
  diff "$work/first.list" "$work/second.list" >&2 || true
  fail "two package builds differ: $(cmp "$first" "$second" || true)"
fi
epoch="$(dpkg-parsechangelog -l "$changelog" -S Timestamp)"
expected="$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M:%S')"
times="$(dpkg-deb --fsys-tarfile "$first" | TZ=UTC tar -tv --full-time | awk '{print $4" "$5}' | sort -u)"
[ "$times" = "$expected" ] || fail "the package's files are not all dated $expected (the changelog's): $times"
echo "package reproducible: $(basename "$first") twice, $(stat -c %s "$first") bytes alike, every file dated $expected"
