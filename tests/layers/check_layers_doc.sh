#!/usr/bin/env bash
# The architecture page shows the layer table the check reads: each row of layers.tsv is
# a row of the page's table, so the page cannot promise a rule the check does not hold.
# Usage: check_layers_doc.sh ARCHITECTURE_MD [TABLE]
set -uo pipefail
page="${1:?architecture page}"
table="${2:-$(dirname "$0")/layers.tsv}"
status=0
while IFS=$'\t' read -r kind name first second; do
  case "$kind" in
    folder) row="| \`$name\` | ${first// /, } | ${second// /, } |" ;;
    library) row="| $name | \`${first//|/\\|}\` |" ;;  # a bar inside a cell is escaped
    *) continue ;;
  esac
  grep -qxF -- "$row" "$page" || { echo "$page lacks the table's row: $row" >&2; status=1; }
done < "$table"
[ "$status" -eq 0 ] && echo "$page shows every row of $(basename "$table")"
exit "$status"
