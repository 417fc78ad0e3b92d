#!/usr/bin/env bash
# The terminal host in a real terminal: tmux runs scrview on the sample in a
# detached session, and capture-pane reads what a user would see.
#   tmux_test.sh SCRVIEW SAMPLE
# Exit code 77 (skipped) when tmux is not installed.
set -u

bin=$1
sample=$2

if ! command -v tmux >/dev/null 2>&1; then
  echo "SKIP: tmux is not installed, the terminal host is not tested in a terminal"
  exit 77
fi

sock_name=zoxel-test
source "$(dirname "${BASH_SOURCE[0]}")/../../testing/tmux_lib.sh"
clear_pane() { run "clear"; t clear-history -t zt; sleep 0.3; }
terminal_sane() {
  clear_pane
  modes_normal || fail "terminal not in its normal modes $1"
}

t new-session -d -s zt -x 100 -y 30 -e LANG=C.UTF-8 -e PS1='$ ' "bash --norc --noprofile" || {
  echo "FAIL: tmux could not start a session"
  exit 1
}
sleep 0.3
run "cd '$work'"

# 1. The image with its characters; a key ends the program; the image stays.
clear_pane
run "'$bin' '$sample'; echo RC=\$?"
if wait_for "disketový časopis"; then
  screen=$(pane)
  for want in "Zoxel: disketový časopis" "╔══" "║ ░▒░▒" "██████████" "Press any key" "╚══"; do
    grep -qF -- "$want" <<<"$screen" || fail "the pane lacks '$want'"
  done
  # The program's screen hides the shell's command line while it runs.
  grep -qF "RC=" <<<"$screen" && fail "the program ended before a key"
  t send-keys -t zt x
  wait_for "RC=0" || fail "no exit code 0 after the key"
  after=$(pane)
  grep -qF "Zoxel: disketový časopis" <<<"$after" || fail "the image did not stay in the pane after the key"
  grep -qF "╚══" <<<"$after" || fail "the image's last row did not stay"
else
  fail "scrview did not show the sample"
fi
terminal_sane "after a key"

# 2. Ctrl-C ends the program and gives the terminal back.
clear_pane
run "'$bin' '$sample'"
if wait_for "disketový časopis"; then
  t send-keys -t zt C-c
  sleep 0.3
  run "echo RC=\$?"  # the shell drops the rest of a command line that Ctrl-C ended
  wait_for "RC=130" || fail "Ctrl-C did not end the program with the interrupt's code"
  pane | grep -qF "Zoxel: disketový časopis" || fail "the image did not stay after Ctrl-C"
else
  fail "scrview did not show the sample (before Ctrl-C)"
fi
terminal_sane "after Ctrl-C"

# 2b. A crash signal (the program's own fault): the terminal is given back too.
if command -v pgrep >/dev/null 2>&1; then
  clear_pane
  run "'$bin' '$sample'"
  if wait_for "disketový časopis"; then
    shell=$(t display-message -p -t zt '#{pane_pid}')
    pid=$(pgrep -n -P "$shell")
    kill -SEGV "$pid"
    sleep 0.3
    run "echo RC=\$?"
    wait_for "RC=139" || fail "the crash signal did not end the program as a crash"
    pane | grep -qF "Zoxel: disketový časopis" || fail "the image did not stay after the crash signal"
  else
    fail "scrview did not show the sample (before the crash signal)"
  fi
  terminal_sane "after a crash signal"
fi

# 3. A terminal smaller than the screen shows what fits and says so.
clear_pane
t resize-window -t zt -x 60 -y 20
sleep 0.3
run "'$bin' '$sample'; echo RC=\$?"
if wait_for "to an edge"; then
  pane | grep -qF "Zoxel: disketový" || fail "the small terminal does not show the part that fits"
  t send-keys -t zt q
  wait_for "RC=0" || fail "no exit code 0 in the small terminal"
else
  fail "no note of the small terminal"
fi
t resize-window -t zt -x 100 -y 30
terminal_sane "after the small terminal"

# 4. A resize while the program runs redraws the screen.
clear_pane
t resize-window -t zt -x 60 -y 20
sleep 0.3
run "'$bin' '$sample'; echo RC=\$?"
wait_for "to an edge" || fail "no note of the small terminal before the resize"
t resize-window -t zt -x 100 -y 30
sleep 0.5
if wait_for "╚══" 5; then
  pane | grep -qF "to an edge" && fail "the note stayed after the terminal grew"
else
  fail "the whole screen was not drawn after the resize"
fi
t send-keys -t zt Escape
wait_for "RC=0" || fail "no exit code 0 after the resize"

# 6. A 50-row image (8000 bytes) is shown in the 50-row mode: all its rows.
row() {  # one row of 80 cells, light grey on black, the text from the left
  local text=$1 c out=""
  for ((c = 0; c < 80; c++)); do out+="${text:c:1}"; [ -z "${text:c:1}" ] && out+=" "; out+='\x07'; done
  printf "$out"
}
{
  row "TOP-ROW"
  for ((r = 1; r < 49; r++)); do row ""; done
  row "ROW-FIFTY"
} >"$work/fifty.bin"
[ "$(wc -c <"$work/fifty.bin")" -eq 8000 ] || fail "the 50-row test image is not 8000 bytes"
clear_pane
t resize-window -t zt -x 100 -y 54
sleep 0.3
run "'$bin' fifty.bin; echo RC=\$?"
if wait_for "ROW-FIFTY"; then
  pane | grep -qF "TOP-ROW" || fail "the 50-row image lacks its top row"
  t send-keys -t zt x
  wait_for "RC=0" || fail "no exit code 0 after the 50-row image"
else
  fail "the 50-row image's last row was not shown"
fi
t resize-window -t zt -x 100 -y 30
sleep 0.3

# 5. No terminal: a clear message, not a garbled screen.
clear_pane
run "'$bin' '$sample' </dev/null | cat; echo RC=\${PIPESTATUS[0]}"
wait_for "RC=1" || fail "without a terminal the program did not end with exit code 1"
pane | grep -qF "not one" || fail "no message when there is no terminal"

if ((failures > 0)); then
  echo "$failures terminal check(s) failed"
  exit 1
fi
echo "terminal host in tmux: all checks passed"
