#!/usr/bin/env bash
# Installs the build into a temporary prefix, starts a private session bus whose
# data folders include that prefix, and runs the documented client with no
# display: its first call must start the installed program, which acquires a
# frame. The same client then acquires through a controller on the simulated ISA
# card, whose machine stand-in and driver the program loads at run time from beside
# itself. Every client example of the documents then runs as written. Then a visible
# start without a display must fail with a message.
set -euo pipefail
build=$1
source_dir=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" || { cat "$tmp/install.log"; fail "install"; }
service=$prefix/share/dbus-1/services/org.quillan.Lumetra32.service
grep -qx "Exec=$prefix/bin/lumetra /Automation" "$service" || fail "service file: $(cat "$service")"
grep -q "XDG_DATA_DIRS" "$tmp/install.log" || fail "the install does not say how the bus finds a prefix outside its data folders"
# The program's file types: the package lands in the prefix's MIME database, parses,
# and the database is rebuilt with it where the tool is.
package=$prefix/share/mime/packages/lumetra.xml
[ -f "$package" ] || fail "the MIME package is not installed"
[ ! -e "$prefix/share/lumetra/mime" ] || fail "the MIME package landed among the shipped files too"
/usr/bin/python3 - "$package" <<'EOF' || fail "the MIME package: $(cat "$package")"
import sys
import xml.etree.ElementTree as ET
ns = '{http://www.freedesktop.org/standards/shared-mime-info}'
types = {t.get('type'): t for t in ET.parse(sys.argv[1]).getroot().iter(ns + 'mime-type')}
globs = {name: [g.get('pattern') for g in t.iter(ns + 'glob')] for name, t in types.items()}
assert globs == {'application/x-lumetra-data': ['*.kxd'], 'application/x-lumetra-setup': ['*.exs']}, globs
assert all(t.find(ns + 'comment').text for t in types.values())
match = types['application/x-lumetra-data'].find(ns + 'magic/' + ns + 'match')
assert (match.get('type'), match.get('offset'), int(match.get('value'), 16)) == ('little32', '2996', 0x01234567)
EOF
if command -v update-mime-database >/dev/null; then
  grep -qx '50:application/x-lumetra-data:\*.kxd' "$prefix/share/mime/globs2" ||
    fail "the prefix's MIME database was not rebuilt with the package"
fi

for lib in "$prefix"/bin/lib*.so; do
  case $lib in *nocreate*|*noversion*|*nolatest*) fail "test-only library installed: $lib" ;; esac
done

mkdir -p "$tmp/config" "$tmp/data" "$tmp/runtime" "$tmp/work"
chmod 700 "$tmp/runtime"
export XDG_CONFIG_HOME=$tmp/config XDG_DATA_HOME=$tmp/data XDG_RUNTIME_DIR=$tmp/runtime
export XDG_DATA_DIRS=$prefix/share:/usr/share
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM DBUS_SESSION_BUS_ADDRESS
cd "$tmp/work"

# The time limits below only end a hang: a sanitized program on two busy cores can take
# minutes over what a quiet machine needs (tests/install/started.sh).
started=$source_dir/tests/install/started.sh
out=$(timeout 900 dbus-run-session -- bash "$started" /usr/bin/python3 "$source_dir/docs/examples/acquire-one-frame.py" 2>"$tmp/client.err") ||
  { cat "$tmp/client.err"; fail "client (exit $?): $out"; }
echo "$out"
[[ $out == "acquired 1 frame(s) of "* ]] || { cat "$tmp/client.err"; fail "unexpected answer: $out"; }
grep -q "Successfully activated service 'org.quillan.Lumetra32'" "$tmp/client.err" || fail "the program was not started by the bus"
# Its types are known from the prefix: the user's own database is left alone.
[ ! -e "$XDG_DATA_HOME/mime" ] || fail "the installed program wrote its file types into the user's data folder"

for lib in libvmm.so libqvvxdisa.so libqvvxdpci.so libqvvxecp.so libdunmapci.so; do
  [ -f "$prefix/bin/$lib" ] || fail "run-time library not installed: $lib"
done
isa=$tmp/isa
mkdir -p "$isa/config/Quillan" "$isa/data/Quillan"
printf '[Card1]\n[ISACard]\nPort=0xA00\nIRQ=10\n[Controller1]\nType=10\nInterface=2\n' \
  >"$isa/config/Quillan/SimulatedHardware.ini"
# The shipped factory set-up, on interface 2 at the card's port and line.
sed 's/^InterfaceType=.*/InterfaceType=2\r\nIOaddress=2560\r\nInterruptLevel=10\r/' \
  "$prefix/share/lumetra/VIZOZER.INI" >"$isa/data/Quillan/vizozer.ini"
out=$(XDG_CONFIG_HOME=$isa/config XDG_DATA_HOME=$isa/data timeout 900 dbus-run-session -- \
  bash "$started" /usr/bin/python3 "$source_dir/docs/examples/acquire-one-frame.py" 2>"$tmp/isa.err") ||
  { cat "$tmp/isa.err"; fail "client through the ISA card (exit $?): $out"; }
echo "ISA card: $out"
[[ $out == "acquired 1 frame(s) of "* ]] || { cat "$tmp/isa.err"; fail "unexpected answer through the ISA card: $out"; }

# Every client example of the documents, as written, on a bus of its own.
mkdir -p "$tmp/home"
HOME=$tmp/home PATH=$prefix/bin:/usr/bin:$PATH timeout 1800 dbus-run-session -- \
  /usr/bin/python3 "$source_dir/tests/install/doc-examples.py" "$source_dir" || fail "a documented example does not run as written"
# A hidden program the examples activated ends with the bus that started it.
for _ in $(seq 600); do
  pgrep -f "^$prefix/bin/lumetra" >/dev/null || break
  sleep 0.5
done
if pkill -9 -f "^$prefix/bin/lumetra" 2>/dev/null; then
  fail "a program the examples activated outlived their bus"
fi

status=0
timeout 600 "$prefix/bin/lumetra" >"$tmp/visible.out" 2>&1 || status=$?
[ "$status" -eq 1 ] || { cat "$tmp/visible.out"; fail "a visible start without a display ended with $status, not 1"; }
grep -q "no display" "$tmp/visible.out" || fail "a visible start without a display says nothing: $(cat "$tmp/visible.out")"
echo "PASS"
