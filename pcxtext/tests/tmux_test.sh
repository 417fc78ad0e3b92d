#!/usr/bin/env bash
# pcxtext in a real terminal: tmux runs the program on the sample picture in
# a detached session; capture-pane reads what a user sees. Each view is
# compared with the same keys run through the scripted host (--script), and
# the save with the batch conversion of the same view.
#   tmux_test.sh PCXTEXT SAMPLE.pcx
# Exit code 77 (skipped) when tmux is not installed.
set -u

# Absolute paths: the test runs in a folder of its own.
bin=$(realpath "$1")
sample=$(realpath "$2")

if ! command -v tmux >/dev/null 2>&1; then
  echo "SKIP: tmux is not installed, pcxtext is not tested in a terminal"
  exit 77
fi

sock_name=zoxel-pcxtext
source "$(dirname "${BASH_SOURCE[0]}")/../../testing/tmux_lib.sh"
# The screen the scripted host shows after these script lines.
scripted() {
  printf '%s\n' "$@" >"$work/keys.txt"
  (cd "$work/scripted" && "$bin" --script "$work/keys.txt" "$sample")
}
# view_is NAME SCRIPT-LINES...: the pane's top rows equal the scripted screen.
view_is() {
  local name=$1 rows i
  shift
  scripted "$@" >"$work/want.txt"
  rows=$(wc -l <"$work/want.txt")
  for ((i = 0; i < 100; i++)); do
    pane | head -n "$rows" | sed 's/ *$//' >"$work/got.txt"
    cmp -s "$work/got.txt" "$work/want.txt" && return 0
    sleep 0.1
  done
  fail "the $name view differs from the scripted run"
  diff "$work/got.txt" "$work/want.txt" | head -10
}

mkdir -p "$work/scripted"
t new-session -d -s zt -x 100 -y 56 -e LANG=C.UTF-8 -e PS1='$ ' "bash --norc --noprofile" || {
  echo "FAIL: tmux could not start a session"
  exit 1
}
sleep 0.3
run "cd '$work'"
run "clear"
sleep 0.2

run "'$bin' '$sample'; echo RC=\$?"
# The picture in its own colours (half blocks), until a key.
wait_for "▀" || fail "the picture in mode 13h was not shown"
t send-keys -t zt x
# The help screen behind the progress row.
if wait_for "Press any key to start!"; then
  for want in "Please wait while calculating the new palette!" "■■■■■■■■■■■■■■■■" \
              "PCX to text-mode art 1.0  ·∙·" "While viewing the ANSi, use the following hotkeys:" \
              "Cursor: Move around           ESC  : Quit" \
              "+/-   : Zoom in/out           SPACE: Toggle 25/50 rows mode" "S     : Save as binary file"; do
    pane | grep -qF -- "$want" || fail "the help screen lacks '$want'"
  done
else
  fail "no help screen"
fi
view_is "help" "key x"

t send-keys -t zt x
view_is "start" "key x" "key x"
# A pan: right twice, down once.
t send-keys -t zt Right Right Down
view_is "panned" "key x" "key x" "key right right down"
# A zoom out: every second pixel.
t send-keys -t zt -l -- "-"
view_is "zoomed" "key x" "key x" "key right right down -"
# A save: the prompt on row 0, then the file, the same bytes as the batch conversion.
t send-keys -t zt -l -- "sTmuxArt"
wait_for "SAVE AS: TmuxArt .BIN" 5 || fail "no save prompt with the typed name"
t send-keys -t zt Enter
for i in $(seq 50); do [ -s "$work/TmuxArt.BIN" ] && break; sleep 0.1; done
sleep 0.2
view_is "saved" "key x" "key x" "key right right down -"
(cd "$work/scripted" && "$bin" --save Batch --zoom 2 --at 4,2 "$sample") || fail "the batch conversion failed"
if [ -f "$work/TmuxArt.BIN" ]; then
  [ "$(stat -c %s "$work/TmuxArt.BIN")" = 8000 ] || fail "the saved screen image is not 8000 bytes"
  cmp -s "$work/TmuxArt.BIN" "$work/scripted/Batch.BIN" || fail "the saved view differs from the batch conversion"
else
  fail "no TmuxArt.BIN was saved"
fi
# 25 rows, then Esc ends the program with the terminal given back.
t send-keys -t zt Space
view_is "25-row" "key x" "key x" "key right right down -" "key space"
t send-keys -t zt Escape
wait_for "RC=0" || fail "Esc did not end the program with exit code 0"

modes_normal || fail "the terminal is not in its normal modes after the program"

if ((failures > 0)); then
  echo "$failures terminal check(s) failed"
  exit 1
fi
echo "pcxtext in tmux: all checks passed"
