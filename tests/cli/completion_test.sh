#!/usr/bin/env bash
# The bash completion of orvane-cli, run as bash runs it (COMP_WORDS and
# COMP_CWORD set, the function called, COMPREPLY read) against the built
# program, with a data folder of its own that numbers two ports.
#
#   completion_test.sh COMPLETION-SCRIPT ORVANE-CLI
set -uo pipefail
completion=$(realpath "$1")
PATH="$(dirname "$(realpath "$2")"):$PATH"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export APPDATA=$work/appdata QT_QPA_PLATFORM=offscreen
mkdir -p "$APPDATA/Orvane Support" "$work/files/sub"
printf '7=/dev/ttyUSB7\r\n42=/dev/serial/by-id/usb-bench-adapter\r\n' >"$APPDATA/Orvane Support/CommPorts.ini"
touch "$work/files/lists.ckl" "$work/files/logbook.csv"
cd "$work/files"
# shellcheck source=/dev/null
source "$completion" || exit 1

failures=0
# check "WORDS" "EXPECTED" [subset]: completes the last word of WORDS (a
# trailing space starts a new, empty word) and compares the sorted
# candidates with EXPECTED, or only looks for them with "subset".
check() {
  local words=$1 expected=$2 mode=${3:-exact}
  read -ra COMP_WORDS <<<"$words"
  [[ $words == *' ' ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _orvane_cli
  local got missing=
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ')
  got=${got% }
  if [[ $mode == subset ]]; then
    for word in $expected; do [[ " $got " == *" $word "* ]] || missing+=" $word"; done
  elif [[ $got != "$(tr -s ' \n' '\n' <<<"$expected" | sed '/^$/d' | sort | tr '\n' ' ' | sed 's/ $//')" ]]; then
    missing=" (exact)"
  fi
  if [[ -n $missing ]]; then
    echo "FAIL: '$words': expected $expected, missing$missing; got: $got"
    failures=$((failures + 1))
  fi
}

# The commands orvane-cli lists in its --help (plot with the windows' build).
check "orvane-cli " "crc verify-package parse-datalog detect backup upload settings-backup datalog airspeed
                     inclination checklists history datamap ports --help --version" subset
check "orvane-cli se" "settings-backup"
check "orvane-cli --v" "--version"
# A command's options, from its own --help.
check "orvane-cli detect --" "--help --json --port --power-user --product --report"
check "orvane-cli upload --d" "--dry-run"
check "orvane-cli ports --" "--help --json --map --never-search --search"
# The products of the shipped product list (types 16 1 4 3 7 6 9 10), by name.
check "orvane-cli detect --product " "EFIS-R4 EFIS-R4A EFIS-R7 EMS-R4 PanelPak-R8 EMS-R9 Servo NX-ADAHRS-1"
check "orvane-cli backup --product EM" "EMS-R4 EMS-R9"
check "orvane-cli detect --product = EF" "EFIS-R4 EFIS-R4A EFIS-R7"
check "orvane-cli history --product NX" "NX-ADAHRS-1"
# The numbers of the port map.
check "orvane-cli datalog --port " "7 42" subset
check "orvane-cli ports --map 4" "42"
# Values that are one of a few words.
check "orvane-cli settings-backup --kind " "regular locked unlock rma"
check "orvane-cli airspeed --units k" "kt kmh"
# Files and folders.
check "orvane-cli checklists --get l" "lists.ckl logbook.csv"
check "orvane-cli backup --folder " "sub"
check "orvane-cli verify-package " "lists.ckl logbook.csv sub"
# Values that cannot be guessed get nothing, not file names.
check "orvane-cli history --serial " ""
check "orvane-cli inclination --set " ""
check "orvane-cli nonsense --" ""

[[ $failures -eq 0 ]] && echo "completion: every case passed"
exit $((failures > 0))
