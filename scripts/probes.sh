# What this machine can run, for the scripts and the test launcher (sourced).
#
#   i386_support   native | emulated | unavailable: REASON
#       native: the kernel itself runs i386 programs (one runs, and no
#       binfmt_misc interpreter is registered for i386 ELF files);
#       emulated: they run only through such an interpreter (qemu).
#   wine_support   runs | guest | unavailable: REASON
#       runs: Wine runs a 32-bit Windows console program here (the answer is
#       kept in $NW_PROBE_DIR/wine and made again when Wine's version changes);
#       guest: it does not, but Wine runs in the 32-bit guest that wine_guest
#       made on this machine (an emulated i386 Debian with Wine).
#
# Forced answers, to take the fallback paths on any machine:
#   NW_FORCE_I386=emulated      as if the kernel refused i386 programs and qemu ran them
#   NW_FORCE_I386=unavailable   as if nothing here could run them
#   NW_FORCE_WINE=unavailable   as if Wine could not run, here or in a guest
#   NW_FORCE_WINE=guest         Windows programs in the guest, even where Wine runs here
# NW_PROBE_DIR (default build/probes) and NW_BINFMT_DIR (default
# /proc/sys/fs/binfmt_misc) name where the probes keep their answers and where
# binfmt_misc is mounted.

nw_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
nw_root=$(cd "$nw_here/.." && pwd)
NW_PROBE_DIR=${NW_PROBE_DIR:-$nw_root/build/probes}
NW_BINFMT_DIR=${NW_BINFMT_DIR:-/proc/sys/fs/binfmt_misc}
NW_WINE_PROBE_SECONDS=${NW_WINE_PROBE_SECONDS:-30}
# Every Wine run of the project uses this prefix, made by the probe's first run.
export WINEPREFIX=${WINEPREFIX:-$nw_root/build/wineprefix}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

# The command that makes and runs the 32-bit guest: beside this file in an
# installed SDK, under tools/ in the project.
if [ -z "${NW_WINE_GUEST_COMMAND:-}" ]; then
  NW_WINE_GUEST_COMMAND=$nw_here/wine_guest/wine_guest
  [ -x "$NW_WINE_GUEST_COMMAND" ] || NW_WINE_GUEST_COMMAND=$nw_root/tools/wine_guest/wine_guest
fi

# The name of the binfmt_misc handler that setup registers for i386 ELF files.
nw_i386_handler=nodeweave-i386
# Magic and mask of an i386 executable or shared object (e_ident, e_type, e_machine 3).
nw_i386_magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
nw_i386_mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'

# Prints the interpreter of the first enabled binfmt_misc handler for i386 ELF files.
i386_interpreter() {
  local entry
  for entry in "$NW_BINFMT_DIR"/*; do
    [ -f "$entry" ] || continue
    grep -qx enabled "$entry" 2>/dev/null || continue
    # e_machine 3 at offset 18; the magic line shows the bytes in hex.
    grep -qE '^magic 7f454c4601[0-9a-f]{26}0300' "$entry" || continue
    sed -n 's/^interpreter //p' "$entry"
    return 0
  done
  return 1
}

i386_support() {
  case "${NW_FORCE_I386:-}" in
    "") ;;
    emulated) echo "emulated"; return ;;
    unavailable) echo "unavailable: forced by NW_FORCE_I386=unavailable"; return ;;
    *) echo "unavailable: NW_FORCE_I386 is '$NW_FORCE_I386', neither emulated nor unavailable"; return ;;
  esac
  local probe=$NW_PROBE_DIR/i386_probe
  if [ ! -x "$probe" ]; then
    mkdir -p "$NW_PROBE_DIR"
    # Built aside and moved in whole: a probe running beside this one never
    # starts a half-written program.
    if ! echo 'int main(void) { return 0; }' | gcc -m32 -x c - -o "$probe.$$" 2>/dev/null; then
      rm -f "$probe.$$"
      echo "unavailable: no i386 program can be built here (gcc -m32 failed)"
      return
    fi
    mv -f "$probe.$$" "$probe"
  fi
  local refused
  # Through bash, which names a refused binary as such (exec's own fallback
  # would hand it to sh as a script).
  if ! refused=$(timeout 20 bash -c '"$0"' "$probe" 2>&1); then
    local why=${refused##*: }
    [ -n "$why" ] || why="it did not run"
    local setup_failure=""
    [ -s "$NW_PROBE_DIR/i386_setup" ] && setup_failure="; $(cat "$NW_PROBE_DIR/i386_setup")"
    echo "unavailable: the kernel refuses i386 programs ($why) and no emulator runs them$setup_failure"
    return
  fi
  if i386_interpreter >/dev/null; then echo "emulated"; else echo "native"; fi
}

# Ends every process that carries the mark given (what a hung probe left behind).
nw_end_marked_processes() {
  local environ
  for environ in /proc/[0-9]*/environ; do
    if grep -qsxzF "$1" "$environ"; then
      environ=${environ#/proc/}
      kill -9 "${environ%/environ}" 2>/dev/null
    fi
  done
}

# Runs a tiny 32-bit Windows console program under Wine, within
# NW_WINE_PROBE_SECONDS, and prints the answer.
nw_probe_wine() {
  command -v wine >/dev/null 2>&1 || { echo "unavailable: Wine is not installed"; return; }
  # Wine runs its 32-bit programs as the kernel's own (qemu-user cannot run it).
  local i386
  i386=$(i386_support)
  if [ "$i386" != native ]; then
    echo "unavailable: Wine cannot run here, where the kernel runs no i386 programs itself"
    return
  fi
  local exe=$NW_PROBE_DIR/wine_probe.exe log=$NW_PROBE_DIR/wine_probe.log
  if [ ! -f "$exe" ]; then
    if ! printf '#include <stdio.h>\nint main(void) { puts("wine probe: ok"); return 0; }\n' |
         i686-w64-mingw32-gcc -x c - -o "$exe.$$" 2>/dev/null; then
      rm -f "$exe.$$"
      echo "unavailable: the Wine probe cannot be built (i686-w64-mingw32-gcc failed)"
      return
    fi
    mv -f "$exe.$$" "$exe"
  fi
  local fresh=0 status=0 mark="NW_WINE_PROBE=$NW_PROBE_DIR $BASHPID"
  [ -d "$WINEPREFIX" ] || fresh=1
  # Output to a file, so that nothing it leaves behind holds ours; every
  # process it starts carries the mark.
  env "$mark" timeout -k 2 "$NW_WINE_PROBE_SECONDS" wine "$exe" </dev/null >"$log" 2>&1 || status=$?
  if grep -q 'wine probe: ok' "$log" && [ $status -eq 0 ]; then
    echo "runs"
    return
  fi
  nw_end_marked_processes "$mark"
  # A prefix that was being made when Wine failed is not left half made.
  [ $fresh -eq 0 ] || rm -rf "$WINEPREFIX"
  if [ $status -eq 124 ] || [ $status -eq 137 ]; then
    echo "unavailable: Wine ran no 32-bit Windows program within $NW_WINE_PROBE_SECONDS seconds (delete $NW_PROBE_DIR/wine to probe again)"
  elif grep -q 'Exec format error' "$log"; then
    echo "unavailable: Wine cannot start ($(grep -m1 'Exec format error' "$log" | sed 's/^.*: \([^:]*\): Exec format error/\1: Exec format error/'))"
  else
    echo "unavailable: Wine failed with exit code $status ($(tail -n 1 "$log" | tr -d '\r'))"
  fi
}

# Whether Wine runs here, asked once per Wine version (see nw_probe_wine).
host_wine_support() {
  mkdir -p "$NW_PROBE_DIR"
  local key answer cache=$NW_PROBE_DIR/wine
  key="$(wine --version 2>/dev/null || echo none); i386 $(i386_support | cut -d: -f1)"
  if [ -f "$cache" ] && [ "$(head -n 1 "$cache")" = "$key" ]; then
    sed -n 2p "$cache"
    return
  fi
  answer=$(nw_probe_wine)
  printf '%s\n%s\n' "$key" "$answer" >"$cache.$$" && mv -f "$cache.$$" "$cache"
  echo "$answer"
}

# Whether the 32-bit guest is made: guest, or unavailable with what to do.
guest_wine_support() {
  local made
  if made=$("$NW_WINE_GUEST_COMMAND" status 2>&1); then
    echo guest
  else
    echo "unavailable: no 32-bit guest that runs Wine is made here (${made#not made: })"
  fi
}

wine_support() {
  case "${NW_FORCE_WINE:-}" in
    "") ;;
    unavailable) echo "unavailable: forced by NW_FORCE_WINE=unavailable"; return ;;
    guest) guest_wine_support; return ;;
    *) echo "unavailable: NW_FORCE_WINE is '$NW_FORCE_WINE', neither unavailable nor guest"; return ;;
  esac
  local host guest
  host=$(host_wine_support)
  if [ "$host" = runs ]; then
    echo runs
    return
  fi
  guest=$(guest_wine_support)
  if [ "$guest" = guest ]; then echo guest; else echo "$host; ${guest#unavailable: }"; fi
}

# Runs a 32-bit Windows program as wine_support says: under Wine here, or in
# the guest (the one NW_WINE_GUEST names, else one booted for it alone).
# Prints why and exits 77 where neither can run it.
nw_run_windows_program() {
  local support
  support=$(wine_support)
  case "$support" in
    runs) exec wine "$@" ;;
    guest) exec "$NW_WINE_GUEST_COMMAND" run "$@" ;;
  esac
  echo "skipped: ${support#unavailable: }"
  exit 77
}
