#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The bash completion of mirelctl, word lines as bash splits them (at '=' too), each with the
# candidates it must offer. Usage: completion_test.sh <completion file>
set -u
source "$1"

failures=0
# check "<words before the cursor>" "<word at the cursor>" "<expected candidates>"
check() {
  read -r -a COMP_WORDS <<<"mirelctl $1"
  COMP_WORDS+=("$2")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _mirelctl
  local got="${COMPREPLY[*]}"
  if [[ $got != "$3" ]]; then
    echo "FAIL: mirelctl $1 '$2': got '$got', expected '$3'"
    failures=$((failures + 1))
  fi
}

check "" "lo" "loopback"
check "" "re" "receive reset"
check "" "p" "purge"
check "--simulate 2" "l" "list loopback"
check "--baud = 9600" "mon" "monitor"
check "loopback" "--fl" "--flow"
check "loopback MIREL0001 --flow" "" "none rtscts dtrdsr xonxoff"
check "loopback MIREL0001 --flow" "d" "dtrdsr"
check "loopback MIREL0001 --flow =" "x" "xonxoff"
check "loopback MIREL0001 --flow" "=" "none rtscts dtrdsr xonxoff"
check "list --format" "7E" "7E1"
check "receive MIREL0001 --bytes" "" ""
check "loopback" "" ""
check "loopback MIREL0001" "--mi" "--min"
check "" "b" "bridge"
check "bridge MIREL0001" "--fol" "--follow"
check "bridge --follow" "" ""
check "--follow" "br" "bridge"
check "help" "lo" "loopback"
check "help loopback" "" ""

if [[ $failures -ne 0 ]]; then exit 1; fi
echo "every completion matched"
