#!/usr/bin/env bash
# Installs what Kelmora needs on Debian 12, builds it, and then either starts
# the program (run) or runs every test (test). Safe to run again and again.
#   sudo bash scripts/setup.sh run
#   sudo bash scripts/setup.sh test
set -euo pipefail

mode="${1:-}"
if [[ "$mode" != run && "$mode" != test ]]; then
  echo "Aufruf: $0 run|test" >&2
  exit 2
fi
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

packages=(
  g++ cmake ninja-build pkg-config dpkg-dev file
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgl-dev
  libjpeg62-turbo-dev libsodium-dev python3-nacl
  libgtest-dev libbenchmark-dev
  clang-14 libclang-rt-14-dev
  fonts-liberation fonts-dejavu-core
  xvfb xauth
  debhelper lintian appstream desktop-file-utils shared-mime-info
)

install_packages() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ((${#missing[@]} == 0)); then
    return
  fi
  local sudo=()
  if [[ $(id -u) -ne 0 ]]; then sudo=(sudo); fi
  echo "Installiere: ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" </dev/null
}

jobs="$(nproc)"

build_program() {
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELMORA_TESTS=OFF >/dev/null
  cmake --build build/release -j "$jobs"
}

run_program() {
  build_program
  if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
    exec build/release/app/kelmora
  fi
  echo "Keine Anzeige gefunden: Kelmora läuft unter xvfb-run auf einem virtuellen Bildschirm."
  echo "Auf einem Rechner mit Desktop starten Sie es einfach mit: build/release/app/kelmora"
  exec xvfb-run -a -s "-screen 0 1280x1024x24" build/release/app/kelmora
}

run_tests() {
  # 1. The whole program with g++, warnings as errors, benchmarks built too.
  cmake -S . -B build/ci-gcc -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKELMORA_WERROR=ON -DKELMORA_BENCH=ON >/dev/null
  cmake --build build/ci-gcc -j "$jobs"
  (cd build/ci-gcc && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs" --timeout 300)

  # 2. The model under AddressSanitizer and UndefinedBehaviorSanitizer, with clang.
  CC=clang-14 CXX=clang++-14 cmake -S . -B build/ci-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DKELMORA_UI=OFF -DKELMORA_WERROR=ON -DKELMORA_SANITIZE=ON -DKELMORA_FUZZ=ON >/dev/null
  cmake --build build/ci-asan -j "$jobs"
  (cd build/ci-asan && ctest --output-on-failure -j "$jobs" --timeout 600)

  # 3. The vault reader fuzzed for a minute from the seed corpus in the repo;
  #    new findings go to a scratch folder, not into the repo.
  local work
  work="$(mktemp -d)"
  build/ci-asan/fuzz/read_vault_fuzz -max_total_time=60 -max_len=20000 -timeout=10 \
    -print_final_stats=1 "$work" fuzz/corpus 2>&1 | tail -n 12
  rm -rf "$work"
  echo "Fuzzing: kein Absturz."

  # 4. The Debian package, built with debhelper and checked with lintian,
  #    desktop-file-validate, appstreamcli and update-mime-database.
  bash scripts/package.sh
}

install_packages
case "$mode" in
  run) run_program ;;
  test) run_tests ;;
esac
