#!/usr/bin/env bash
# Every key is handled at once, the mouse still: each program takes the
# start-up's connection error box off the screen when Return answers it,
# then in rounds
#   - closes its File menu on Escape;
#   - shows the Receive question when File's fifth entry is chosen with
#     Down and Return, brings the connection error on Return (OK), and
#     takes its box off the screen when Return answers it (the picture of a
#     closing box is what waited for the next event on X11);
#   - shows the Quit question on Control+Q (the Windows program) or on the
#     window manager's close request (the macOS program, which has no Control+Q),
#     and takes it off the screen on Escape.
# The mouse stays on the menu bar's File from the first round on. Each
# effect must be on the screen within BOUND_MS of its key, judged by a look
# that began after then (a slow look does not make a program late); the
# screen is watched by tests/gui/screen_share.py.
source "$(dirname "$0")/lib.sh"
WIN_PROGRAM="$1" MAC_PROGRAM=$(realpath "${2:-}")
[ -x "$MAC_PROGRAM" ] || fail "no macOS program given"
BOUND_MS=500
WIN_ROUNDS=40 MAC_ROUNDS=10
MENU_WHITE=FFFFFF BOX_GREY=EDEDED

start_display
coproc LOOK { exec python3 "$SRC/tests/gui/screen_share.py" 9>&-; }

# look_ask RECT COLOUR LOW HIGH SECONDS: asks the watcher; sets REPLY_ to
# its first answer.
look_ask() { echo "$*" >&"${LOOK[1]}"; read -r REPLY_ <&"${LOOK[0]}" || fail "the screen watcher ended"; }

# shows_within SECONDS WHAT RECT COLOUR LOW HIGH: waits, untimed, until the
# colour's share of the rectangle lies within LOW..HIGH percent.
shows_within() {
  local secs="$1" what="$2"; shift 2
  look_ask "$@" "$secs"
  [ "$REPLY_" = already ] && return 0
  read -r REPLY_ <&"${LOOK[0]}"
  [ "${REPLY_%% *}" = seen ] || fail "$what (not within ${secs}s: ${REPLY_#timeout }% of #$3)"
}

# The clock in microseconds, as the watcher gives it.
micros() { echo "${EPOCHREALTIME/[.,]/}"; }

# judge WHAT T0 ABSENT: an effect of a key pressed at T0 that a look begun
# at ABSENT did not see yet (empty: none did) is late when that look began
# more than BOUND_MS after the key. Late effects are counted.
EFFECTS=0 LATE=0
judge() {
  local ms=$(( ${3:-$2} / 1000 - $2 / 1000 ))
  EFFECTS=$((EFFECTS + 1))
  if [ "$ms" -gt "$BOUND_MS" ]; then
    LATE=$((LATE + 1))
    echo "late: $1, not yet on the screen $ms ms after the key (round $ROUND)"
  fi
}

# picture_effect WHAT X Y W H COLOUR LOW HIGH COMMAND...: runs the command
# (a key) once the rectangle does not show it yet; the colour's share there
# must then come within LOW..HIGH percent. One that does not within 5 s
# fails the test at once.
picture_effect() {
  local what="$1" t0 absent; shift
  look_ask "$1 $2 $3 $4 $5 $6 $7 5"
  [ "$REPLY_" = ready ] || fail "$what: already on the screen before the key"
  shift 7
  t0=$(micros)
  "$@"
  read -r REPLY_ <&"${LOOK[0]}"
  [ "${REPLY_%% *}" = seen ] || fail "$what: not on the screen 5 s after the key (round $ROUND)"
  read -r _ absent _ <<<"$REPLY_"
  judge "$what" "$t0" "$absent"
}

# window_effect WHAT NAME COMMAND...: runs the command (a key); a window of
# that name must then show (within 5 s, or the test fails at once).
window_effect() {
  local what="$1" name="$2" t0 began absent=""; shift 2
  [ "$(window_count "$name")" -eq 0 ] || fail "$what: already on the screen before the key"
  t0=$(micros)
  "$@"
  while began=$(micros); [ "$(window_count "$name")" -eq 0 ]; do
    absent=$began
    [ $((began - t0)) -lt 5000000 ] || fail "$what: not on the screen 5 s after the key (round $ROUND)"
  done
  judge "$what" "$t0" "$absent"
}

# focused_box NAME: waits until the box has the keyboard focus and is
# drawn, as a user sees it before answering; sets BOX and its rectangle
# BOX_RECT. (Not in a command substitution: the watcher is this shell's.)
focused_box() {
  BOX=$(wait_window "$1")
  wait_until 10 "the box '$1' did not get the focus" has_focus "$BOX"
  BOX_RECT=$(rect_of "$BOX")
  shows_within 10 "the box '$1' is not drawn" $BOX_RECT $BOX_GREY 50 100
}

# rect_of WINDOW_ID: its "X Y W H" on the screen.
rect_of() {
  xdotool getwindowgeometry --shell "$1" | awk -F= '{ v[$1] = $2 } END { print v["X"], v["Y"], v["WIDTH"], v["HEIGHT"] }'
}

# open_file_menu: a click where the mouse is (File in the menu bar), again
# while no menu opens (a loaded machine may drop it); sets MENU, the menu's
# rectangle, once it is drawn.
open_file_menu() {
  local popup
  for _ in 1 2 3; do
    xdotool click 1
    popup=$(popup_within "$PID" 5) && break
    retried "a click on File opened no menu"
  done
  [ -n "$popup" ] || fail "three clicks on File opened no menu"
  MENU=$(rect_of "$popup")
  shows_within 10 "the File menu is not drawn" $MENU $MENU_WHITE 50 100
}

# answer_connection_error WHAT: Return on the connection error's box, which
# must then go from the screen.
answer_connection_error() {
  focused_box "MIDI Connection Error:"
  picture_effect "$1" $BOX_RECT $BOX_GREY 0 5 xdotool key Return
}

# start_up COMMAND...: starts the program with the command (start_program
# or start_mac_program) and passes its start-up boxes; sets PID and WIN.
start_up() {
  "$@"
  PID=$PROGRAM_PID
  answer_version_box
  WIN=$(wait_window "$APP_TITLE")
  ROUND=start-up
  answer_connection_error "Return answered the start-up's connection error"
}

# rounds PROGRAM_KIND N: N rounds with the program on the screen (its
# window WIN, process PID).
rounds() {
  local kind="$1"
  window_geometry "$WIN"
  if [ "$kind" = mac ]; then
    xdotool mousemove $((WIN_X + 2)) $((WIN_Y + 25))
  else
    xdotool mousemove $((WIN_X + 25)) $((WIN_Y + 36))
  fi
  for ROUND in $(seq 1 "$2"); do
    open_file_menu
    # (A share of white stays: the table's header row.)
    picture_effect "Escape closed the File menu" $MENU $MENU_WHITE 0 25 xdotool key Escape
    open_file_menu
    window_effect "Down and Return chose Receive" "Receive:" xdotool key Down Down Down Down Down Return
    focused_box "Receive:"
    window_effect "Return on the Receive question brought the connection error" "MIDI Connection Error:" xdotool key Return
    answer_connection_error "Return answered the connection error"
    if [ "$kind" = mac ]; then
      window_effect "the close request asked to quit" "Quit:" wmctrl -i -c "$WIN"
    else
      # (Keys go where the window manager has put the focus back by then.)
      wait_until 10 "the main window did not get the focus back" has_focus "$WIN"
      window_effect "Control+Q asked to quit" "Quit:" xdotool key ctrl+q
    fi
    focused_box "Quit:"
    picture_effect "Escape closed the Quit box" $BOX_RECT $BOX_GREY 0 5 xdotool key Escape
    wait_id_gone "$BOX"
  done
  echo "$kind program: $2 rounds"
}

start_up start_program "$WIN_PROGRAM"
rounds win "$WIN_ROUNDS"
quit_with_control_q "$WIN" "$PID"

start_up start_mac_program "$MAC_PROGRAM"
rounds mac "$MAC_ROUNDS"
answer_box_id "$(ask_quit "$WIN" close)" Return
wait_exit "$PID" 15

[ "$LATE" -eq 0 ] || fail "$LATE of $EFFECTS effects came later than ${BOUND_MS} ms"
echo "keys test passed: $EFFECTS effects, each within ${BOUND_MS} ms"
