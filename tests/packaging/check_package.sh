#!/usr/bin/env bash
# Installs the build into a temporary prefix and packages it as a .deb, then checks that
# both hold the program, a valid menu entry, the icons, valid AppStream metainfo, a manual
# page for the command and for each subcommand its help lists, the bash completion, the
# copyright and the changelog, that the installed program answers --version, that the
# package's program is stripped and each of its ELF files hardened as the distribution
# builds (relro, bind now, stack protector, fortified calls), and that it recommends Qt's
# Wayland plugin. Nothing is installed outside $work. (lintian runs in
# scripts/package_check.sh.)
set -euo pipefail
build="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
expected=(bin/vornak share/applications/org.vornak.Vornak.desktop share/icons/hicolor/scalable/apps/vornak.svg
          share/icons/hicolor/48x48/apps/vornak.png share/metainfo/org.vornak.Vornak.metainfo.xml
          share/bash-completion/completions/vornak share/doc/vornak/copyright share/doc/vornak/changelog.gz
          share/man/man1/vornak.1.gz)
# Every subcommand the help lists has its page: one added to the program is not forgotten.
subcommands="$("$build/vornak" --help | sed -n '/^Subcommands:/,/^$/s/^  \([a-z][a-z-]*\) .*/\1/p')"
[ -n "$subcommands" ] || fail "no subcommands read from vornak --help"
for sub in $subcommands; do expected+=("share/man/man1/vornak-$sub.1.gz"); done

cmake --install "$build" --prefix "$work/prefix" >/dev/null
for f in "${expected[@]}"; do [ -f "$work/prefix/$f" ] || fail "cmake --install did not write $f"; done
desktop-file-validate "$work/prefix/share/applications/org.vornak.Vornak.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$work/prefix/share/metainfo/org.vornak.Vornak.metainfo.xml" >/dev/null ||
  fail "appstreamcli validate"
version="$("$work/prefix/bin/vornak" --version)" || fail "installed vornak --version exited $?"
[[ "$version" =~ [0-9]+\.[0-9]+\.[0-9]+ ]] || fail "installed vornak --version printed \"$version\""

(cd "$build" && cpack -G DEB -B "$work/deb" >/dev/null) || fail "cpack -G DEB"
deb="$(ls "$work"/deb/*.deb)"
dpkg-deb -x "$deb" "$work/root"
for f in "${expected[@]}"; do [ -f "$work/root/usr/$f" ] || fail "the .deb lacks /usr/$f"; done
sections="$(readelf -S -W "$work/root/usr/bin/vornak")"
[[ "$sections" != *" .symtab "* && "$sections" != *" .debug_info "* ]] || fail "the .deb's program is not stripped"
depends="$(dpkg-deb -f "$deb" Depends)"
# qt6-qpa-plugins: the window's platform plugin, which no library links.
for lib in libqt6widgets6 libopenal1 libsndfile1 libsdl2 qt6-qpa-plugins; do
  [[ "$depends" == *"$lib"* ]] || fail "the .deb does not depend on $lib (Depends: $depends)"
done
recommends="$(dpkg-deb -f "$deb" Recommends)"
[[ "$recommends" == *qt6-wayland* ]] || fail "the .deb does not recommend qt6-wayland (Recommends: $recommends)"
grep -qx 'StartupWMClass=Vornak' "$work/root/usr/share/applications/org.vornak.Vornak.desktop" ||
  fail "the menu entry has no StartupWMClass=Vornak"
# Each ELF file of the package, as dpkg-buildflags' hardening leaves it (in a build that took
# it: the sanitizer build brings its own checks instead).
fortified=0
[ "${2:-ON}" = ON ] && while IFS= read -r elf; do
  name="${elf#"$work/root"}"
  headers="$(readelf -l -d -W "$elf")"
  [[ "$headers" == *GNU_RELRO* ]] || fail "$name has no read-only relocations (relro)"
  [[ "$headers" =~ FLAGS.*(BIND_NOW|NOW) ]] || fail "$name does not bind its symbols at start (now)"
  imports="$(readelf --dyn-syms -W "$elf")"
  [[ "$imports" == *__stack_chk_fail* ]] || fail "$name has no stack protector"
  [[ "$imports" =~ __[a-z]+_chk ]] && fortified=$((fortified + 1))
done < <(find "$work/root" -type f \( -name vornak -o -name '*.so' \) -exec sh -c 'head -c 4 "$1" | grep -q ELF' _ {} \; -print)
[ "${2:-ON}" = ON ] && { ((fortified > 0)) || fail "no ELF file of the package calls a fortified function (_FORTIFY_SOURCE)"; }
"$work/root/usr/bin/vornak" --version >/dev/null || fail "the packaged vornak --version"
echo "package ok: $(basename "$deb"); Depends: $depends"
