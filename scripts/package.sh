#!/usr/bin/env bash
# Builds the Debian package of Kelmora into build/deb (after scripts/setup.sh
# has installed the build dependencies) and checks it:
#   bash scripts/package.sh
# The sources are copied first, so the packages land in build/deb and not
# beside the work tree.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
out=build/deb
rm -rf "$out"
mkdir -p "$out/kelmora"
tar --exclude=./build --exclude=./.git -cf - . | tar -xf - -C "$out/kelmora"
(cd "$out/kelmora" && dpkg-buildpackage -us -uc -b --no-sign >../build.log 2>&1) || {
  tail -n 40 "$out/build.log"
  exit 1
}
ls "$out"/*.deb
bash scripts/check_package.sh "$out"
