#!/usr/bin/env bash
# The package's maintainer on a fresh clone without a Git identity is the project's own line
# (the packaged commit's author); a given one is taken when it is a Maintainer field and refused
# with the reason, never dropped, when it is not.
# Usage: check_maintainer.sh SOURCE_DIR
set -euo pipefail
src="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# No Git identity anywhere, as on a fresh machine.
export HOME="$work/home" GIT_CONFIG_NOSYSTEM=1 XDG_CONFIG_HOME="$work/home/.config"
unset DEBFULLNAME DEBEMAIL GIT_AUTHOR_NAME GIT_AUTHOR_EMAIL GIT_COMMITTER_NAME GIT_COMMITTER_EMAIL
mkdir -p "$HOME"
git init -q "$work/clone"
git -C "$work/clone" -c user.name="Kavrelo Maintainers" -c user.email=maintainers@kavrelo.test \
  commit -q --allow-empty -m release
probe() { cmake -DPROJECT_SOURCE_DIR="$work/clone" "$@" -P "$src/tests/packaging/maintainer_probe.cmake" 2>&1; }

out="$(probe)" || fail "no override: $out"
[[ "$out" == *"maintainer=[Kavrelo Maintainers <maintainers@kavrelo.test>]"* ]] || fail "no override gave: $out"

out="$(probe -DKAVRELO_MAINTAINER="Ada Lovelace <ada@kavrelo.test>")" || fail "good override: $out"
[[ "$out" == *"maintainer=[Ada Lovelace <ada@kavrelo.test>]"* ]] || fail "good override gave: $out"

while IFS='|' read -r line reason; do
  if out="$(probe -DKAVRELO_MAINTAINER="$line")"; then fail "\"$line\" taken: $out"; fi
  [[ "$out" == *"KAVRELO_MAINTAINER \"$line\" $reason"* ]] || fail "\"$line\" refused with: $out"
done <<'ROWS'
Tester <x@example.org>|has a placeholder address
Tester <x@lab.example.com>|has a placeholder address
x@kavrelo.test|is not "Name <address>"
Tester <no-address>|is not "Name <address>"
<x@kavrelo.test>|is not "Name <address>"
ROWS
echo "maintainer ok"
