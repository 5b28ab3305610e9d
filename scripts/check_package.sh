#!/usr/bin/env bash
# Checks a built package: lintian must report no error and no warning but
# the tags that only concern a first upload to the Debian archive, and the
# desktop entry, the AppStream file and the MIME definition must validate.
#   bash scripts/check_package.sh build/deb
set -euo pipefail
out="$1"
deb="$(ls "$out"/kelmora_*.deb)"
# Tags about the archive's own bookkeeping, which a package built outside it
# cannot and must not satisfy (see the README).
allowed='initial-upload-closes-no-bugs'
report="$(lintian --tag-display-limit 0 --display-level '>=warning' "$out"/*.changes 2>&1 || true)"
echo "$report" | sed 's/^/lintian: /'
bad="$(echo "$report" | grep -E '^[EW]: ' | grep -vE ": ($allowed)( |$)" || true)"
if [[ -n "$bad" ]]; then
  echo "lintian meldet Fehler oder Warnungen." >&2
  exit 1
fi
# What the program loads only when a session or a command needs it, which
# no library scan finds: the Wayland platform plugin, SHA-1 and zxcvbn.
depends="$(dpkg-deb -f "$deb" Depends)"
for needed in qt6-wayland libnettle8 libzxcvbn0; do
  echo "$depends" | tr ',' '\n' | sed 's/^ *//; s/[ (].*//' | grep -qx "$needed" ||
    { echo "Depends nennt $needed nicht: $depends" >&2; exit 1; }
done
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
dpkg-deb -x "$deb" "$tree"
desktop-file-validate "$tree/usr/share/applications/kelmora.desktop"
appstreamcli validate --no-net "$tree/usr/share/metainfo/de.brenvik.kelmora.metainfo.xml"
# The MIME definition compiles and yields both types.
mkdir -p "$tree/mime-check/packages"
cp "$tree/usr/share/mime/packages/kelmora.xml" "$tree/mime-check/packages/"
update-mime-database "$tree/mime-check" >/dev/null 2>&1
for type in x-kelmora-vault x-kelmora-vault-encrypted; do
  test -f "$tree/mime-check/application/$type.xml" || { echo "MIME-Typ $type fehlt." >&2; exit 1; }
done
echo "Paket geprüft: $deb"
