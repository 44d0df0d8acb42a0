#!/usr/bin/env bash
# Builds the Debian packages in build-deb (prefix /usr, Debian's build flags): vimox-frames, and
# trelvan unless VMX_WITH_HOST=0. Then checks them: their fields and contents, lintian, and an
# installation into an empty root followed by a purge.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
desktop=ON
[ "${VMX_WITH_HOST:-1}" = 1 ] || desktop=OFF

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
flags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
cmake -S . -B build-deb -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DBUILD_TESTING=OFF -DVMX_BUILD_DESKTOP=$desktop \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)"
cmake --build build-deb -j"$(nproc)"
rm -f build-deb/*.deb
(cd build-deb && cpack -G DEB)

version=$(sed -n 's/^#define VMX_VERSION "\(.*\)"$/\1/p' build-deb/generated/version.h)
arch=$(dpkg --print-architecture)
packages=(vimox-frames)
[ $desktop = ON ] && packages+=(trelvan)
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

debs=()
for package in "${packages[@]}"; do
  deb=build-deb/${package}_${version}_${arch}.deb
  debs+=("$deb")
  [ -f "$deb" ] || { fail "no $deb"; continue; }
  [ "$(dpkg-deb --field "$deb" Package)" = "$package" ] || fail "$deb: wrong Package"
  [ "$(dpkg-deb --field "$deb" Version)" = "$version" ] || fail "$deb: wrong Version"
  # Computed from the programs' shared libraries.
  [[ $(dpkg-deb --field "$deb" Depends) == *libc6* ]] || fail "$deb: no computed Depends"
done
contents=$(dpkg-deb --contents "build-deb/vimox-frames_${version}_${arch}.deb")
for path in ./usr/bin/vmxmk ./etc/vmxmk/vmxmk.ini ./usr/lib/systemd/system/vmxmk.service \
  ./usr/lib/systemd/system/vmxmk.socket ./usr/share/man/man1/vmxmk.1.gz; do
  grep -q " $path\$" <<< "$contents" || fail "vimox-frames lacks $path"
done
[[ $(dpkg-deb --field "build-deb/vimox-frames_${version}_${arch}.deb" Depends) == *libtinyxml* ]] ||
  fail "vimox-frames does not depend on TinyXML"
[[ $(dpkg-deb --field "build-deb/vimox-frames_${version}_${arch}.deb" Depends) == *libvips42* ]] ||
  fail "vimox-frames does not depend on libvips"
dpkg-deb --info "build-deb/vimox-frames_${version}_${arch}.deb" conffiles |
  grep -qx /etc/vmxmk/vmxmk.ini || fail "vmxmk.ini is not a conffile"
if [ $desktop = ON ]; then
  deb=build-deb/trelvan_${version}_${arch}.deb
  [ "$(dpkg-deb --field "$deb" Recommends)" = fonts-wqy-microhei ] || fail "trelvan: Recommends"
  grep -q ' ./usr/bin/Trelvan$' <<< "$(dpkg-deb --contents "$deb")" || fail "trelvan lacks Trelvan"
fi

if command -v lintian > /dev/null; then
  lintian --fail-on error,warning "${debs[@]}" || fail "lintian"
else
  echo "lintian is not installed: the packages are not checked by it"
fi

# An empty root with an empty package database: the packages install, run, and purge clean.
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
dpkg_root=(dpkg --root="$root" --log=/dev/null --force-depends --force-script-chrootless)
"${dpkg_root[@]}" --install "${debs[@]}" || fail "dpkg --install"
for package in "${packages[@]}"; do
  [ "$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Status}' "$package")" = \
    "install ok installed" ] || fail "$package is not installed"
done
[ "$("$root/usr/bin/vmxmk" --version)" = "vmxmk $version" ] || fail "the installed vmxmk"
if [ $desktop = ON ]; then
  [ "$("$root/usr/bin/Trelvan" --version)" = "Trelvan $version" ] || fail "the installed Trelvan"
fi
"${dpkg_root[@]}" --purge "${packages[@]}" || fail "dpkg --purge"
left=$(find "$root" -path "$root/var" -prune -o ! -type d -print)
[ -z "$left" ] || fail "left after purge: $left"

if [ $failures -gt 0 ]; then
  echo "packages: $failures check(s) failed"
  exit 1
fi
echo "packages: ${packages[*]} $version built and checked"
