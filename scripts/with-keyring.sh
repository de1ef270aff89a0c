#!/usr/bin/env bash
# Runs a command inside a private D-Bus session with an unlocked, throw-away Secret Service
# (gnome-keyring, "login" collection), so the credential-store tests reach a real service without
# touching the user's keyring. Usage: scripts/with-keyring.sh COMMAND [ARGS...]
# Without dbus-run-session or gnome-keyring-daemon the command runs as it is (the credential
# tests then check the "no Secret Service" error and skip the rest).
set -euo pipefail

if [[ "${QL_KEYRING_INNER:-}" != 1 ]]; then
  if ! command -v dbus-run-session >/dev/null || ! command -v gnome-keyring-daemon >/dev/null; then
    echo "with-keyring: dbus-run-session or gnome-keyring-daemon missing; running without a Secret Service" >&2
    exec "$@"
  fi
  export QL_KEYRING_INNER=1
  exec dbus-run-session -- "$0" "$@"
fi

# Inside the private session bus.
unset QL_KEYRING_INNER
keyring_home="$(mktemp -d "${TMPDIR:-/tmp}/ql-keyring.XXXXXX")"
trap 'rm -rf "$keyring_home"' EXIT

export XDG_DATA_HOME="$keyring_home/data"
export XDG_CONFIG_HOME="$keyring_home/config"
export XDG_CACHE_HOME="$keyring_home/cache"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
# A non-empty password creates and unlocks the "login" collection without any prompt. The daemon
# ends with the private bus.
printf 'ql-test-keyring' | gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null
# Tells the credential tests that the service they reach is this throw-away one.
export QL_TEST_SECRET_SERVICE=1

"$@"
