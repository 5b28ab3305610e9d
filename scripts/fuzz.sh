#!/usr/bin/env bash
# A long fuzz session of both vault readers, full-size vaults included:
#   bash scripts/fuzz.sh [seconds per reader, default 300]
# Needs the packages of scripts/setup.sh. Findings (crash-*, leak-*) are
# written to build/fuzz-findings; the repository's corpus is not changed.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
seconds="${1:-300}"
CC=clang-14 CXX=clang++-14 cmake -S . -B build/ci-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DKELMORA_UI=OFF -DKELMORA_WERROR=ON -DKELMORA_SANITIZE=ON -DKELMORA_FUZZ=ON >/dev/null
cmake --build build/ci-asan -j "$(nproc)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/seeds" "$work/corpus" build/fuzz-findings
build/ci-asan/fuzz/make_seeds "$work/seeds" --full
cp fuzz/corpus/* "$work/seeds/"
for target in read_vault_fuzz read_vault_file_fuzz; do
  echo "== $target, $seconds s"
  mkdir -p "$work/corpus/$target"
  build/ci-asan/fuzz/$target -max_total_time="$seconds" -max_len=1100000 -timeout=20 \
    -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix=build/fuzz-findings/ \
    "$work/corpus/$target" "$work/seeds" 2>&1 | grep -E "^(#[0-9]+ +DONE|stat::|INFO: seed|==[0-9]+==ERROR)|cov:" | tail -n 12
done
echo "Befunde: $(ls build/fuzz-findings | wc -l)"
