#!/usr/bin/env bash
# How wine_guest keeps its guests and boots them, with stand-ins for the build
# and for qemu: status names the command that makes one; two builds at once
# build once; a build that fails leaves nothing a later run would take as
# made; a guest of an older recipe is removed, unless a running guest still
# uses it. A guest that cannot start, ends while it boots or never answers is
# named in one line, within the boot time limit, and nothing of it is left.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
command=$root/tools/wine_guest/wine_guest
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export NW_GUEST_CACHE=$work/cache NW_GUEST_BUILDER=$work/builder
cat >"$NW_GUEST_BUILDER" <<BUILDER
#!/bin/sh
echo build >>"$work/builds"
sleep 1
[ -e "$work/fail" ] && exit 1
mkdir -p "\$1" && echo disk >"\$1/root.img"
BUILDER
chmod +x "$NW_GUEST_BUILDER"

failures=0
expect() {
  if [ "$2" = "$3" ]; then
    echo "ok: $1"
  else
    printf 'FAILED: %s\n  expected: %s\n  actual:   %s\n' "$1" "$2" "$3"
    failures=$((failures + 1))
  fi
}
image=$("$command" path)
builds() { wc -l <"$work/builds" 2>/dev/null || echo 0; }

touch "$work/fail"
"$command" build 2>/dev/null
expect "a failed build leaves no guest" "not made: make it with: $command build" "$("$command" status)"
expect "nor a half-built one" "" "$(ls "$NW_GUEST_CACHE" | grep wine_guest_)"
rm "$work/fail" "$work/builds"

"$command" build >"$work/first" 2>/dev/null &
"$command" build >"$work/second" 2>/dev/null
wait
expect "two builds at once build once" 1 "$(builds)"
expect "both find it made" "made: $image
made: $image" "$(cat "$work/first" "$work/second")"
expect "status" "made: $image" "$("$command" status)"

mkdir -p "$NW_GUEST_CACHE/wine_guest_older" "$NW_GUEST_CACHE/wine_guest_in_use"
exec 9>>"$NW_GUEST_CACHE/wine_guest_in_use/in_use"
flock -s 9
"$command" build >/dev/null 2>&1
expect "an older recipe's guest is removed, one in use kept" "wine_guest_in_use" \
  "$(cd "$NW_GUEST_CACHE" && ls -d wine_guest_* | grep -v "^$(basename "$image")$")"
exec 9>&-
"$command" build >/dev/null 2>&1
expect "and removed once out of use" "" "$(cd "$NW_GUEST_CACHE" && ls -d wine_guest_* | grep -v "^$(basename "$image")$")"
expect "a made guest is not built again" 1 "$(builds)"

# qemu, as asked: fails at once, ends while the guest boots, or runs a guest
# that never answers.
mkdir -p "$work/bin"
cat >"$work/bin/qemu-system-i386" <<QEMU
#!/bin/bash
while [ \$# -gt 0 ]; do
  case "\$1" in
    -pidfile) pidfile=\$2 ;;
    -serial) console=\${2#file:} ;;
  esac
  shift
done
case "\$(cat "$work/qemu_mode")" in
  fails) echo "qemu-system-i386: could not load kernel" >&2; exit 1 ;;
  ends) echo "nw guest: cannot mount the root disk" >"\$console"; sleep 1 & echo \$! >"\$pidfile" ;;
  silent) setsid bash -c 'exec -a "\$0" sleep 600' "$work/silent_guest" </dev/null >/dev/null 2>&1 & echo \$! >"\$pidfile" ;;
esac
QEMU
chmod +x "$work/bin/qemu-system-i386"
boot() {
  echo "$1" >"$work/qemu_mode"
  local start=$SECONDS output status=0
  output=$(PATH="$work/bin:$PATH" NW_GUEST_BOOT_SECONDS=3 "$command" start 2>&1) || status=$?
  echo "$status $output"
  [ $((SECONDS - start)) -le 10 ] || echo "took $((SECONDS - start)) s"
  # Named after this run's folder: another test run's guest is not this one's.
  pgrep -f "$work/silent_guest" >/dev/null && pkill -f "$work/silent_guest" && echo "left the guest running"
  ls -d "${TMPDIR:-/tmp}"/nw_wine_guest.* 2>/dev/null | grep -q . && echo "left a run folder"
}
TMPDIR=$work/tmp
mkdir -p "$TMPDIR"
export TMPDIR
expect "qemu that cannot start" "1 wine_guest: qemu did not start: qemu-system-i386: could not load kernel" "$(boot fails)"
expect "a guest that ends while it boots" \
  "1 wine_guest: the guest ended while it booted (its last word: nw guest: cannot mount the root disk)" "$(boot ends)"
expect "a guest that never answers" "1 wine_guest: the guest did not come up within 3 s" "$(boot silent)"

[ $failures -eq 0 ]
