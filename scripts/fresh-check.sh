#!/usr/bin/env bash
# Runs the README's two set-up commands on a fresh, minimal Debian 12, as a
# new user would: in a throw-away chroot made by debootstrap (minbase, as
# root), on a clean clone of the current commit. The test command runs to
# its end; the run command until the program's window process is up (it
# starts under xvfb-run there, as there is no display). Takes several
# minutes; not part of the test command. With KELMORA_BUSY=N, N busy loops
# run on the processors beside the test command, as on a machine that has
# other work to do.
#   sudo bash scripts/fresh-check.sh [folder to make the chroot in, /var/tmp by default]
#   sudo KELMORA_BUSY=2 bash scripts/fresh-check.sh
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [[ $(id -u) -ne 0 ]]; then
  echo "fresh-check.sh braucht root (debootstrap, chroot, mount)." >&2
  exit 2
fi
command -v debootstrap >/dev/null || {
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap </dev/null
}
mirror="$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n 1)"
mirror="${mirror:-http://deb.debian.org/debian}"

mkdir -p "${1:-/var/tmp}"
base="$(mktemp -d "${1:-/var/tmp}/kelmora-fresh-XXXXXX")"
chroot_dir="$base/bookworm"
mounted=()

# Processes whose root is the chroot (the program, its Xvfb, the runner).
chroot_pids() {
  local pid
  for pid in /proc/[0-9]*; do
    [[ "$(readlink "$pid/root" 2>/dev/null)" == "$chroot_dir" ]] && echo "${pid#/proc/}"
  done
  return 0
}

busy=()
cleanup() {
  local status=$?
  ((${#busy[@]} == 0)) || kill -KILL "${busy[@]}" 2>/dev/null || true
  chroot_pids | xargs -r kill -KILL 2>/dev/null || true
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount -l "${mounted[$i]}" 2>/dev/null || true
  done
  rm -rf "$base"
  exit "$status"
}
trap cleanup EXIT INT TERM

start=$SECONDS
echo "== debootstrap --variant=minbase bookworm ($mirror)"
debootstrap --variant=minbase bookworm "$chroot_dir" "$mirror" >"$base/debootstrap.log" 2>&1 || {
  tail -n 20 "$base/debootstrap.log"
  exit 1
}
for fs in proc sys dev dev/pts; do
  mkdir -p "$chroot_dir/$fs"
  case "$fs" in
    proc) mount -t proc proc "$chroot_dir/proc" ;;
    sys) mount -t sysfs sys "$chroot_dir/sys" ;;
    *) mount --bind "/$fs" "$chroot_dir/$fs" ;;
  esac
  mounted+=("$chroot_dir/$fs")
done
cp /etc/resolv.conf "$chroot_dir/etc/resolv.conf" 2>/dev/null || true
git clone -q "$root" "$chroot_dir/root/kelmora"

in_chroot() {
  chroot "$chroot_dir" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin \
    LANG=C.UTF-8 /bin/bash -c "cd /root/kelmora && $1"
}

for ((i = 0; i < ${KELMORA_BUSY:-0}; i++)); do
  (while :; do :; done) &
  busy+=($!)
done
((${#busy[@]} == 0)) || echo "== ${#busy[@]} busy loops beside the test command"
echo "== bash scripts/setup.sh test"
if ! in_chroot "bash scripts/setup.sh test </dev/null" >"$base/test.log" 2>&1; then
  tail -n 60 "$base/test.log"
  echo "fresh-check: the test command failed." >&2
  exit 1
fi
tail -n 15 "$base/test.log"
echo "(test command: $((SECONDS - start)) s since the start)"
((${#busy[@]} == 0)) || kill -KILL "${busy[@]}" 2>/dev/null || true
busy=()

echo "== bash scripts/setup.sh run"
in_chroot "bash scripts/setup.sh run </dev/null" >"$base/run.log" 2>&1 &
runner=$!
# Up means the program's own process has been running for three seconds.
seen=0
for _ in $(seq 1 600); do
  found=no
  for pid in $(chroot_pids); do
    [[ "$(cat "/proc/$pid/comm" 2>/dev/null)" == kelmora ]] && found=yes
  done
  if [[ $found == yes ]]; then seen=$((seen + 1)); else seen=0; fi
  ((seen >= 3)) && break
  kill -0 "$runner" 2>/dev/null || break
  sleep 1
done
chroot_pids | xargs -r kill -TERM 2>/dev/null || true
wait "$runner" 2>/dev/null || true
tail -n 5 "$base/run.log"
if ((seen < 3)); then
  echo "fresh-check: the run command did not bring the program up." >&2
  exit 1
fi
echo "fresh-check: both commands passed in $((SECONDS - start)) s."
