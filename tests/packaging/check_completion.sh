#!/usr/bin/env bash
# The bash completion offers what the program takes: after "vornak" its subcommands, after
# "--" exactly the long options each one's --help shows, and for options with a fixed kind
# of value, that kind (folders only for --sim-folder, a folder whose name has a space as one
# word, on|off for --throttle and --limiter), wherever the option stands and however its value is joined.
set -euo pipefail
program="$1"
completion="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# shellcheck source=/dev/null
source "$completion"
# What the completion proposes for the words typed so far (the last one being completed),
# one per line, sorted.
complete_words() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _vornak
  ((${#COMPREPLY[@]})) && printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort
  return 0
}
# The long options a help text shows: the first of each option line (a wrapped
# description goes on further in).
help_options() {
  "$program" "$@" --help | sed -n 's/^ \{1,6\}\(-[a-zA-Z],\)\{0,1\}\(--[a-z][a-z-]*\).*/\2/p' | LC_ALL=C sort
}
expect() {
  local what="$1" want="$2" got="$3"
  [ "$got" = "$want" ] || fail "$what: proposes [${got//$'\n'/ }], expected [${want//$'\n'/ }]"
}

subcommands="$("$program" --help | sed -n '/^Subcommands:/,/^$/s/^  \([a-z][a-z-]*\) .*/\1/p' | LC_ALL=C sort)"
[ -n "$subcommands" ] || { echo "FAIL: no subcommands read from $program --help" >&2; exit 1; }
expect "vornak <Tab>" "$subcommands" "$(complete_words vornak "")"
expect "vornak --sim-folder DIR <Tab>" "$subcommands" "$(complete_words vornak --sim-folder /tmp "")"
expect "vornak --<Tab>" "$(help_options)" "$(complete_words vornak --)"
for sub in $subcommands; do
  expect "vornak $sub --<Tab>" "$(help_options "$sub")" "$(complete_words vornak "$sub" --)"
  # A folder named as a subcommand is the option's value, not the subcommand.
  expect "vornak --sim-folder check $sub --<Tab>" "$(help_options "$sub")" \
    "$(complete_words vornak --sim-folder check "$sub" --)"
done

mkdir -p "$work/sim folder" "$work/simple"
touch "$work/sim file"
folders="$(printf '%s\n' "$work/sim folder" "$work/simple" | LC_ALL=C sort)"
# Each case: what is typed (words separated by |, the last one being completed) and what it
# must propose (lines separated by |).
cases=(
  "vornak|list|--sim-folder|$work/si=>$folders"
  "vornak|--sim-folder|$work/si=>$folders"
  "vornak|install|--sim-folder|=|$work/si=>$folders"
  "vornak|render|--throttle|=>off|on"
  "vornak|render|--throttle|o=>off|on"
  "vornak|render|--throttle|=|of=>off"
  "vornak|render|--limiter|=>off|on"
  "vornak|render|--mod|=>"
  "vornak|install|--mod|1|--car|2|--d=>--delete-exe|--dry-run"
  "vornak|li=>list"
)
for case in "${cases[@]}"; do
  typed="${case%%=>*}"
  want="${case#*=>}"
  IFS='|' read -r -a words <<<"$typed"
  [[ "$typed" == *"|" ]] && words+=("")
  expect "${typed//|/ }<Tab>" "${want//|/$'\n'}" "$(complete_words "${words[@]}")"
done

((failures == 0)) || exit 1
echo "completion ok: $(wc -w <<<"$subcommands") subcommands, ${#cases[@]} value cases"
