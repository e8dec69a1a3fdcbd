#!/usr/bin/env bash
# The link check refuses a core library with a call across layers written as a hand-written
# declaration (which the include check cannot see), naming the folder and the function:
# each probe is compiled and added to a copy of one library; the untouched libraries pass.
# Usage: check_links_test.sh CXX "LINK FLAGS" AR TABLE FOLDER=LIBRARY.a...
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cxx="${1:?compiler}"
flags="${2:-}"
ar="${3:?archiver}"
table="${4:?table}"
shift 4
pairs=("$@")
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

failures=0
check() { bash "$here/check_links.sh" "$cxx" "$flags" "$table" "$@" >"$scratch/out" 2>"$scratch/err"; }

if ! check "${pairs[@]}"; then
  echo "FAIL: the link check refuses the libraries as built:" >&2
  cat "$scratch/err" >&2
  failures=1
fi

# folder | the function its probe calls, as the linker names it | the probe's source
probes=(
  'editor|alGetError|extern "C" int alGetError(); int VornakProbe() { return alGetError(); }'
  'editor|vornak::ResamplerName|namespace vornak { enum class OpenAlResampler : int; const char* ResamplerName(OpenAlResampler); }
int VornakProbe() { return vornak::ResamplerName(vornak::OpenAlResampler(0)) != nullptr; }'
  'loader|vornak::VolumeCurve|#include <cstdint>
namespace vornak { int32_t VolumeCurve(float); }
int VornakProbe() { return vornak::VolumeCurve(0.5f); }'
  'audio|SDL_NumJoysticks|extern "C" int SDL_NumJoysticks(void); int VornakProbe() { return SDL_NumJoysticks(); }'
  'platform|vornak::NotASimFolderText|#include <string>
namespace vornak { std::string NotASimFolderText(const std::string&); }
std::string VornakProbe() { return vornak::NotASimFolderText("x"); }'
)
n=0
for probe in "${probes[@]}"; do
  folder="${probe%%|*}"
  rest="${probe#*|}"
  symbol="${rest%%|*}"
  source="${rest#*|}"
  n=$((n + 1))
  printf '%s\n' "$source" > "$scratch/probe$n.cpp"
  read -r -a compile_flags <<< "$flags"
  if ! "$cxx" "${compile_flags[@]}" -c "$scratch/probe$n.cpp" -o "$scratch/probe$n.o" 2>"$scratch/err"; then
    echo "FAIL: the probe for $folder ($symbol) does not compile:" >&2
    cat "$scratch/err" >&2
    failures=1
    continue
  fi
  changed=()
  for pair in "${pairs[@]}"; do
    if [ "${pair%%=*}" = "$folder" ]; then
      cp "${pair#*=}" "$scratch/probe$n.a"
      "$ar" q "$scratch/probe$n.a" "$scratch/probe$n.o"
      changed+=("$folder=$scratch/probe$n.a")
    else
      changed+=("$pair")
    fi
  done
  if check "${changed[@]}"; then
    echo "FAIL: the link check lets src/$folder/ call $symbol" >&2
    failures=1
  elif ! grep -qF "src/$folder/" "$scratch/err" || ! grep -qF "$symbol" "$scratch/err"; then
    echo "FAIL: the link check refuses src/$folder/ calling $symbol without naming both:" >&2
    cat "$scratch/err" >&2
    failures=1
  fi
done
[ "$failures" -eq 0 ] && echo "the link check refuses each of $n calls across layers and passes on the libraries as built"
exit "$failures"
