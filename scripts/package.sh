#!/usr/bin/env bash
# Builds the Debian package of Kelmora into build/pkg (after scripts/setup.sh
# has installed the build dependencies).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
cmake -S . -B build/pkg -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELMORA_TESTS=OFF >/dev/null
cmake --build build/pkg
(cd build/pkg && cpack)
