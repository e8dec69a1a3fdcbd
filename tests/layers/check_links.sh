#!/usr/bin/env bash
# Fails when a core layer's library calls a function that only a layer or library it may
# not use defines: each library is linked alone, every object of it kept, into a program
# with only the libraries of the layers its row of the table (layers.tsv beside this
# script) allows, so a hand-written declaration of a back end's function, or of one of a
# layer above, is an undefined reference here even where a whole program links.
# Usage: check_links.sh CXX "LINK FLAGS" TABLE FOLDER=LIBRARY.a...
#   (every core folder of the table, each with its library's file)
set -uo pipefail
cxx="${1:?compiler}"
read -r -a flags <<< "${2:-}"
table="${3:?table}"
shift 3

declare -A may_folders may_libraries archive_of
while IFS=$'\t' read -r kind name first second; do
  [ "$kind" = folder ] && [[ "$name" != */* ]] && { may_folders[$name]="$first"; may_libraries[$name]="$second"; }
done < "$table"
order=()
for pair in "$@"; do
  archive_of[${pair%%=*}]="${pair#*=}"
  order+=("${pair%%=*}")
done

# What each library of the table asks of the linker (the core's rows name only these; a
# header-only library needs nothing). The C++ library and libc come with the compiler.
declare -A link_flags=([std]="-ldl -lpthread -lm" [openssl]="-lcrypto")

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
printf 'int main() { return 0; }\n' > "$scratch/main.cpp"
"$cxx" "${flags[@]}" -c "$scratch/main.cpp" -o "$scratch/main.o" || { echo "cannot compile an empty program" >&2; exit 1; }

status=0
for folder in "${order[@]}"; do
  if [ -z "${may_folders[$folder]+set}" ]; then
    echo "$folder has no row in $table" >&2
    status=1
    continue
  fi
  others=()
  for used in ${may_folders[$folder]}; do
    [ "$used" = "$folder" ] && continue
    if [ -z "${archive_of[$used]+set}" ]; then
      echo "$folder may use $used, whose library was not given" >&2
      status=1
      continue 2
    fi
    others+=("${archive_of[$used]}")
  done
  libraries=()
  for library in ${may_libraries[$folder]}; do
    [ -n "${link_flags[$library]+set}" ] || { echo "$folder may use $library: no link flags for it here" >&2; status=1; continue 2; }
    read -r -a more <<< "${link_flags[$library]}"
    libraries+=("${more[@]}")
  done
  if ! "$cxx" "${flags[@]}" -o "$scratch/$folder" "$scratch/main.o" -Wl,--whole-archive "${archive_of[$folder]}" \
       -Wl,--no-whole-archive -Wl,--start-group "${others[@]}" -Wl,--end-group "${libraries[@]}" \
       2> "$scratch/err"; then
    echo "src/$folder/ calls what only a layer or library it may not use defines" \
         "(it may use: ${may_folders[$folder]}; ${may_libraries[$folder]}):" >&2
    grep -oE 'undefined reference to .*' "$scratch/err" | sort -u | sed 's/^/  /' >&2
    grep -q "undefined reference" "$scratch/err" || cat "$scratch/err" >&2
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "links ok: ${order[*]} each link with only the layers and libraries $(basename "$table") allows"
exit "$status"
