#!/usr/bin/env bash
# What the terminal host adds, in a real terminal: tmux runs the programs on
# the sample issue and the mouse is driven with raw SGR mouse reports.
#   - a press held 20 to 500 ms on a button, on a row and with the right
#     button acts once;
#   - on 80 x 24, 80 x 20 and 60 x 24 every row and column can be reached,
#     and the bottom edge scrolls;
#   - the status line after scrolling and after an export;
#   - a picture's button shows the picture, and a key comes back;
#   - Ctrl-Z and fg give the terminal back and take it again, mouse reports
#     and a 320 x 200 picture included;
#   - colopt's question takes one key.
#   terminal_features_tmux_test.sh SAMPLES name=path...
# Exit code 77 (skipped) when tmux or python3 is not installed.
set -u
samples=$1
shift
declare -A path
for pair in "$@"; do path[${pair%%=*}]=${pair#*=}; done

for tool in tmux python3; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed, the terminal host is not tested in a terminal"
    exit 77
  fi
done

sock_name=zoxel-features
source "$(dirname "${BASH_SOURCE[0]}")/../testing/tmux_lib.sh"

zox2htm=${path[zox2htm]}
source_text=$samples/zoxel6.txt
data=$samples/zoxel6.dat

# hold BUTTON-CODE COL ROW MS: a press held MS milliseconds.
hold() {
  mouse "\033[<$1;$2;$3M"
  sleep "$(printf '0.%03d' "$4")"
  mouse "\033[<$1;$2;$3m"
  sleep 0.4
}
# Rows marked as a heading: five or more cells on grey (the pointer is one
# cell in inverted colours, on grey too).
marked_rows() {
  t capture-pane -e -p -t zt | python3 -c '
import re, sys
count = 0
for line in sys.stdin.read().split("\n"):
    grey, cells = False, 0
    for m in re.finditer(r"\x1b\[([0-9;]*)m([^\x1b]*)", line):
        for p in m.group(1).split(";"):
            if p in ("", "0") or p in ("40", "41", "42", "43", "44", "45", "46", "49"):
                grey = False
            elif p == "47":
                grey = True
        if grey:
            cells += len(m.group(2))
    count += cells >= 5
print(count)'
}
running() { ! pane | grep -q "RC="; }
viewer() { printf "'%s' " "$zox2htm" "$@" "$source_text" "$data"; }

# 1. A press acts once, however long it is held.
start 100 30 "$(viewer)"
wait_for "ZÓXEL 6" || { fail "the start article was not shown"; exit 1; }
for ms in 20 80 120 200 500; do
  read -r col row <<<"$(where "Dlouhý článek")"
  hold 0 $((col + 2)) "$row" "$ms"
  wait_for "DLOUHÝ ČLÁNEK" 3 || fail "a press of $ms ms on a button did not follow it"
  [[ $(marked_rows) == 0 ]] || fail "a press of $ms ms on a button also marked a row of the new article"
  hold 2 60 20 "$ms"
  wait_for "ZÓXEL 6" 3 || fail "a right press of $ms ms did not go back"
  running || fail "a right press of $ms ms went back past the start article"
  read -r col row <<<"$(where "Obsah čísla")"
  hold 0 "$col" "$row" "$ms"
  [[ $(marked_rows) == 1 ]] || fail "a press of $ms ms on a row marked $(marked_rows) rows, not one"
  hold 1 "$col" "$row" 30  # the middle button unmarks it again
  [[ $(marked_rows) == 0 ]] || fail "the middle button did not unmark the row"
done
t send-keys -t zt Escape
wait_for "RC=0" 3 || fail "Esc did not end the viewer"

# 2. Terminals smaller than the screen: a window that the pointer moves.
for size in 80x24 80x20 60x24; do
  w=${size%x*} h=${size#*x}
  start "$w" "$h" "$(viewer)"
  wait_for "ZÓXEL 6" || { fail "$size: the start article was not shown"; continue; }
  pane | grep -qF "Konec" && [[ $h -lt 24 ]] && fail "$size: the screen's last rows fit where they cannot"
  mouse "\033[<35;$w;${h}M"  # resting in the bottom right corner
  wait_for "Konec" 3 || fail "$size: the pointer on the last row did not bring the screen's last row"
  if ((w < 80)); then
    wait_for "ťňďó" 3 || fail "$size: the pointer on the last column did not bring the screen's last columns"
  fi
  mouse "\033[<35;1;1M"
  sleep 1.5  # a row or column every 40 ms
  wait_for "ZÓXEL 6" 3 || fail "$size: the pointer on the first row did not bring the screen's first row back"
  [[ $(pane | head -1) == *"ZÓXEL 6"* ]] || fail "$size: the window is not back at the top"
  # The long article: resting on the last row scrolls it to its end.
  read -r col row <<<"$(where "Dlouhý článek")"
  hold 0 $((col + 2)) "$row" 30
  wait_for "DLOUHÝ ČLÁNEK" 3 || fail "$size: the button did not open the long article"
  mouse "\033[<35;10;${h}M"
  wait_for "Konec článku." 8 || fail "$size: the bottom edge did not scroll the article"
  t send-keys -t zt Escape
  wait_for "RC=0" 3 || fail "$size: Esc did not end the viewer"
done

# 3. The status line below the screen, after scrolling and after an export.
mkdir -p "$work/pictures"
start 100 30 "$(viewer) '\$DLOUHY' pictures/"
wait_for "DLOUHÝ ČLÁNEK" || fail "the long article was not shown"
status() { pane | sed -n 26p; }
for _ in 1 2 3; do t send-keys -t zt Down; sleep 0.15; done
[[ $(status) == *'$DLOUHY | rows 4-28 | Space export, Esc quit, right button back'* ]] ||
  fail "the status line after scrolling is '$(status)'"
pane | head -25 | grep -qF "rows 4-28" && fail "the status line is inside the screen's rows"
mouse "\033[<0;30;1M"; sleep 0.05; mouse "\033[<0;30;1m"; sleep 0.3
t send-keys -t zt Space
wait_for "DLOUHY.htm, DLOUHY.txt, 1 picture" 5 || fail "the status line after an export is '$(status)'"
t send-keys -t zt Escape
wait_for "RC=0" 3 || fail "Esc did not end the viewer after the export"
start 100 25 "$(viewer) '\$DLOUHY' --no-status"
wait_for "DLOUHÝ ČLÁNEK" || fail "the long article was not shown at 100 x 25"
pane | grep -qF "Space export" && fail "a status line on a terminal without a spare row"
t send-keys -t zt Escape
start 100 30 "'$zox2htm' --no-status '$source_text' '$data'"
wait_for "ZÓXEL 6" || fail "--no-status: the start article was not shown"
pane | grep -qF "Space export" && fail "--no-status still shows the status line"
t send-keys -t zt Escape

# 4. A picture's button shows the picture; a key comes back to the same view.
start 100 30 "$(viewer) '\$OBRAZKY'"
wait_for "OBRÁZKY" || fail "the gallery was not shown"
before=$(pane | head -25)
read -r col row <<<"$(where "Obrázek 1")"
hold 0 "$col" "$row" 150
sleep 0.3
shot=$(pane)
[[ $(grep -o "▀" <<<"$shot" | wc -l) -gt 500 ]] || fail "the picture was not drawn"
grep -qF "OBRÁZKY" <<<"$shot" && fail "the article still shows over the picture"
t send-keys -t zt x
wait_for "OBRÁZKY" 3 || fail "a key did not come back from the picture"
[[ $(pane | head -25) == "$before" ]] || fail "the view after the picture is not the view before it"
running || fail "the key that ended the picture ended the viewer"
t send-keys -t zt Escape
wait_for "RC=0" 3 || fail "Esc did not end the viewer after the picture"

# 5. Ctrl-Z and fg.
modes() { t display-message -p -t zt '#{mouse_any_flag}'; }
start 100 30 "$(viewer)"
wait_for "ZÓXEL 6" || fail "the start article was not shown before Ctrl-Z"
[[ $(modes) == 1 ]] || fail "no mouse motion reports while the viewer runs"
t send-keys -t zt C-z
sleep 0.5
[[ $(modes) == 0 ]] || fail "mouse motion reports stayed on after Ctrl-Z"
modes_normal || fail "after Ctrl-Z the shell's terminal is not in its normal modes"
# The shell went on with the command line's echo at the stop: it speaks again after fg.
run "fg; echo RC=\$?"
wait_for "ZÓXEL 6" 5 || fail "after fg the screen was not drawn again"
sleep 0.3
[[ $(modes) == 1 ]] || fail "mouse motion reports are not back after fg"
read -r col row <<<"$(where "Dlouhý článek")"
hold 0 $((col + 2)) "$row" 30
wait_for "DLOUHÝ ČLÁNEK" 3 || fail "after fg a click does not follow a button"
t send-keys -t zt Escape
wait_for "RC=0" 3 || fail "Esc after fg did not end the viewer"

start 100 30 "'${path[pcxtext]}' '$samples/sample.pcx'"
sleep 1
halfblocks() { pane | grep -o "▀" | wc -l; }
[[ $(halfblocks) -gt 1000 ]] || fail "pcxtext's first look at the picture was not drawn"
t send-keys -t zt C-z
sleep 0.5
[[ $(halfblocks) -lt 100 ]] || fail "the picture stayed after Ctrl-Z"
run "fg; echo RC=\$?"
sleep 1
[[ $(halfblocks) -gt 1000 ]] || fail "after fg the 320 x 200 picture was not drawn again"
for _ in picture help view; do
  t send-keys -t zt Escape
  sleep 0.7
done
wait_for "RC=0" 5 || fail "pcxtext did not end after fg"

# 6. colopt's question for a long file takes one key, without Enter.
python3 -c 'import sys; open(sys.argv[1], "wb").write(b"$BEGIN\r\n" + b"|07|07text\r\n" * 8000 + b"$END\r\n")' "$work/big.txt"
start 100 30 "'${path[colopt]}' big.txt"
wait_for 'Press "Y"' 5 || fail "colopt did not ask about the long file"
t send-keys -t zt y
wait_for "Done." 5 || fail "one key without Enter did not answer colopt's question"
wait_for "RC=0" 5 || fail "colopt did not end with exit code 0"
# Ctrl-C at the question ends colopt by the signal and gives the shell its
# echo and line editing back.
python3 -c 'import sys; open(sys.argv[1], "wb").write(b"$BEGIN\r\n" + b"|07|07text\r\n" * 8000 + b"$END\r\n")' "$work/big.txt"
start 100 30 "'${path[colopt]}' big.txt"
wait_for 'Press "Y"' 5 || fail "colopt did not ask about the long file a second time"
t send-keys -t zt C-c
wait_for 'Press "Y"' 5  # the shell drops the rest of the line after a Ctrl-C
sleep 0.3
run "echo LAST=\$?"
wait_for "LAST=130" 5 || fail "Ctrl-C at colopt's question did not end it with 130"
run "stty -a | grep -q -E -- '(^| )-(echo|icanon)( |\$)' && echo BAD''MODES || echo GOOD''MODES"
wait_for "GOODMODES" 5 || fail "Ctrl-C at colopt's question left the terminal without echo or line editing"

if ((failures > 0)); then
  echo "$failures terminal check(s) failed"
  exit 1
fi
echo "terminal host features in tmux: all checks passed"
