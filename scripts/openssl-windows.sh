#!/usr/bin/env bash
# Builds OpenSSL 3 for 64-bit Windows (static libraries and headers) from Debian's own source
# package, once: the result is cached outside the repository, keyed by the source version, and
# later runs only print its folder. Prints the install folder as the last line.
set -euo pipefail

cache="${SAIL_OPENSSL_CACHE:-/var/cache/sail-courier/openssl-mingw64}"
if [ -f "$cache/current/lib64/libssl.a" ] || [ -f "$cache/current/lib/libssl.a" ]; then
  readlink -f "$cache/current"
  exit 0
fi

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
work="$(mktemp -d)"
chmod 755 "$work"
srclist=/etc/apt/sources.list.d/sail-courier-openssl-src.sources
cleanup() {
  rm -rf "$work"
  if [ -f "$srclist" ]; then
    $sudo rm -f "$srclist"
  fi
}
trap cleanup EXIT

# A temporary source entry for the main suite only: its .dsc is served where the security
# suite's may not be.
$sudo tee "$srclist" >/dev/null <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
$sudo apt-get update -o DPkg::Lock::Timeout=600 >&2
(cd "$work" && apt-get source --download-only openssl >&2)
dsc="$(ls "$work"/openssl_*.dsc | head -n1)"
version="$(basename "$dsc" .dsc)"
version="${version#openssl_}"
(cd "$work" && dpkg-source --no-check -x "$dsc" src >&2)

prefix="$cache/$version"
rm -rf "$prefix"
(
  cd "$work/src"
  ./Configure mingw64 no-shared no-tests --cross-compile-prefix=x86_64-w64-mingw32- \
    --prefix="$prefix" --libdir=lib CC=gcc-posix >&2
  make -j"$(nproc)" build_libs >&2
  make install_dev >&2
)
ln -sfn "$prefix" "$cache/current"
readlink -f "$cache/current"
