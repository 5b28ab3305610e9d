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

# What building the program and its package needs is the package's
# Build-Depends in debian/control (build-essential included, as for every
# Debian package); apt reads that list itself, so it is kept in one place.
# Here only what the tests, the checks and the run command need beside it.
packages=(
  dpkg-dev file
  qt6-translations-l10n
  python3-nacl
  libgtest-dev libbenchmark-dev
  clang-14 libclang-rt-14-dev
  fonts-liberation fonts-dejavu-core
  xvfb xauth dbus-daemon dbus-bin xdotool
  at-spi2-core orca openbox
  weston wl-clipboard qt6-wayland
  lintian appstream desktop-file-utils shared-mime-info
)
# A printing system with a PDF printer only for the tests, which start one
# of their own: on a user's desktop it would add a printer.
if [[ $mode == test ]]; then
  packages+=(cups-daemon cups-client printer-driver-cups-pdf poppler-utils)
fi

as_root() {
  if [[ $(id -u) -ne 0 ]]; then sudo "$@"; else "$@"; fi
}

install_packages() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  local updated=no
  if ((${#missing[@]} > 0)); then
    echo "Installiere: ${missing[*]}"
    as_root apt-get update -qq
    updated=yes
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
      "${missing[@]}" </dev/null
  fi
  # dpkg-checkbuilddeps (from dpkg-dev, installed above) is the very check
  # the package build makes.
  if ! dpkg-checkbuilddeps debian/control >/dev/null 2>&1; then
    echo "Installiere die Build-Abhängigkeiten aus debian/control."
    [[ $updated == yes ]] || as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get build-dep -y -qq --no-install-recommends \
      ./ </dev/null
    dpkg-checkbuilddeps debian/control
  fi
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

  # 3. The vault reader fuzzed for a minute from the seed corpus in the repo,
  #    and the reader of a file's history (which sits behind the
  #    authentication) for half a minute; new findings go to a scratch
  #    folder, not into the repo.
  local work
  work="$(mktemp -d)"
  build/ci-asan/fuzz/read_vault_fuzz -max_total_time=60 -max_len=20000 -timeout=10 \
    -print_final_stats=1 "$work" fuzz/corpus 2>&1 | tail -n 12
  rm -rf "$work"
  work="$(mktemp -d)"
  build/ci-asan/fuzz/read_history_fuzz -max_total_time=30 -max_len=4096 -timeout=10 \
    -print_final_stats=1 "$work" fuzz/history-corpus 2>&1 | tail -n 12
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
