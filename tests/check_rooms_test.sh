#!/usr/bin/env bash
# The rooms check on small trees: it passes a tree whose includes all point down, and fails, naming
# the file and line, on each way an include can point wrong.
set -u
check=${1:?usage: check_rooms_test.sh CHECK_ROOMS}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# A tree that keeps the order: each file includes its own room and rooms below.
make_tree() {
  rm -rf "$work/src"
  mkdir -p "$work/src"/{common,physics,transport,dose,display,analysis,app,batch}
  printf '#pragma once\n' >"$work/src/common/a.h"
  printf '#include "common/a.h"\n#include <vector>\n' >"$work/src/physics/b.h"
  printf '#include "physics/b.h"\n' >"$work/src/transport/c.h"
  printf '#include "transport/c.h"\n#include "dose/d.h"\n' >"$work/src/dose/d.cpp"
  printf '#pragma once\n' >"$work/src/dose/d.h"
  printf '#include <QWidget>\n#include "dose/d.h"\n' >"$work/src/display/e.h"
  printf '#include "display/e.h"\n' >"$work/src/analysis/f.cpp"
  printf '#include "analysis/f.h"\n#include "display/e.h"\n' >"$work/src/app/g.cpp"
  printf '#include "dose/d.h"\n#include "common/a.h"\n' >"$work/src/batch/h.cpp"
}

expect() {  # expect PASS|FAIL "what" [text the failure names]
  local want=$1 what=$2 names=${3:-}
  local out rc
  out=$("$check" "$work/src" 2>&1)
  rc=$?
  if [[ $want == PASS && $rc -ne 0 ]] || [[ $want == FAIL && $rc -ne 1 ]]; then
    echo "FAILED: $what: exit $rc"; echo "$out"; failures=$((failures + 1)); return
  fi
  if [[ -n $names && $out != *"$names"* ]]; then
    echo "FAILED: $what: the message does not name '$names':"; echo "$out"
    failures=$((failures + 1))
  fi
}

make_tree
expect PASS "a tree whose includes point down"

# Each case: the file to plant in, the line planted, the text the failure must name.
while IFS='|' read -r file line names; do
  make_tree
  printf '%s\n' "$line" >>"$work/src/$file"
  expect FAIL "$file planted with $line" "$names"
done <<'CASES'
transport/c.h|#include "dose/d.h"|transport/c.h:2
physics/b.h|#include "transport/c.h"|physics/b.h:3
common/a.h|#include "random/r.h"|common/a.h:2
display/e.h|#include "analysis/f.h"|display/e.h:3
analysis/f.cpp|#include "app/g.h"|analysis/f.cpp:2
batch/h.cpp|#include "display/e.h"|batch/h.cpp:3
dose/d.h|#include "batch/h.h"|dose/d.h:2
app/g.cpp|#include "batch/h.h"|app/g.cpp:3
dose/d.cpp|#include <QString>|dose/d.cpp:3
batch/h.cpp|#include <QtCore/QObject>|batch/h.cpp:3
transport/c.h|#include "nowhere/x.h"|nowhere
CASES

# A room missing from the check's table is refused, not passed over.
make_tree
mkdir -p "$work/src/unlisted"
printf '#include "dose/d.h"\n' >"$work/src/unlisted/x.cpp"
expect FAIL "a room not in the table" "unlisted"

if ((failures > 0)); then echo "$failures case(s) failed"; exit 1; fi
echo "all cases passed"
