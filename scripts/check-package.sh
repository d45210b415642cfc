#!/usr/bin/env bash
# Builds the Debian package, has lintian check it (an error or a warning
# fails), unpacks it into a throwaway root and checks the installation: its
# desktop entry and metainfo validate, the installed
# programs find their data with a fresh data folder, and the installed
# command line detects the installed simulator.
set -euo pipefail
cd "$(dirname "$0")/.."
deb=$(scripts/package.sh)
work=$(mktemp -d)
sim_pid=
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "check-package: $*" >&2; exit 1; }

root=$work/root
dpkg-deb -x "$deb" "$root"
echo "check-package: $(basename "$deb"): $(dpkg-deb -f "$deb" Depends)"
lintian --fail-on error,warning "$deb" || fail "lintian found errors or warnings"
bin=$root/usr/bin
share=$root/usr/share
id=com.orvane_avionics.OrvaneSupport
for f in bin/orvane-support bin/orvane-cli bin/orvane-sim \
         share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
         share/icons/hicolor/scalable/apps/$id.svg \
         share/man/man1/orvane-support.1.gz share/man/man1/orvane-cli.1.gz share/man/man1/orvane-sim.1.gz \
         share/doc/orvane-support/copyright share/doc/orvane-support/changelog.gz \
         share/bash-completion/completions/orvane-cli; do
  [ -e "$root/usr/$f" ] || fail "missing /usr/$f"
done
(cd data && find . -type f) | while read -r f; do
  [ -f "$share/orvane-support/$f" ] || fail "missing /usr/share/orvane-support/${f#./}"
done
desktop-file-validate "$share/applications/$id.desktop"
appstreamcli validate --no-net "$share/metainfo/$id.metainfo.xml"

# Each run starts from a data folder of its own, as on a fresh account.
export XDG_DATA_HOME=$work/data APPDATA= QT_QPA_PLATFORM=offscreen
log="$XDG_DATA_HOME/Orvane Support/debug1.log"
"$bin/orvane-cli" --help >/dev/null
# The completion's products come from the installed catalogue.
"$bin/orvane-cli" --complete products | grep -qx EFIS-R4 || fail "orvane-cli --complete products lists no EFIS-R4"

# Every package the catalogue names (the build writes them) is installed and verifies for its product.
awk -F= '{sub(/\r$/, "")} $1 == "PRODUCT ID" {p = $2} $1 ~ /FILE$/ && p {print p, $2}' data/firmware/firmware_config.ini |
  while read -r product file; do
    "$bin/orvane-cli" verify-package "$share/orvane-support/firmware/$file" --product "$product" >/dev/null ||
      fail "firmware/$file does not verify for product $product"
  done

# The window program: started, given a moment to load everything, ended.
status=0
timeout 5 "$bin/orvane-support" >"$work/gui.out" 2>&1 || status=$?
[ "$status" -eq 124 ] || fail "orvane-support ended by itself (status $status): $(cat "$work/gui.out")"
grep -q "Program folder: $root/usr/share/orvane-support/" "$log" || fail "data not found where installed: $(grep 'Program folder' "$log")"
grep -q "Product Support Displayed Version: ." "$log" || fail "catalogue not read"
if grep -E "LoadProductList: |Error loading initialization files" "$log"; then fail "catalogue or section types missing"; fi

# The command line against the simulator, both installed.
port=57
"$bin/orvane-sim" --preset efis-r4 --port $port --no-image >"$work/sim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 50); do grep -q "listening on" "$work/sim.out" && break; sleep 0.1; done
grep -q "listening on" "$work/sim.out" || fail "simulator did not start: $(cat "$work/sim.out")"
echo yes | timeout 60 "$bin/orvane-cli" detect --product EFIS-R4 --port $port >"$work/detect.out" 2>&1 ||
  fail "detect failed: $(cat "$work/detect.out")"
grep -q "EFIS-R4 v.*(Serial #" "$work/detect.out" || fail "detect printed no version: $(cat "$work/detect.out")"
echo "check-package: the installed package works"
