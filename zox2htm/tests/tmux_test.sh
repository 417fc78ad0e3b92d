#!/usr/bin/env bash
# zox2htm in a real terminal: tmux runs the viewer on the sample issue, the
# mouse is driven with raw SGR mouse reports, and capture-pane and the
# exported files show what happened.
#   tmux_test.sh ZOX2HTM SOURCE DATA
# Exit code 77 (skipped) when tmux or python3 is not installed.
set -u

bin=$1
source=$2
data=$3

for tool in tmux python3; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed, the viewer is not tested in a terminal"
    exit 77
  fi
done

sock_name=zox2htm-test
source "$(dirname "${BASH_SOURCE[0]}")/../../testing/tmux_lib.sh"
first_line() { pane | head -1; }
click() {  # click BUTTON-CODE COL ROW
  mouse "\033[<$1;$2;$3M"
  sleep 0.03
  mouse "\033[<$1;$2;$3m"
  sleep 0.4
}
key() { t send-keys -t zt "$1"; sleep 0.15; }

t new-session -d -s zt -x 100 -y 30 -e LANG=C.UTF-8 -e PS1='$ ' "bash --norc --noprofile" || {
  echo "FAIL: tmux could not start a session"
  exit 1
}
sleep 0.3
t send-keys -t zt -l -- "cd '$work' && clear && '$bin' '$source' '$data'; echo RC=\$?"
t send-keys -t zt Enter

title="DLOUHÝ ČLÁNEK"
if ! wait_for "ZÓXEL 6"; then
  fail "the start article was not shown"
  exit 1
fi

# Follow a button by a click on its caption.
read -r col row <<<"$(where "Dlouhý článek")"
click 0 $((col + 2)) "$row"
wait_for "$title" 3 || fail "the click on a button did not open its article"
grep -qF "$title" <<<"$(first_line)" || fail "the followed article does not start at its top"

# Scroll: Down three times, Page Down, the pointer resting on the bottom row, Home.
for _ in 1 2 3; do key Down; done
grep -qF "Zpět" <<<"$(first_line)" || fail "three rows down do not show the article's fourth row on top"
key PageDown
pane | grep -qF "$title" && fail "Page Down still shows the title"
mouse "\033[<35;40;25M"  # motion, no button held
wait_for "Konec článku." 5 || fail "the pointer on the bottom row did not scroll to the end"
mouse "\033[<35;40;12M"
key Home
grep -qF "$title" <<<"$(first_line)" || fail "Home did not go back to the top"

# Go back with the right button: the start article comes back.
click 2 60 20
wait_for "ZÓXEL 6" 3 || fail "the right button did not go back"

# Follow again and drag over the two title rows with the left button.
read -r col row <<<"$(where "Dlouhý článek")"
click 0 $((col + 2)) "$row"
wait_for "$title" 3 || fail "the second click did not open the article"
mouse "\033[<0;60;1M"
sleep 0.05
mouse "\033[<32;61;2M"  # motion with the left button held
sleep 0.05
mouse "\033[<0;61;2m"
sleep 0.4
marked=$(t capture-pane -e -p -t zt | head -3)
[[ $(sed -n 1p <<<"$marked") == *"[47m"* && $(sed -n 2p <<<"$marked") == *"[47m"* ]] ||
  fail "the dragged rows are not shown marked (grey background)"
[[ $(sed -n 3p <<<"$marked") == *"[47m"* ]] && fail "the row below the drag is marked too"

# Space exports and comes back to the same view.
key Space
for _ in $(seq 50); do [[ -f "$work/DLOUHY.htm" ]] && break; sleep 0.1; done
sleep 0.3
grep -qF "$title" <<<"$(first_line)" || fail "the view did not come back after the export"
if [[ -f "$work/DLOUHY.txt" ]]; then
  lines=$(python3 -c 'import sys; print(open(sys.argv[1], "rb").read().count(b"\r\n"))' "$work/DLOUHY.txt")
  [[ $lines == 70 ]] || fail "the text dump has $lines lines, not 70"
  python3 -c 'import sys; d = open(sys.argv[1], "rb").read().split(b"\r\n"); sys.exit(0 if b"aneb jak se \x87te" in d[1] and len(d[1]) == 80 else 1)' "$work/DLOUHY.txt" ||
    fail "the text dump's second line is not the article's second row"
else
  fail "no text dump DLOUHY.txt"
fi
size=$(python3 -c 'import sys; d = open(sys.argv[1], "rb").read(10); print(int.from_bytes(d[6:8], "little"), int.from_bytes(d[8:10], "little"))' "$work/DLOUHY1.gif" 2>/dev/null)
[[ $size == "640 32" ]] || fail "the heading picture of the two marked rows is '$size', not 640 x 32"

# Esc ends with exit code 0 and leaves the last view in the terminal.
key Escape
wait_for "RC=0" 3 || fail "Esc did not end the viewer with exit code 0"
pane | grep -qF "$title" || fail "the last view did not stay in the terminal"

modes_normal || fail "the terminal was not given back in its normal modes"

if ((failures > 0)); then
  echo "$failures terminal check(s) failed"
  exit 1
fi
echo "zox2htm in tmux: all checks passed"
