#!/usr/bin/env bash
# What an instrument receives, for comparing two builds: by default the
# upgrade of the simulated ems-r4 (firmware 3.0.0.7 to 3.1.0.0) through
# orvane-cli against orvane-sim on a pseudo-terminal; with WIRE_ACTION=backup
# a backup of the same instrument instead. OUT gets the "<-" lines of the
# simulator's transcript without their times; SIM_ARGS goes to orvane-sim
# (line faults, for example "--fault nak:every=300 --fault drop-byte:every=500,limit=2");
# further arguments go to "orvane-cli upload" (for example --verify). With
# WIRE_LOG=FILE the program's debug log goes there too, without its time
# stamps, so that two builds' logs compare line for line.
#   scripts/wire-received.sh BINDIR OUT [cli options]
#   scripts/wire-received.sh /old/build/bin a.txt; scripts/wire-received.sh build/bin b.txt; cmp a.txt b.txt
#   WIRE_ACTION=backup scripts/wire-received.sh BINDIR OUT
set -u
bin=$1; out=$2; shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export APPDATA=$work
# SIM_ARGS is split into words on purpose: it holds options.
# shellcheck disable=SC2086
"$bin/orvane-sim" --preset ems-r4 --port 57 ${SIM_ARGS:-} --no-image --transcript "$work/t.txt" >"$work/sim.out" 2>&1 &
sim=$!
for _ in $(seq 50); do grep -q "listening on" "$work/sim.out" && break; sleep 0.1; done
if [ "${WIRE_ACTION:-upload}" = backup ]; then
  # Connection question.
  mkdir -p "$work/backup"
  printf 'yes\n' | "$bin/orvane-cli" backup --product EMS-R4 --port 57 --folder "$work/backup" "$@" >"$work/cli.out" 2>&1
else
  "$bin/orvane-sim" --preset ems-r4 --firmware 3.1.0.0 --write-package "$work/up.efs" >/dev/null
  # Power warning, connection question, no backup.
  printf 'ok\nyes\nno\n' | "$bin/orvane-cli" upload --product EMS-R4 --package "$work/up.efs" --port 57 "$@" >"$work/cli.out" 2>&1
fi
status=$?
kill "$sim"; wait "$sim" 2>/dev/null
tail -3 "$work/cli.out"
if [ -n "${WIRE_LOG:-}" ]; then
  find "$work" -name 'debug*.log' -exec cat {} + | cut -f2- >"$WIRE_LOG"
fi
grep ' <- ' "$work/t.txt" | cut -d' ' -f2- >"$out"
echo "orvane-cli exit $status; $(wc -l <"$out") lines received; $(grep -c ' -- FAULT' "$work/t.txt") faults made"
exit $status
