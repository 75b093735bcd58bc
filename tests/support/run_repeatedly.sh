#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs a command many times, several runs at once, and fails when any run ends with a status other
# than 0 (a crash at process exit shows as 139, a segmentation fault). Each run is bounded. The
# runs share two CPUs, as on the two-core machines where such faults show: one run's start and
# exit overlap another's.
#   run_repeatedly.sh <runs at once> <rounds> <command...>
at_once=$1 rounds=$2
shift 2
# The first two CPUs that this process may use ("0-3,8" gives "0,1").
two_cpus=$(taskset -pc $$ 2>/dev/null | sed 's/.*: //' | awk -F, '{
  n = 0
  for (i = 1; i <= NF && n < 2; ++i) {
    split($i, r, "-"); last = (r[2] == "") ? r[1] : r[2]
    for (c = r[1]; c <= last && n < 2; ++c) list = list (n++ ? "," : "") c
  }
  print list }')
[ -n "$two_cpus" ] && set -- taskset -c "$two_cpus" "$@"
log=$(mktemp -d) || exit 1
trap 'rm -rf "$log"' EXIT
lane() {
  round=1
  while [ "$round" -le "$rounds" ]; do
    timeout 60 "$@" > /dev/null 2>&1
    status=$?
    [ "$status" -eq 0 ] || echo "lane $lane_number round $round: status $status" >> "$log/failures"
    round=$((round + 1))
  done
}
lane_number=1
while [ "$lane_number" -le "$at_once" ]; do
  lane "$@" &
  lane_number=$((lane_number + 1))
done
wait
runs=$((at_once * rounds))
if [ -s "$log/failures" ]; then
  cat "$log/failures"
  echo "$(wc -l < "$log/failures") of $runs runs failed: $*"
  exit 1
fi
echo "all $runs runs ended with status 0: $*"
