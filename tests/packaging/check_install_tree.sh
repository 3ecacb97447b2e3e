#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what the desktop needs from it: the
# menu entry's command is an installed program, its icon is in the hicolor theme, the
# AppStream metadata launches that entry, and the installed simulator runs. Every installed
# program has its manual page, compressed without a time stamp like the changelog, and the
# copyright file is there, and each program has its bash completion.
# Usage: check_install_tree.sh BUILD_DIR
set -euo pipefail
build="$1"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

entry="$prefix/share/applications/kavrelo.desktop"
[[ -f "$entry" ]] || fail "no desktop entry at $entry"
value() { sed -n "s/^$1=//p" "$entry" | head -n 1; }

# Exec: the first word, without field codes; a bare name is looked up in the prefix's bin.
exec_word="$(value Exec | awk '{print $1}')"
[[ -n "$exec_word" ]] || fail "desktop entry has no Exec"
if [[ "$exec_word" == /* ]]; then
  program="$prefix${exec_word#/usr}"
else
  program="$prefix/bin/$exec_word"
fi
[[ -f "$program" && -x "$program" ]] || fail "Exec=$exec_word: no executable at $program"

icon="$(value Icon)"
[[ -n "$icon" && "$icon" != */* ]] || fail "Icon=$icon is not a theme icon name"
svg="$prefix/share/icons/hicolor/scalable/apps/$icon.svg"
[[ -f "$svg" ]] || fail "Icon=$icon: no $svg"
grep -q '<svg' "$svg" || fail "$svg is not an SVG drawing"

metainfo=("$prefix"/share/metainfo/*.metainfo.xml)
[[ -f "${metainfo[0]}" ]] || fail "no AppStream metadata in $prefix/share/metainfo"
grep -q '<launchable type="desktop-id">kavrelo.desktop</launchable>' "${metainfo[0]}" ||
  fail "${metainfo[0]##*/} does not launch kavrelo.desktop"

# grep reads to the end: -q would stop at the match and the program, still writing, die of
# SIGPIPE, which pipefail counts as a failure.
"$prefix/bin/kavrelo-module-sim" --help | grep -- '--rate' >/dev/null ||
  fail "installed kavrelo-module-sim --help does not list its options"
"$prefix/bin/kavrelo-cli" --help | grep -- 'kavrelo-cli record --port PATH' >/dev/null ||
  fail "installed kavrelo-cli --help does not list its commands"

for program in "$prefix"/bin/*; do
  page="$prefix/share/man/man1/${program##*/}.1.gz"
  [[ -f "$page" ]] || fail "no manual page for ${program##*/} at $page"
  completion="$prefix/share/bash-completion/completions/${program##*/}"
  [[ -f "$completion" ]] || fail "no bash completion for ${program##*/} at $completion"
  bash -n "$completion" || fail "$completion is not valid bash"
done
# The installed completion offers the installed programs' own words.
words="$(PATH="$prefix/bin:$PATH" bash -c '
  source "$1"
  COMP_WORDS=(kavrelo-cli record --f); COMP_CWORD=2; _kavrelo_cli kavrelo-cli; echo "${COMPREPLY[*]}"
  COMP_WORDS=(kavrelo-cli des); COMP_CWORD=1; _kavrelo_cli kavrelo-cli; echo "${COMPREPLY[*]}"
  COMP_WORDS=(kavrelo-module-sim --role ""); COMP_CWORD=2; _kavrelo_module_sim kavrelo-module-sim; echo "${COMPREPLY[*]}"
' _ "$prefix/share/bash-completion/completions/kavrelo-cli")"
[[ "$words" == $'--force\ndescribe\nRESP INIT' ]] || fail "completion offered: $words"
for gz in "$prefix"/share/man/man1/*.gz "$prefix/share/doc/kavrelo/changelog.Debian.gz"; do
  [[ -f "$gz" ]] || fail "missing $gz"
  # gzip -n: bytes 4-7 of the header (the time stamp) are zero, and no name follows.
  header="$(od -An -tx1 -N10 "$gz" | tr -d ' \n')"
  [[ "$header" == 1f8b0800000000000203 ]] || fail "${gz##*/} has a name or time in its header ($header)"
done
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  "$prefix/share/doc/kavrelo/copyright" || fail "copyright file not in the machine-readable format"

# The validators belong to CI (scripts/setup.sh --ci); without them these two are left out.
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$entry" || fail "desktop-file-validate"
else
  echo "desktop-file-validate not installed: entry not validated"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate-tree --no-net "$prefix" || fail "appstreamcli validate-tree"
  appstreamcli validate --pedantic --no-net "${metainfo[0]}" || fail "appstreamcli validate --pedantic"
else
  echo "appstreamcli not installed: metadata not validated"
fi
echo "install tree ok: Exec=$exec_word -> ${program#$prefix}, Icon=$icon -> ${svg#$prefix}"
