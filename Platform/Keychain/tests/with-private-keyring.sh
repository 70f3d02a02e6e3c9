#!/bin/sh
# Runs a command against a Secret Service of its own: a private D-Bus session
# bus and a gnome-keyring daemon whose login collection is created and unlocked
# with a throwaway password, in throwaway HOME and XDG folders, so the user's
# keyring is never touched. When no daemon can be started the command still
# runs, with PICTAVO_KEYRING_SKIP saying why, so that its tests can skip.
set -u

if ! command -v dbus-run-session >/dev/null 2>&1 || ! command -v gnome-keyring-daemon >/dev/null 2>&1 ||
   ! command -v dbus-send >/dev/null 2>&1; then
  PICTAVO_KEYRING_SKIP="dbus-run-session, dbus-send or gnome-keyring-daemon is not installed" exec "$@"
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/pictavo-keyring-XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT INT TERM
HOME=$scratch/home
XDG_DATA_HOME=$scratch/data
XDG_CONFIG_HOME=$scratch/config
XDG_CACHE_HOME=$scratch/cache
XDG_RUNTIME_DIR=$scratch/run
export HOME XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$scratch" "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY GNOME_KEYRING_CONTROL SSH_AUTH_SOCK

dbus-run-session -- sh -c '
  printf "%s" "pictavo-test-password" |
    gnome-keyring-daemon --foreground --unlock --components=secrets >"$XDG_RUNTIME_DIR/keyring.log" 2>&1 &
  daemon=$!
  ready=""
  for attempt in $(seq 1 100); do
    if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
         org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"; then
      ready=yes
      break
    fi
    kill -0 "$daemon" 2>/dev/null || break
    sleep 0.1
  done
  if [ -n "$ready" ]; then
    PICTAVO_PRIVATE_KEYRING=1 "$@"
  else
    PICTAVO_KEYRING_SKIP="gnome-keyring-daemon did not start on a private session bus: $(tr "\n" " " <"$XDG_RUNTIME_DIR/keyring.log")" "$@"
  fi
  status=$?
  kill "$daemon" 2>/dev/null
  wait "$daemon" 2>/dev/null
  exit $status
' pictavo-keyring "$@"
