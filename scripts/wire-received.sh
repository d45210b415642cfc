#!/usr/bin/env bash
# What an instrument receives during an upload, for comparing two builds: the
# upgrade of the simulated ems-r4 (firmware 3.0.0.7 to 3.1.0.0) through
# orvane-cli against orvane-sim on a pseudo-terminal. OUT gets the "<-" lines
# of the simulator's transcript without their times; further arguments go to
# "orvane-cli upload" (for example --verify).
#   scripts/wire-received.sh BINDIR OUT [cli options]
#   scripts/wire-received.sh /old/build/bin a.txt; scripts/wire-received.sh build/bin b.txt; cmp a.txt b.txt
set -u
bin=$1; out=$2; shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export APPDATA=$work
"$bin/orvane-sim" --preset ems-r4 --firmware 3.1.0.0 --write-package "$work/up.efs" >/dev/null
"$bin/orvane-sim" --preset ems-r4 --port 57 --no-image --transcript "$work/t.txt" >"$work/sim.out" 2>&1 &
sim=$!
for _ in $(seq 50); do grep -q "listening on" "$work/sim.out" && break; sleep 0.1; done
# Power warning, connection question, no backup.
printf 'ok\nyes\nno\n' | "$bin/orvane-cli" upload --product EMS-R4 --package "$work/up.efs" --port 57 "$@" >"$work/cli.out" 2>&1
status=$?
kill "$sim"; wait "$sim" 2>/dev/null
tail -3 "$work/cli.out"
grep ' <- ' "$work/t.txt" | cut -d' ' -f2- >"$out"
echo "orvane-cli exit $status; $(wc -l <"$out") lines received"
exit $status
