#!/usr/bin/env bash
# Runs one example and checks what it did.
# usage: check_example.sh [options] -- PROGRAM [ARGS...]
#   --out FILE      expected standard output
#   --err FILE      expected standard error (default: none at all)
#   --exit N        expected exit status (default 0)
#   --file GOT WANT the file GOT, written by the program, must equal WANT byte for byte
# In an expected file a line that starts with "~" is a regular expression (bash =~) for the
# whole line; every other line must be equal.
set -uo pipefail
out=/dev/null err=/dev/null want_exit=0 files=()
while [[ $# -gt 0 && $1 != -- ]]; do
  case $1 in
    --out) out=$2; shift 2 ;;
    --err) err=$2; shift 2 ;;
    --exit) want_exit=$2; shift 2 ;;
    --file) files+=("$2" "$3"); shift 3 ;;
    *) echo "check_example.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
shift
export LC_ALL=C

got_out=$(mktemp) got_err=$(mktemp)
trap 'rm -f "$got_out" "$got_err"' EXIT
"$@" >"$got_out" 2>"$got_err"
rc=$?

# match EXPECTED GOT: 0 when every line matches
match() {
  local want=$1 got=$2 w g n=0
  exec 3<"$want" 4<"$got"
  while true; do
    IFS= read -r w <&3; local a=$?
    IFS= read -r g <&4; local b=$?
    n=$((n + 1))
    if [[ $a -ne 0 && $b -ne 0 ]]; then break; fi
    if [[ $a -ne 0 || $b -ne 0 ]]; then
      echo "line $n: expected ${w:-<end>}, got ${g:-<end>}"; return 1
    fi
    if [[ $w == "~"* ]]; then
      [[ $g =~ ^${w:1}$ ]] || { echo "line $n: expected /${w:1}/, got $g"; return 1; }
    elif [[ $w != "$g" ]]; then
      echo "line $n: expected $w, got $g"; return 1
    fi
  done
  return 0
}

fail() {
  echo "FAILED: $*"
  echo "--- stdout"; cat "$got_out"
  echo "--- stderr"; cat "$got_err"
  exit 1
}

[[ $rc -eq $want_exit ]] || fail "exit status $rc, expected $want_exit"
msg=$(match "$out" "$got_out") || fail "standard output: $msg"
msg=$(match "$err" "$got_err") || fail "standard error: $msg"
for ((i = 0; i < ${#files[@]}; i += 2)); do
  cmp "${files[i]}" "${files[i+1]}" || fail "${files[i]} differs from ${files[i+1]}"
done
echo "passed"
