#!/usr/bin/env bash
# Every program as built answers --version before anything else (the windows programs without a
# display): its name first, then its build, and the same protocol and store lines for all of them
# (the build line differs where some programs were rebuilt after a commit and others not).
# Usage: program_versions_test.sh PROGRAM...
set -uo pipefail
failures=0
reference=""
for program in "$@"; do
  name=$(basename "$program")
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" --version 2>&1)
  status=$?
  if [[ $status != 0 ]]; then
    echo "FAIL: $name --version exited $status: $out"
    failures=$((failures + 1))
    continue
  fi
  first=${out%%$'\n'*}
  rest=${out#*$'\n'}
  if [[ $first != "$name (SelvaneScheduler) "* ]]; then
    echo "FAIL: $name --version starts with \"$first\""
    failures=$((failures + 1))
  fi
  if [[ $rest != build:*$'\n'protocol:*$'\n'store:* ]]; then
    echo "FAIL: $name --version says: $out"
    failures=$((failures + 1))
  fi
  formats=${rest#*$'\n'}
  [[ -z $reference ]] && reference=$formats
  if [[ $formats != "$reference" ]]; then
    echo "FAIL: $name --version differs from $(basename "$1")'s: $formats"
    failures=$((failures + 1))
  fi
done
if ((failures > 0)); then
  echo "program_versions_test: $failures failed"
  exit 1
fi
echo "program_versions_test: passed"
