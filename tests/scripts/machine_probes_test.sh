#!/usr/bin/env bash
# The decisions of scripts/probes.sh and tests/run_on_target, on stand-ins for
# the machine: a binfmt_misc folder, an i386 probe program and a wine command
# made for each case.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
# expect NAME EXPECTED ACTUAL
expect() {
  if [ "$2" = "$3" ]; then
    echo "ok: $1"
  else
    echo "FAILED: $1"
    echo "  expected: $2"
    echo "  actual:   $3"
    failures=$((failures + 1))
  fi
}

# A fresh stand-in machine; runs the rest of the line with it in a subshell.
# GUEST=made gives it a 32-bit guest that runs Wine (a stand-in wine_guest).
#   machine I386_PROBE_EXIT BINFMT_ENTRY WINE_BEHAVIOUR -- COMMAND...
machine() {
  local probe_exit=$1 binfmt=$2 wine=$3 guest=${GUEST:-none}
  shift 4
  local dir
  dir=$(mktemp -d "$work/machine.XXXX")
  mkdir -p "$dir/probes" "$dir/binfmt" "$dir/bin"
  # The i386 probe: runs, or is refused as the kernel refuses it.
  if [ "$probe_exit" = 0 ]; then
    printf '#!/bin/sh\nexit 0\n' >"$dir/probes/i386_probe"
  else
    printf '#!/bin/sh\necho "%s: Exec format error" >&2\nexit 126\n' "$dir/probes/i386_probe" >"$dir/probes/i386_probe"
  fi
  chmod +x "$dir/probes/i386_probe"
  case "$binfmt" in
    i386) printf 'enabled\ninterpreter /usr/bin/qemu-i386-static\nflags: F\noffset 0\nmagic 7f454c4601010100000000000000000002000300\n' >"$dir/binfmt/qemu-i386" ;;
    i386-disabled) printf 'disabled\ninterpreter /usr/bin/qemu-i386-static\nmagic 7f454c4601010100000000000000000002000300\n' >"$dir/binfmt/qemu-i386" ;;
    arm) printf 'enabled\ninterpreter /usr/bin/qemu-arm-static\nmagic 7f454c4601010100000000000000000002002800\n' >"$dir/binfmt/qemu-arm" ;;
  esac
  # The wine command: answers --version from a file, counts its runs, and
  # behaves as asked when it runs the probe.
  echo "wine-8.0" >"$dir/wine_version"
  : >"$dir/wine_runs"
  local run
  case "$wine" in
    runs) run='echo "wine probe: ok"' ;;
    refused) run='echo "/usr/bin/wine: 40: exec: /usr/lib/wine/wine: Exec format error" >&2; exit 126' ;;
    hangs) run='setsid sleep 300 & sleep 300' ;;  # a daemon of its own, as wineserver is
    fails) run='echo "wine: could not load kernel32.dll" >&2; exit 1' ;;
  esac
  cat >"$dir/bin/wine" <<EOF
#!/bin/sh
if [ "\$1" = --version ]; then cat "$dir/wine_version"; exit 0; fi
echo run >>"$dir/wine_runs"
$run
EOF
  chmod +x "$dir/bin/wine"
  cat >"$dir/bin/wine_guest" <<EOF
#!/bin/sh
case "\$1" in
  status) if [ "$guest" = made ]; then echo "made: $dir/guest"; else echo "not made: make it with: wine_guest build"; exit 1; fi ;;
  run) shift; echo "in the guest: \$*" ;;
esac
EOF
  chmod +x "$dir/bin/wine_guest"
  : >"$dir/probes/wine_probe.exe"
  (
    export NW_PROBE_DIR=$dir/probes NW_BINFMT_DIR=$dir/binfmt PATH="$dir/bin:$PATH"
    export WINEPREFIX=$dir/wineprefix NW_WINE_PROBE_SECONDS=2 NW_WINE_GUEST_COMMAND=$dir/bin/wine_guest
    source "$root/scripts/probes.sh"
    machine_dir=$dir
    "$@"
  )
}
unset NW_FORCE_I386 NW_FORCE_WINE NW_WINE_GUEST

# How i386 programs run.
expect "runs, no handler: native" native "$(machine 0 none runs -- i386_support)"
expect "runs, handler for arm only: native" native "$(machine 0 arm runs -- i386_support)"
expect "runs, disabled i386 handler: native" native "$(machine 0 i386-disabled runs -- i386_support)"
expect "runs through an i386 handler: emulated" emulated "$(machine 0 i386 runs -- i386_support)"
expect "refused: unavailable, with the kernel's answer" \
  "unavailable: the kernel refuses i386 programs (Exec format error) and no emulator runs them" \
  "$(machine 1 none runs -- i386_support)"
refused_after_setup() {
  echo "mounting binfmt_misc on /proc/sys/fs/binfmt_misc failed: permission denied" >"$NW_PROBE_DIR/i386_setup"
  i386_support
}
expect "refused after a failed setup step: the step is named" \
  "unavailable: the kernel refuses i386 programs (Exec format error) and no emulator runs them; mounting binfmt_misc on /proc/sys/fs/binfmt_misc failed: permission denied" \
  "$(machine 1 none runs -- refused_after_setup)"
expect "forced emulated on a native machine" emulated "$(NW_FORCE_I386=emulated machine 0 none runs -- i386_support)"
expect "forced unavailable" "unavailable: forced by NW_FORCE_I386=unavailable" \
  "$(NW_FORCE_I386=unavailable machine 0 none runs -- i386_support)"

# Whether Wine runs, and when it is asked again.
expect "wine runs the probe" runs "$(machine 0 none runs -- wine_support)"
expect "wine refused by the kernel" \
  "unavailable: Wine cannot start (/usr/lib/wine/wine: Exec format error); no 32-bit guest that runs Wine is made here (make it with: wine_guest build)" \
  "$(machine 0 none refused -- wine_support)"
no_i386() {
  wine_support
  echo "runs of wine: $(wc -l <"$machine_dir/wine_runs")"
}
expect "no i386 programs: Wine is not tried, and the guest is named" \
  "unavailable: Wine cannot run here, where the kernel runs no i386 programs itself; no 32-bit guest that runs Wine is made here (make it with: wine_guest build)
runs of wine: 0" "$(machine 1 none refused -- no_i386)"
expect "no i386 programs, a guest made: the guest" "guest
runs of wine: 0" "$(GUEST=made machine 1 none refused -- no_i386)"
expect "Wine runs here: the guest is not used" runs "$(GUEST=made machine 0 none runs -- wine_support)"
expect "forced to the guest where Wine runs" "guest
runs of wine: 0" "$(NW_FORCE_WINE=guest GUEST=made machine 0 none runs -- no_i386)"
expect "forced to a guest not made" \
  "unavailable: no 32-bit guest that runs Wine is made here (make it with: wine_guest build)" \
  "$(NW_FORCE_WINE=guest machine 0 none runs -- wine_support)"
expect "wine fails" "unavailable: Wine failed with exit code 1 (wine: could not load kernel32.dll); no 32-bit guest that runs Wine is made here (make it with: wine_guest build)" \
  "$(machine 0 none fails -- wine_support)"
asked_twice() {
  wine_support >/dev/null
  wine_support
  echo "runs of wine: $(wc -l <"$machine_dir/wine_runs")"
}
expect "forced unavailable: wine is not run" "unavailable: forced by NW_FORCE_WINE=unavailable
runs of wine: 0" "$(NW_FORCE_WINE=unavailable machine 0 none runs -- asked_twice)"
expect "the answer is kept" "runs
runs of wine: 1" "$(machine 0 none runs -- asked_twice)"
new_version() {
  wine_support >/dev/null
  echo "wine-9.0" >"$machine_dir/wine_version"
  wine_support
  echo "runs of wine: $(wc -l <"$machine_dir/wine_runs")"
}
expect "a new Wine version is probed again" "runs
runs of wine: 2" "$(machine 0 none runs -- new_version)"

hang() {
  local start=$SECONDS
  wine_support | sed "s|$NW_PROBE_DIR|PROBES|"
  [ $((SECONDS - start)) -le 10 ] && echo "within its bound" || echo "took $((SECONDS - start)) s"
  # What the hung probe started in its prefix is ended.
  if grep -qsFz "NW_WINE_PROBE=$NW_PROBE_DIR " /proc/[0-9]*/environ; then
    echo "left processes behind"
  fi
}
expect "a hanging Wine is given up, and ended" \
  "unavailable: Wine ran no 32-bit Windows program within 2 seconds (delete PROBES/wine to probe again); no 32-bit guest that runs Wine is made here (make it with: wine_guest build)
within its bound" "$(machine 0 none hangs -- hang)"

# The test launcher: runs the program, or reports it skipped (77) with the reason.
launch() {
  local output status=0
  output=$("$root/tests/run_on_target" "$@" 2>&1) || status=$?
  echo "$status $output"
}
expect "launcher runs an i386 program where it can" "3 " \
  "$(machine 0 none runs -- launch i386 sh -c 'exit 3')"
expect "launcher skips where i386 programs cannot run" \
  "77 skipped: the kernel refuses i386 programs (Exec format error) and no emulator runs them" \
  "$(machine 1 none runs -- launch i386 true)"
expect "launcher runs Windows programs under wine" "0 wine probe: ok" \
  "$(machine 0 none runs -- launch win32 program.exe)"
expect "launcher skips where Wine cannot run" "77 skipped: forced by NW_FORCE_WINE=unavailable" \
  "$(NW_FORCE_WINE=unavailable machine 0 none runs -- launch win32 program.exe)"
expect "launcher runs Windows programs in the guest" "0 in the guest: program.exe --seed 1" \
  "$(GUEST=made machine 1 none refused -- launch win32 program.exe --seed 1)"
expect "launcher skips, naming the guest's command, where none is made" \
  "77 skipped: Wine cannot run here, where the kernel runs no i386 programs itself; no 32-bit guest that runs Wine is made here (make it with: wine_guest build)" \
  "$(machine 1 none refused -- launch win32 program.exe)"

if [ $failures -ne 0 ]; then
  echo "$failures case(s) failed"
  exit 1
fi
