#!/usr/bin/env bash
# Runs a client command once the session bus has started the installed program and
# the program answers. A client tool gives a call 25 s by default, and a sanitized
# program on two busy cores can take longer than that to answer its first call: the
# command would then fail on the clock, not on a fault. Started here, the program
# meets the command ready; a start that fails still fails the command.
# Usage: started.sh COMMAND [ARGUMENT...]
set -euo pipefail
service=org.quillan.Lumetra32
gdbus call --session --timeout 600 --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
  --method org.freedesktop.DBus.StartServiceByName "$service" 0 >/dev/null
gdbus call --session --timeout 600 --dest "$service" --object-path /Automation \
  --method org.freedesktop.DBus.Peer.Ping >/dev/null
exec "$@"
