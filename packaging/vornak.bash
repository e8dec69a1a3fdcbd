# bash completion for vornak: its subcommands, each one's options and the values of those
# options that have a fixed set (folders, files, on|off).
# SPDX-License-Identifier: GPL-3.0-or-later

_vornak() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=${COMP_WORDS[COMP_CWORD - 1]}
  # "--option=value" reaches us as three words: the option, "=" and the value.
  if [[ $cur == = ]]; then
    prev=${COMP_WORDS[COMP_CWORD - 1]}
    cur=
  elif [[ $prev == = ]] && ((COMP_CWORD >= 2)); then
    prev=${COMP_WORDS[COMP_CWORD - 2]}
  fi

  # Keyed by subcommand; "-" is the command itself, a key no subcommand can be.
  local -A options=(
    [-]="--help --version --sim-folder --choose-sim-folder"
    [list]="--help --sim-folder"
    [install]="--help --mod --car --delete-exe --dry-run --keep-backups --sim-folder"
    [restore]="--help --mod --car --backup --dry-run --sim-folder"
    [backups]="--help --mod --car --remove --sim-folder"
    [render]="--help --mod --car --out --from --to --seconds --throttle --rate --threads --limiter --sim-folder"
    [check]="--help --mod --car --all --cylinders --sim-folder"
    [tune]="--help --mod --car --all --cylinders --slot --rpm --sim-folder"
    [loop]="--help --mod --car --all --cylinders --slot --fade-cycles --sim-folder"
    [propose]="--help --mod --car --all --cylinders --limit --sim-folder"
    [export]="--help --mod --car --out --sim-folder"
    [import]="--help --mod --car --profile --dry-run --install --keep-own-recordings --keep-backups --sim-folder"
  )
  local takes_value=" --sim-folder --mod --car --keep-backups --backup --remove --out --from --to --seconds --throttle --rate --threads --limiter --profile --cylinders --slot --rpm --fade-cycles --limit "

  # The subcommand is the first word that is neither an option nor an option's value.
  local sub=- i word
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    if [[ $takes_value == *" $word "* ]]; then
      [[ ${COMP_WORDS[i + 1]-} == = ]] && ((i++))
      ((i++))
    elif [[ $word != -* && $word != = && -n ${options[$word]+set} ]]; then
      sub=$word
      break
    fi
  done

  local IFS=$'\n'
  case $prev in
    --sim-folder)
      compopt -o filenames 2>/dev/null
      COMPREPLY=($(compgen -d -- "$cur"))
      return
      ;;
    --out)
      compopt -o filenames 2>/dev/null
      COMPREPLY=($(compgen -f -- "$cur"))
      return
      ;;
    --throttle | --limiter)
      COMPREPLY=($(compgen -W $'on\noff' -- "$cur"))
      return
      ;;
    --mod | --car | --keep-backups | --backup | --remove | --from | --to | --seconds | --rate | --threads | --profile | \
      --cylinders | --slot | --rpm | --fade-cycles | --limit)
      return # a number, an id or a path inside an archive: nothing to propose
      ;;
  esac

  # The archive import reads.
  if [[ $sub == import && $cur != -* ]]; then
    compopt -o filenames 2>/dev/null
    COMPREPLY=($(compgen -f -- "$cur"))
    return
  fi
  local choices=${options[$sub]// /$'\n'}
  if [[ $sub == - && $cur != -* ]]; then
    choices=
    for word in "${!options[@]}"; do [[ $word == - ]] || choices+=$word$'\n'; done
  fi
  COMPREPLY=($(compgen -W "$choices" -- "$cur"))
}
complete -F _vornak vornak
