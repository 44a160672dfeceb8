#!/usr/bin/env bash
# Draws the manual's pictures (docs/pictures/) with the window's own
# --screenshot: the sample folder, a copy of a fixture table with a page
# zeroed, and a data folder with a dropped table. Needs a build and the
# test fixtures (cd build && ctest -R server_fixtures).
set -euo pipefail
cd "$(dirname "$0")/.."

repair=build/tavrin-repair
fixtures=build/fixtures
out=docs/pictures
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
# The settings and logs of the person running this are neither read nor changed.
export XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$work/runtime"

shot() {
  local picture=$1
  shift
  "$repair" --screenshot "$out/$picture" --size 900x560 "$@" 2>/dev/null
  echo "$out/$picture"
}

sample=$(python3 tests/fixture/fixture.py build samples/shop.sql)/data
shot reading.png --table orders "$sample/shop"

damaged=$work/data/aria
mkdir -p "$damaged"
cp "$fixtures"/aria_tables/data/aria/many.{frm,MAI,MAD} "$damaged"
chmod u+w "$damaged"/*
dd if=/dev/zero of="$damaged/many.MAD" bs=8192 seek=2 count=1 conv=notrunc status=none
shot damaged.png --table many "$work/data"

# A dropped table found again, named by its CREATE TABLE statement.
python3 - "$fixtures/lost_tables/script.sql" >"$work/dropped.sql" <<'PYTHON'
import re, sys
script = open(sys.argv[1], encoding="utf-8").read()
print("USE gone;\n" + re.search(r"CREATE TABLE dropped \(.*?\) ENGINE=InnoDB[^;]*;", script, re.S).group(0))
PYTHON
shot lost.png --table dropped --definitions "$work/dropped.sql" "$fixtures/lost_tables/data"
