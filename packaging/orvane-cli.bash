# bash completion for orvane-cli: its commands, each command's options, and
# the values of --product (the products of the product list), --port and
# --map (the numbered serial ports), of options that take one of a few words
# (--kind, --units) and of those that take a file or a folder. Everything is
# asked of the program itself (its --help texts and its hidden --complete),
# so the completion offers what the installed program takes and nothing else.

# The option lines of a command's --help, as Qt lays them out:
# "  -x, --name <VALUE>   what it does".
_orvane_cli_options() {
  "$1" "$2" --help 2>/dev/null | sed -n 's/^  \(-[-a-z]*\(, -[-a-z]*\)*\)\( <[^>]*>\)\{0,1\}\(  .*\)\{0,1\}$/\1/p' | tr -d ','
}

# What an option takes, from a command's --help: the choice of words its
# usage line gives ("--kind regular|locked|unlock|rma" gives
# "regular locked unlock rma"), else the value name of its option line
# ("TYPE|NAME", "N", "FILE.ckl"); nothing for an option that takes none.
_orvane_cli_value() {
  local help choices
  help=$("$1" "$2" --help 2>/dev/null) || return
  choices=$(sed -n "1s/.* $3 \([a-z][a-z0-9]*\(|[a-z][a-z0-9]*\)\{1,\}\).*/\1/p" <<<"$help")
  if [[ -n $choices ]]; then
    echo "${choices//|/ }"
  else
    sed -n "s/^ .*[ ,]$3 <\([^>]*\)>.*/<\1>/p" <<<"$help"
  fi
}

_orvane_cli() {
  local program=${COMP_WORDS[0]} cur=${COMP_WORDS[COMP_CWORD]} prev=
  ((COMP_CWORD > 1)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  # --option=value reaches us as three words: --option, "=" and the value.
  if [[ $prev == = ]]; then
    prev=${COMP_WORDS[COMP_CWORD - 2]}
  elif [[ $cur == = ]]; then
    cur=
  fi
  COMPREPLY=()
  if ((COMP_CWORD == 1)); then
    local commands
    commands=$("$program" --help 2>/dev/null | sed -n '/^Commands:/,/^$/s/^  \([a-z][-a-z]*\) .*/\1/p')
    mapfile -t COMPREPLY < <(compgen -W "$commands --help --version" -- "$cur")
    return
  fi
  local command=${COMP_WORDS[1]} value=
  [[ $prev == -* ]] && value=$(_orvane_cli_value "$program" "$command" "$prev")
  if [[ -n $value ]]; then
    case $prev:$value in
      --product:*) mapfile -t COMPREPLY < <(compgen -W "$("$program" --complete products 2>/dev/null)" -- "$cur") ;;
      --port:* | --map:* | --never-search:* | --search:*) mapfile -t COMPREPLY < <(compgen -W "$("$program" --complete ports 2>/dev/null)" -- "$cur") ;;
      *:"<DIR>") compopt -o filenames 2>/dev/null; mapfile -t COMPREPLY < <(compgen -d -- "$cur") ;;
      *:"<"*FILE*">" | *:"<"*PATH*">") compopt -o filenames 2>/dev/null; mapfile -t COMPREPLY < <(compgen -f -- "$cur") ;;
      *:"<"*">") ;;
      *) mapfile -t COMPREPLY < <(compgen -W "$value" -- "$cur") ;;
    esac
    # Other values (a serial number, a date, a text) have nothing to offer.
    return
  fi
  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$(_orvane_cli_options "$program" "$command")" -- "$cur")
  else
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
  fi
}

complete -F _orvane_cli orvane-cli
