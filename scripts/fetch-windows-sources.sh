#!/usr/bin/env bash
# Fetches Debian's source packages of the C libraries the core links
# (libsodium, brotli, pcre2) and unpacks them, with Debian's patches, into
#   <dir>/<name>
# Debian ships these libraries built for Linux only, so the Windows build
# compiles them itself from the same sources. Uses a private apt source list
# and state folder, so the machine's apt set-up is left as it is.
#   scripts/fetch-windows-sources.sh <dir>
set -euo pipefail
dir=$1
packages=(libsodium brotli pcre2)
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
all_there=1
for p in "${packages[@]}"; do [ -d "$dir/$p" ] || all_there=0; done
[ $all_there -eq 1 ] && exit 0

apt_dir="$dir/.apt"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/download"
# The suite of the machine's own Debian release, so sources match its packages.
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
cat >"$apt_dir/sources.sources" <<SOURCES
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $suite
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
apt_options=(-o "Dir::Etc::SourceList=$apt_dir/sources.sources" -o "Dir::Etc::SourceParts=/nonexistent"
  -o "Dir::State::Lists=$apt_dir/lists" -o "APT::Sandbox::User=root")
apt-get "${apt_options[@]}" update -qq
cd "$apt_dir/download"
apt-get "${apt_options[@]}" source --download-only -qq "${packages[@]}"
for p in "${packages[@]}"; do
  [ -d "$dir/$p" ] && continue
  dsc=$(ls "$p"_*.dsc | head -1)
  rm -rf "$p.unpacked"
  dpkg-source --no-check -x "$dsc" "$p.unpacked" >/dev/null
  # Debian's libsodium sources carry no generated configure script; Debian's
  # own build makes it the same way.
  if [ ! -x "$p.unpacked/configure" ] && [ -f "$p.unpacked/configure.ac" ]; then
    (cd "$p.unpacked" && autoreconf -fi >/dev/null 2>&1)
  fi
  mv "$p.unpacked" "$dir/$p"
done
