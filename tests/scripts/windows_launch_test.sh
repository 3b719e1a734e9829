#!/usr/bin/env bash
# The launcher of Windows programs (tests/run_on_target win32), which runs them
# under Wine here or in the 32-bit guest: a program's arguments, current
# folder, files and standard input reach it; its two outputs and its exit code
# come back apart; and when the launcher is interrupted or killed (as CTest's
# time limit kills it), the program ends too. Exits 77, skipped, where this
# machine cannot run Windows programs.
#   windows_launch_test.sh WINDOWS_LAUNCH_PROBE_EXE
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
probe=$1
work=$(mktemp -d "$PWD/windows_launch_test.XXXXXX")
trap 'rm -rf "$work"' EXIT
launch() { "$root/tests/run_on_target" win32 "$probe" "$@"; }

failures=0
expect() {
  if [ "$2" = "$3" ]; then
    echo "ok: $1"
  else
    printf 'FAILED: %s\n  expected: %q\n  actual:   %q\n' "$1" "$2" "$3"
    failures=$((failures + 1))
  fi
}

status=0
out=$(launch echo a "b c" "" z 2>"$work/err") || status=$?
if [ $status -eq 77 ]; then
  echo "$out"
  exit 77
fi
expect "arguments, one a line" $'a\nb c\n\nz' "$(tr -d '\r' <<<"$out")"
expect "exit code" 4 "$status"
windows_folder="Z:$(tr / '\\' <<<"$PWD")"
expect "standard error apart, in the same folder" "folder $windows_folder" "$(tr -d '\r' <"$work/err" | grep '^folder')"

expect "standard input" $'line one\nline two' "$(printf 'line one\nline two\n' | launch cat | tr -d '\r')"

mkdir -p "$work/deeper/folder"
echo "relative" >"$work/data.txt"
echo "absolute" >"$work/deeper/folder/data.txt"
expect "a path relative to the current folder" relative "$(cd "$work" && launch read data.txt | tr -d '\r')"
expect "an absolute path in a new folder" absolute "$(launch read "$work/deeper/folder/data.txt" | tr -d '\r')"

# A launcher ended by a signal ends its program: its heartbeat stops. (A
# background job of a script ignores SIGINT, so an interrupt is TERM here.)
for signal in TERM KILL; do
  beat=$work/beat_$signal
  "$root/tests/run_on_target" win32 "$probe" beat "$beat" >/dev/null 2>&1 &
  launcher=$!
  for _ in $(seq 600); do [ -s "$beat" ] && break; sleep 0.1; done
  kill -s "$signal" "$launcher"
  wait "$launcher" 2>/dev/null
  # The program beats ten times a second: once it has ended, its file stops
  # growing. A loaded machine may take some seconds to end it.
  before="" after=$(wc -c <"$beat" 2>/dev/null)
  for _ in $(seq 15); do
    sleep 2
    before=$after after=$(wc -c <"$beat" 2>/dev/null)
    [ "$before" = "$after" ] && break
  done
  if [ -n "$before" ] && [ "$before" = "$after" ]; then
    echo "ok: SIG$signal to the launcher ends the program"
  else
    echo "FAILED: SIG$signal to the launcher: the program ${before:+still }beats after 30 s (${before:-never beat} then ${after:-nothing})"
    failures=$((failures + 1))
  fi
done

[ $failures -eq 0 ]
