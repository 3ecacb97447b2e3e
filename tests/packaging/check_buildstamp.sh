#!/usr/bin/env bash
# The build stamp comes from SOURCE_DATE_EPOCH (in UTC, the day without padding), and without it
# from the commit date, never from the clock of the build.
# Usage: check_buildstamp.sh SOURCE_DIR
set -euo pipefail
src="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
stamp() { cmake -DSOURCE_DIR="$1" -DOUTPUT="$work/buildstamp.h" -P "$src/cmake/WriteBuildStamp.cmake"; }
defined() { sed -n "s/^#define $1 \"\\(.*\\)\"$/\\1/p" "$work/buildstamp.h"; }

SOURCE_DATE_EPOCH=1788349808 stamp "$src"           # 2026-09-02 11:50:08 UTC
[[ "$(defined KAVRELO_BUILD_DATE)" == "Sep 2 2026" ]] || fail "date $(defined KAVRELO_BUILD_DATE)"
[[ "$(defined KAVRELO_BUILD_TIME)" == "11:50:08" ]] || fail "time $(defined KAVRELO_BUILD_TIME)"

# An unchanged stamp leaves the header alone, so nothing is rebuilt.
touch -d @1000000000 "$work/buildstamp.h"
SOURCE_DATE_EPOCH=1788349808 stamp "$src"
[[ "$(stat -c %Y "$work/buildstamp.h")" == 1000000000 ]] || fail "an unchanged stamp rewrote the header"

# Without SOURCE_DATE_EPOCH: the commit's date.
git init -q "$work/repo"
GIT_COMMITTER_DATE=@1790074208 git -C "$work/repo" -c user.name=t -c user.email=t@t.invalid \
  commit -q --allow-empty -m t
(unset SOURCE_DATE_EPOCH; stamp "$work/repo")
expected="$(TZ=UTC date -d @1790074208 '+%b %-d %Y %H:%M:%S')"
[[ "$(defined KAVRELO_BUILD_DATE) $(defined KAVRELO_BUILD_TIME)" == "$expected" ]] ||
  fail "commit date: $(defined KAVRELO_BUILD_DATE) $(defined KAVRELO_BUILD_TIME), expected $expected"
echo "build stamp ok"
