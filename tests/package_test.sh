#!/usr/bin/env bash
# Builds the Debian package from a build folder's install rules into a temporary folder,
# unpacks it into a temporary root (dpkg-deb -x, nothing is installed) and checks its files and
# its dependencies.
#
#   package_test.sh BUILD_DIR     exits 77, "skipped", where cpack or dpkg-deb is missing
set -uo pipefail

build=$1
skipped=77
command -v cpack >/dev/null && command -v dpkg-deb >/dev/null || {
  echo "SKIP: cpack or dpkg-deb is missing"
  exit $skipped
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

die() {
  echo "FAIL: $*" >&2
  exit 1
}

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log" >&2; die "cpack"; }
debs=("$work"/out/sail-courier_*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || die "expected one package, found: ${debs[*]}"
deb=${debs[0]}
dpkg-deb -x "$deb" "$work/root" || die "dpkg-deb -x"

expected=(
  usr/bin/sail-courier
  usr/bin/sail-courier-cli
  usr/share/applications/sail-courier.desktop
)
for size in 16 24 32 48 64 128 256; do
  expected+=("usr/share/icons/hicolor/${size}x${size}/apps/sail-courier.png")
done
for f in "${expected[@]}"; do
  [[ -f $work/root/$f ]] || die "missing $f"
done
for program in sail-courier sail-courier-cli; do
  [[ -x $work/root/usr/bin/$program ]] || die "$program is not executable"
done
unexpected=$(cd "$work/root" && find . -type f | sed 's|^\./||' | sort |
  grep -v -x -F -f <(printf '%s\n' "${expected[@]}"))
[[ -z $unexpected ]] || die "unexpected files: $unexpected"
grep -q '^Exec=sail-courier$' "$work/root/usr/share/applications/sail-courier.desktop" ||
  die "desktop entry does not start the installed program"

# The unpacked command line runs from its installed place.
"$work/root/usr/bin/sail-courier-cli" --help >"$work/help.txt" || die "sail-courier-cli --help"
grep -q 'sail-courier-cli' "$work/help.txt" || die "help text: $(cat "$work/help.txt")"

depends=$(dpkg-deb -f "$deb" Depends)
[[ $(dpkg-deb -f "$deb" Package) == sail-courier ]] || die "package name"
# The package names of the Depends line, one a line.
names=$(tr ',' '\n' <<<"$depends" | awk '{print $1}')
for dep in libqt6widgets6 libssl3 libstdc++6 libc6 qt6-translations-l10n fonts-noto-cjk; do
  grep -q -x -F "$dep" <<<"$names" || die "Depends lacks $dep: $depends"
done
echo "ok: $deb"
