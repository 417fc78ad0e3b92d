#!/usr/bin/env bash
# Reading in a real terminal: tmux runs zox2htm on the sample issue.
#   - the reader's mode pages with Space and finds words typed without their
#     diacritics, and writes no file;
#   - the status line names the article on show after going back;
#   - End at 80 x 24 shows the screen's row 25;
#   - the screen left on exit from a 60 x 20 terminal is not wrapped;
#   - a picture is shown in the middle, with a line saying how to come back;
#   - on a 60 x 20 terminal a hit past the right edge is brought into view.
#   reader_tmux_test.sh ZOX2HTM SAMPLES
# Exit code 77 (skipped) when tmux or python3 is not installed.
set -u
zox2htm=$1 samples=$2

for tool in tmux python3; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed, reading is not tested in a terminal"
    exit 77
  fi
done

sock_name=zoxel-reader
source "$(dirname "${BASH_SOURCE[0]}")/../testing/tmux_lib.sh"

source_text=$samples/zoxel6.txt
data=$samples/zoxel6.dat
click() {  # click COL ROW: the left button, pressed and released
  mouse "\033[<0;$1;$2M"
  sleep 0.05
  mouse "\033[<0;$1;$2m"
  sleep 0.3
}
zox() { printf "'%s' " "$zox2htm" "$@"; }
# The cells of the pane that show TEXT are in reverse (a marked hit).
marked() {
  t capture-pane -e -p -t zt | python3 -c '
import re, sys
want = sys.argv[1]
for line in sys.stdin.read().split("\n"):
    plain = re.sub(r"\x1b\[[0-9;]*m", "", line)
    if want not in plain:
        continue
    # The colours in force where the text begins.
    at = plain.index(want)
    pos, fg, bg = 0, None, None
    for m in re.finditer(r"\x1b\[([0-9;]*)m|([^\x1b])", line):
        if m.group(1) is not None:
            for p in m.group(1).split(";"):
                if p in ("", "0"): fg, bg = None, None
                elif p.startswith("3") and len(p) == 2: fg = p
                elif p.startswith("4") and len(p) == 2: bg = p
                elif p == "7": fg, bg = "rev", "rev"
        else:
            if pos == at:
                sys.exit(0 if bg not in (None, "40", "49") else 1)
            pos += 1
sys.exit(1)' "$1"
}

# Searches for TYPED with /; the hit SHOWN must be on the pane, marked.
find_shown() {  # find_shown TYPED SHOWN
  t send-keys -t zt /
  sleep 0.2
  t send-keys -t zt -l "$1"
  t send-keys -t zt Enter
  wait_for "$2" 3 || fail "the search for '$1' did not bring '$2' into view"
  marked "$2" || fail "the hit '$2' is not shown marked"
}

# 1. The reader's mode at 80 x 24: Space pages, / finds a word typed
#    without its diacritics, and nothing is written.
start 80 24 "$(zox --read "$source_text" "$data")"
wait_for "ZÓXEL 6" || { fail "the reader's mode did not show the start article"; exit 1; }
read -r col row <<<"$(where "Dlouhý článek")"
click $((col + 2)) "$row"
wait_for "DLOUHÝ ČLÁNEK" 3 || fail "a click in the reader's mode did not follow the button"
t send-keys -t zt Space
wait_for "9. Články" 3 || fail "Space did not page down"
pane | grep -qF "DLOUHÝ ČLÁNEK" && fail "Space did not leave the first page"
t send-keys -t zt Home
wait_for "DLOUHÝ ČLÁNEK" 3 || fail "Home did not go back to the top"
find_shown "cesta zpet" "Cesta zpět"
t send-keys -t zt q
wait_for "RC=0" 3 || fail "q did not end the reader's mode"
written=$(cd "$work" && ls | grep -v -x tmux.conf)
[ -z "$written" ] || fail "the reader's mode wrote files: $written"

# 2. The status line after going back names the article on show.
start 100 30 "$(zox "$source_text" "$data")"
wait_for "ZÓXEL 6" || fail "the viewer did not start at 100 x 30"
read -r col row <<<"$(where "Dlouhý článek")"
click $((col + 2)) "$row"
wait_for "DLOUHÝ ČLÁNEK" 3 || fail "the button did not open the long article"
status() { pane | sed -n 26p; }
[[ $(status) == ' $DLOUHY Dlouhý článek | rows 1-25'* ]] || fail "the status line in the article is '$(status)'"
mouse "\033[<2;60;20M"
sleep 0.05
mouse "\033[<2;60;20m"
wait_for "ZÓXEL 6" 3 || fail "the right button did not go back"
sleep 0.2
[[ $(status) == ' $BEGIN | rows 1-25'* ]] || fail "the status line after going back is '$(status)'"
t send-keys -t zt Escape
wait_for "RC=0" 3 || fail "Esc did not end the viewer"

# 3. End at 80 x 24 shows the screen's row 25, which holds the article's end.
start 80 24 "$(zox "$source_text" "$data" '$DLOUHY')"
wait_for "DLOUHÝ ČLÁNEK" || fail "the long article was not shown at 80 x 24"
t send-keys -t zt End
wait_for "Konec článku." 3 || fail "End at 80 x 24 did not show the screen's row 25"
t send-keys -t zt Escape
wait_for "RC=0" 3 || fail "Esc did not end the viewer at 80 x 24"

# 4. The screen left behind on a 60 x 20 terminal is cut, not wrapped.
start 60 20 "$(zox "$source_text" "$data")"
wait_for "ZÓXEL 6" || fail "the viewer did not start at 60 x 20"
wait_for "move the mouse to an edge" 3 || fail "no plain-words notice on the 60 x 20 terminal"
t send-keys -t zt Escape
wait_for "RC=0" 3 || fail "Esc did not end the viewer at 60 x 20"
left=$(t capture-pane -p -S -100 -t zt)
grep -qF "ťňďó" <<<"$left" && fail "the last screen's columns past 60 wrapped onto the terminal"
grep -qF "ZÓXEL 6" <<<"$left" || fail "the last screen was not left on the terminal"

# 5. A picture in the middle of a wide terminal, with a line under it.
start 120 40 "$(zox "$source_text" "$data" '$OBRAZKY')"
wait_for "OBRÁZKY" || fail "the gallery was not shown"
read -r col row <<<"$(where "Obrázek 1")"
click "$col" "$row"
sleep 0.3
shot=$(pane)
[[ $(grep -o "▀" <<<"$shot" | wc -l) -gt 500 ]] || fail "the picture was not drawn"
grep -q "^▀" <<<"$shot" && fail "the picture is drawn at the terminal's left edge"
[[ $(tail -1 <<<"$shot") == *"any key or mouse button returns"* ]] || fail "no line under the picture says how to come back"
t send-keys -t zt x
wait_for "OBRÁZKY" 3 || fail "a key did not come back from the picture"
t send-keys -t zt Escape
wait_for "RC=0" 3 || fail "Esc did not end the viewer after the picture"

# 6. At 60 x 20 the window moves so that the whole of a hit shows: one at
#    columns 62-71, past the terminal's right edge, and one cut at its edge.
start 60 20 "$(zox --read "$source_text" "$data")"
wait_for "ZÓXEL 6" || fail "the reader's mode did not start at 60 x 20"
find_shown "home a end" "Home a End"
find_shown "osm pozadi" "osm pozadí"
t send-keys -t zt q
wait_for "RC=0" 3 || fail "q did not end the reader's mode at 60 x 20"

if ((failures > 0)); then
  echo "$failures reading check(s) failed"
  exit 1
fi
echo "reading in tmux: all checks passed"
