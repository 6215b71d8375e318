#!/usr/bin/env bash
# cli_check.sh VERSION quorvel|pellick PROGRAM [XRUN]
# The command-line answers that need neither a display nor a session bus: help, version and
# the usage line, checked by exit status and by what reaches each stream. Every case runs
# with DISPLAY unset and a session bus address that leads nowhere, so a case that reached
# for either shows it as "cannot open display" or a bus error on standard error. XRUN (the
# rig's xrun) is given for pellick: its no-kind case also runs on a display of its own.
set -u
version=$1 which=$2 program=$3 xrun=${4:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# expect NAME STATUS STDOUT STDERR [--on-display] -- ARG...
# STDOUT and STDERR are extended regular expressions that the whole stream must match
# ("" for an empty stream; a trailing newline is not part of the match).
expect() {
  local name=$1 status=$2 out_re=$3 err_re=$4 wrapper=()
  shift 4
  if [ "$1" = --on-display ]; then wrapper=("$xrun"); shift; fi
  shift # --
  env -u DISPLAY DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent \
    "${wrapper[@]}" "$program" "$@" >"$work/out" 2>"$work/err"
  local got=$? out err
  out=$(cat "$work/out")
  err=$(cat "$work/err")
  local problems=()
  [ "$got" = "$status" ] || problems+=("status $got, expected $status")
  [[ $out =~ ^($out_re)$ ]] || problems+=("standard output does not match /$out_re/")
  [[ $err =~ ^($err_re)$ ]] || problems+=("standard error does not match /$err_re/")
  if ((${#problems[@]})); then
    failures=$((failures + 1))
    printf 'FAIL %s: %s %s\n' "$name" "$which" "$*"
    printf '  %s\n' "${problems[@]}"
    printf '  stdout: %s\n' "$out" | head -n 20
    printf '  stderr: %s\n' "$err" | head -n 20
  else
    printf 'ok   %s\n' "$name"
  fi
}

# Text that stops a case from passing by accident: the toolkit's failure to open a display,
# and the bus library's failure to reach the session bus.
nodisplay='.*cannot open display.*'
nobus='.*Failed to connect to socket /nonexistent.*'

case $which in
  quorvel)
    usage="Usage: quorvel .*quorvel -h .*quorvel -q .*man quorvel"
    expect help 0 "$usage" "" -- --help
    expect help-after-toolkit-option 0 "$usage" "" -- --display :97 --help
    expect help-then-more 0 "$usage" "" -- --help -q
    expect version 0 "quorvel $version" "" -- --version
    # Only the first argument is looked at: anything else starts as no argument does, which
    # asks the session bus first and here ends at the missing bus, with nothing on standard
    # output.
    expect help-not-first 1 "" "$nobus" -- -x --help
    expect help-misspelt 1 "" "$nobus" -- --hel
    expect version-upper-case 1 "" "$nobus" -- --VERSION
    # A help text that could not be written is a failure, not a silent 0.
    expect_full() {
      env -u DISPLAY DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent \
        "$program" "$1" >/dev/full 2>"$work/err"
      local got=$?
      if [ "$got" = 1 ] && grep -q '^quorvel: write error' "$work/err"; then
        printf 'ok   %s-to-full-disk\n' "${1#--}"
      else
        failures=$((failures + 1))
        printf 'FAIL %s-to-full-disk: status %s, stderr: %s\n' "${1#--}" "$got" "$(cat "$work/err")"
      fi
    }
    expect_full --help
    expect_full --version
    ;;
  pellick)
    usage='Usage: pellick \[TOOLKIT-OPTION...\] KIND TITLE TEXT \[VALUE...\]'
    expect help 0 "$usage
.*pellick\(1\)\." "" -- --help
    expect help-after-toolkit-options 0 "$usage
.*" "" -- --display :97 --sync --help
    expect version 0 "pellick $version" "" -- --version
    # After the kind, --help is a dialog's data: a dialog is built (here: no display for it).
    expect help-as-title 1 "" "$nodisplay" -- showentry --help text
    expect help-as-value 1 "" "$nodisplay" -- showmessagebox Title --help info ok
    # The value of a toolkit option is no option: this asks for no help, it names a display.
    expect help-as-option-value 1 "" "$nodisplay" -- --display --help
    # No kind: status 255, nothing for a script on standard output, the usage on standard
    # error as one line; the same with only toolkit options. The toolkit starts first, so
    # these run on a display.
    expect no-kind 255 "" "$usage" --on-display --
    expect no-kind-toolkit-options-only 255 "" "$usage" --on-display -- --sync --name x
    # Without a display the toolkit ends the program before the kind is looked at.
    expect no-kind-no-display 1 "" "$nodisplay" --
    # Help or a version that could not be written is a failure, not a silent 0.
    lost() {
      local name=$1 redirect=$2
      shift 2
      case $redirect in
        full) "$program" "$@" >/dev/full 2>"$work/err" ;;
        closed) "$program" "$@" >&- 2>"$work/err" ;;
      esac
      local got=$?
      if [ "$got" = 1 ] && grep -q '^pellick: write error: ' "$work/err"; then
        printf 'ok   %s\n' "$name"
      else
        failures=$((failures + 1))
        printf 'FAIL %s: status %s, stderr: %s\n' "$name" "$got" "$(cat "$work/err")"
      fi
    }
    lost help-to-full-disk full --help
    lost version-to-full-disk full --version
    lost help-to-closed-output closed --help
    lost version-to-closed-output closed --version
    ;;
  *)
    echo "cli_check.sh: unknown program $which" >&2
    exit 2
    ;;
esac

if ((failures)); then
  echo "$failures case(s) failed"
  exit 1
fi
