#!/usr/bin/env bash
# Runs a client command once the session bus has started the installed program and
# the program answers. A client tool gives a call 25 s by default (a status query 5 s),
# and a sanitized program on two busy cores can take longer than that to answer its
# first call: the command would then fail on the clock, not on a fault. Started here,
# the program meets the command ready; a start that fails still fails the command.
# The bus library can answer a Ping while the program is still starting up: an
# introspection is answered by the program's own thread, once its start-up is done.
# Usage: started.sh COMMAND [ARGUMENT...]
set -euo pipefail
service=org.quillan.Lumetra32
gdbus call --session --timeout 600 --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
  --method org.freedesktop.DBus.StartServiceByName "$service" 0 >/dev/null
gdbus call --session --timeout 600 --dest "$service" --object-path /Automation \
  --method org.freedesktop.DBus.Introspectable.Introspect >/dev/null
exec "$@"
