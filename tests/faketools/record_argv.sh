#!/bin/sh
# Stands in for a tool the tests cannot run here: after $FAKE_SLEEP seconds (default none) it
# writes its working folder and then its arguments, one a line, to $FAKE_ARGV_FILE and exits with
# $FAKE_EXIT (default 0). An argument that begins with $FAKE_LIST_SWITCH (say "/EXCLUDE:") names a
# list file: its lines follow the arguments, after a line "--".
[ -n "$FAKE_SLEEP" ] && sleep "$FAKE_SLEEP"
{
  pwd
  for arg in "$@"; do printf '%s\n' "$arg"; done
  if [ -n "$FAKE_LIST_SWITCH" ]; then
    for arg in "$@"; do
      case "$arg" in
        "$FAKE_LIST_SWITCH"*) echo "--"; cat "${arg#"$FAKE_LIST_SWITCH"}" ;;
      esac
    done
  fi
} > "$FAKE_ARGV_FILE.tmp" && mv "$FAKE_ARGV_FILE.tmp" "$FAKE_ARGV_FILE"
exit "${FAKE_EXIT:-0}"
