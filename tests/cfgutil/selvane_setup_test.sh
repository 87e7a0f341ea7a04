#!/usr/bin/env bash
# selvane-setup, as built: it links no Qt library (a server installs it without the windows
# programs), and its quick start makes a store the daemon can load.
# Usage: selvane_setup_test.sh SELVANE_SETUP SELVANESCHEDSRV
set -euo pipefail
setup=$1
daemon=$2
fail() { echo "selvane_setup_test: $*" >&2; exit 1; }

if ldd "$setup" | grep -i 'libQt'; then fail "selvane-setup links Qt"; fi
# Its help ends with its rows of the exit code table.
"$setup" --help | grep -q '^  1  the store could not be prepared; nothing was changed$' ||
  fail "--help lacks the exit codes: $("$setup" --help)"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
printf 'Secret123\n' >"$scratch/password"
SELVANE_DATA_DIR="$scratch/data" "$setup" --user admin --password-file "$scratch/password" \
  --task-folder "$scratch/tasks" >"$scratch/out" 2>&1 || { cat "$scratch/out"; fail "quick start failed"; }
grep -q 'Configuration saved: ' "$scratch/out" || fail "no store reported: $(cat "$scratch/out")"
# A second run leaves the user as it is.
SELVANE_DATA_DIR="$scratch/data" "$setup" --quick-start --user admin \
  --password-file - --task-folder "$scratch/tasks" <"$scratch/password" >"$scratch/out" 2>&1 ||
  fail "second run failed: $(cat "$scratch/out")"
grep -q 'User admin already exists' "$scratch/out" || fail "second run: $(cat "$scratch/out")"
# The daemon loads the store and listens.
# The signal goes to the daemon itself: a wrapper such as timeout may report a child that stopped
# cleanly on it as killed by it. A guard kills a daemon that hangs.
"$daemon" --data-dir "$scratch/data" --listen 127.0.0.1 --port 0 >"$scratch/daemon" 2>&1 &
pid=$!
(
  trap 'kill "$sleeper" 2>/dev/null; exit 0' TERM
  sleep 20 &
  sleeper=$!
  wait "$sleeper"
  kill -KILL "$pid"
) >/dev/null 2>&1 &
guard=$!
for _ in $(seq 100); do
  grep -q 'listening on 127.0.0.1:' "$scratch/daemon" && break
  sleep 0.1
done
grep -q 'listening on 127.0.0.1:' "$scratch/daemon" || { kill "$pid" 2>/dev/null; fail "daemon: $(cat "$scratch/daemon")"; }
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
kill "$guard" 2>/dev/null || true
[ "$status" = 0 ] || fail "daemon did not stop cleanly (status $status): $(cat "$scratch/daemon")"
echo "selvane_setup_test: passed"
