#!/usr/bin/env bash
# Builds the Debian package kavrelo_<version>-<revision>_<arch>.deb (release build, programs
# only) and prints its path. Install it with: sudo apt install ./build-package/kavrelo_*.deb
# Usage: scripts/package.sh [BUILD_DIR] [CMAKE OPTIONS...]   (default: build-package)
#   for example -DKAVRELO_MAINTAINER="Name <address>" -DKAVRELO_HOMEPAGE=https://...
# The maintainer is otherwise taken from DEBFULLNAME and DEBEMAIL, else from Git's identity, else
# the project's own line (the packaged commit's author); a bad one stops before the build.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --package
dir="${1:-build-package}"
shift || true
mkdir -p "$dir"
build_dir="$(cd "$dir" && pwd)"

# Debian's build flags with all of its hardening: fortified functions, strong stack
# protector, read-only relocations bound at start-up (relro, bindnow), position-independent
# executables. The file prefix maps keep the source and build folders out of the binaries.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
cxxflags+=" -ffile-prefix-map=$PWD=. -ffile-prefix-map=$build_dir=build"
ldflags="$(dpkg-buildflags --get LDFLAGS)"

# One time for everything in the package: the build stamp, file times in the archive.
if [[ -z "${SOURCE_DATE_EPOCH:-}" ]]; then
  SOURCE_DATE_EPOCH="$(git log -1 --format=%ct 2>/dev/null || true)"
fi
[[ -n "$SOURCE_DATE_EPOCH" ]] && export SOURCE_DATE_EPOCH

scripts/build.sh "$dir" -DKAVRELO_REQUIRE_MAINTAINER=ON -DCMAKE_BUILD_TYPE=Release -DKAVRELO_BUILD_TESTS=OFF -DKAVRELO_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_MODULE_LINKER_FLAGS="$ldflags" "$@"
rm -f "$dir"/kavrelo_*.deb
(cd "$dir" && cpack -G DEB >cpack.log 2>&1) || { cat "$dir/cpack.log" >&2; exit 1; }
ls "$dir"/kavrelo_*.deb
