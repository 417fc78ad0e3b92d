# Shared by the end-to-end tests that run a program in a real terminal:
# a private tmux server with a terminal type it knows, a scratch folder, and
# the helpers to read the pane. Source it after setting `sock_name`:
#   sock_name=zoxel-scrview; source "$root/testing/tmux_lib.sh"
# Gives: t (tmux on the private server), work (scratch folder, removed at
# exit), failures and fail MESSAGE, pane, wait_for TEXT [SECONDS], run LINE,
# start WIDTH HEIGHT COMMAND, modes_normal, where TEXT (needs python3) and
# mouse SEQUENCE.

export LANG=C.UTF-8 LC_ALL=C.UTF-8
sock="${sock_name:-zoxel-test}-$$"
work=$(mktemp -d)
conf="$work/tmux.conf"
term=tmux-256color
infocmp "$term" >/dev/null 2>&1 || term=screen-256color
infocmp "$term" >/dev/null 2>&1 || term=screen
printf 'set -g default-terminal "%s"\nset -g status off\nset -g escape-time 0\n' "$term" >"$conf"

t() { tmux -u -L "$sock" -f "$conf" "$@"; }
cleanup() {
  t kill-server >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
pane() { t capture-pane -p -t zt; }
fail() {
  echo "FAIL: $*"
  echo "---- pane ----"
  pane
  echo "--------------"
  failures=$((failures + 1))
}
# wait_for TEXT [SECONDS]: until the pane shows TEXT.
wait_for() {
  local i limit=$(( ${2:-10} * 10 ))
  for ((i = 0; i < limit; i++)); do
    pane | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  return 1
}
# run LINE: types a command line into the pane's shell.
run() { t send-keys -t zt -l -- "$1"; t send-keys -t zt Enter; }
# start WIDTH HEIGHT COMMAND...: a fresh session "zt" of that size, its shell
# in the scratch folder running the command and then printing RC=<exit code>.
start() {
  t kill-session -t zt >/dev/null 2>&1
  t new-session -d -s zt -x "$1" -y "$2" -e LANG=C.UTF-8 -e PS1='$ ' "bash --norc --noprofile" || {
    echo "FAIL: tmux could not start a session"
    exit 1
  }
  shift 2
  sleep 0.3
  run "cd '$work' && clear && $*; echo RC=\$?"
}
# modes_normal: asks the pane's shell for its terminal modes; true when echo
# and line editing are on. The marker is typed quoted, so only stty's answer
# shows it, never the typed line (which may wrap anywhere on the pane).
modes_normal() {
  run "stty -a | tr ' ;' '\n\n' | grep -x -e icanon -e echo -e -icanon -e -echo | tr '\n' ' '; echo STTY-''DONE"
  wait_for "STTY-DONE" 5 && pane | grep -qE '^icanon echo STTY-DONE'
}
# The 1-based column and row of TEXT on the pane, as "col row".
where() {
  pane | python3 -c '
import sys
want = sys.argv[1]
for row, line in enumerate(sys.stdin.read().split("\n"), 1):
    col = line.find(want)
    if col >= 0:
        print(col + 1, row)
        break
' "$1"
}
# mouse SEQUENCE: a raw SGR mouse report (button;column;row, M press or
# motion, m release), as the terminal sends it.
mouse() { t send-keys -t zt -H $(printf '%b' "$1" | od -An -tx1); }
