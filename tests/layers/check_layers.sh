#!/usr/bin/env bash
# Fails when a file of src/ includes a header its layer may not: one of a folder the
# table (layers.tsv beside this script) does not allow it, or of a library it does not
# allow. The link check (check_links.sh) catches calls across layers, not a header's
# constants or inline code, and the system headers of every library sit on the default
# include path.
# Usage: check_layers.sh SRC_DIR [TABLE]
set -uo pipefail
src="${1:?source folder}"
table="${2:-$(dirname "$0")/layers.tsv}"
src="${src%/}"

declare -A may_folders may_libraries pattern_of generated
library_order=()
while IFS=$'\t' read -r kind name first second; do
  case "$kind" in
    folder) may_folders[$name]="$first"; may_libraries[$name]="$second" ;;
    library) pattern_of[$name]="$first"; library_order+=("$name") ;;
  esac
done < "$table"

status=0
fail() { echo "$*" >&2; status=1; }

for dir in "$src"/*/; do
  area=$(basename "$dir")
  [ -n "${may_folders[$area]+set}" ] || fail "src/$area has no row in $table"
done
for file in "$src"/*; do
  [ -f "$file" ] && [ "$(basename "$file")" != CMakeLists.txt ] && fail "$file lies in no folder of src/, so in no layer"
done
for name in "${!may_folders[@]}"; do
  [[ "$name" == */* ]] && { [ -f "$src/$name" ] || fail "the table names $name, which is no file of src/"; continue; }
  [ -d "$src/$name" ] || fail "missing folder $src/$name"
done

# Headers the build generates from NAME.in (version.h) belong to the folder of NAME.in.
while IFS= read -r template; do
  rel="${template#"$src"/}"
  generated[$(basename "${template%.in}")]="${rel%%/*}"
done < <(find "$src" -name '*.in' -type f)

# Sets `normalized` to the path `rel` (with ./ and ../) from the folder `base`, both
# relative to src/; it starts with ../ when it leaves src/. (No subshells: the check runs
# once per include, and a fork each made it slow on a loaded machine.)
normalize() {
  local -a parts=() out=()
  local part
  IFS=/ read -r -a parts <<< "$1/$2"
  for part in "${parts[@]}"; do
    case "$part" in
      '' | .) ;;
      ..) if ((${#out[@]})) && [ "${out[-1]}" != .. ]; then unset 'out[-1]'; else out+=(..); fi ;;
      *) out+=("$part") ;;
    esac
  done
  local IFS=/
  normalized="${out[*]}"
}

# Sets `library` to the library whose pattern matches the include's name, or nothing.
library_of() {
  local name
  library=""
  for name in "${library_order[@]}"; do
    [[ "$1" =~ ${pattern_of[$name]} ]] && { library="$name"; return; }
  done
}

# #include and #include_next, the header named between <> or "" (anything else, a macro or
# a name split over lines, hides what is included from this check and is refused).
include_re='^[[:space:]]*#[[:space:]]*include(_next)?[[:space:]]*(<([^>]+)>|"([^"]+)")'
while IFS= read -r hit; do
  file="${hit%%:*}"
  rest="${hit#*:}"
  line="${rest%%:*}"
  text="${rest#*:}"
  rel="${file#"$src"/}"
  if ! [[ "$text" =~ $include_re ]]; then
    [[ "$text" =~ ^[[:space:]]*#[[:space:]]*include(_next)?([^A-Za-z0-9_]|$) ]] || continue  # #included, say
    fail "$file:$line: $rel includes by a form the check cannot read (${text#"${text%%[![:space:]]*}"}): name the header itself, between <> or \"\""
    continue
  fi
  if [ -n "${BASH_REMATCH[3]}" ]; then
    delimiter='<' closing='>' included="${BASH_REMATCH[3]}"
  else
    delimiter='"' closing='"' included="${BASH_REMATCH[4]}"
  fi
  area="${rel%%/*}"
  row="$area"
  [ -n "${may_folders[$rel]+set}" ] && row="$rel"
  [ -n "${may_folders[$row]+set}" ] || continue  # reported above
  where="$file:$line"

  target=""
  if [ "$delimiter" = '"' ]; then
    from="${rel%/*}"
    # Quoted includes are looked up beside the including file first, as the compiler does.
    if [[ "$included" == ./* || "$included" == ../* || -e "$src/$from/$included" ]]; then
      normalize "$from" "$included"
      target="$normalized"
    elif [ -d "$src/${included%%/*}" ] && [[ "$included" == */* ]]; then
      normalize . "$included"
      target="$normalized"
    elif [ -n "${generated[$included]+set}" ]; then
      target="${generated[$included]}/$included"
    fi
  elif [[ "$included" == */* && -d "$src/${included%%/*}" ]]; then
    # src/ is on the include path: <gui/qt_host.h> is the project's own header.
    normalize . "$included"
    target="$normalized"
  fi

  if [ -n "$target" ]; then
    if [[ "$target" == ../* || "$target" != */* ]]; then
      fail "$where: $rel includes ${delimiter}$included${closing}, which lies outside the folders of src/"
      continue
    fi
    folder="${target%%/*}"
    [[ " ${may_folders[$row]} " == *" $folder "* ]] ||
      fail "$where: $row may not include $folder/ (${delimiter}$included${closing}); it may include: ${may_folders[$row]}"
    continue
  fi

  library_of "$included"
  if [ -z "$library" ]; then
    fail "$where: $rel includes ${delimiter}$included${closing}, which no library of the table names"
  elif [[ " ${may_libraries[$row]} " != *" $library "* ]]; then
    fail "$where: $row may not include $library ($included); it may include: ${may_libraries[$row]}"
  fi
done < <(# every text file, whatever its ending (.inl, .ipp, ...): any of them can be included
         grep -rnIE --exclude='CMakeLists.txt' --exclude='*.cmake' --exclude='*.md' \
           '^[[:space:]]*#[[:space:]]*include' "$src")

[ "$status" -eq 0 ] && echo "layers ok: every file of $src includes only what $(basename "$table") allows its folder"
exit "$status"
