#!/usr/bin/env bash
# Builds the Debian packages in build-deb (prefix /usr, Debian's build flags): vimox-frames, the
# library's libvimox1, libvimox-dev and python3-vimox, and trelvan unless VMX_WITH_HOST=0. Then
# checks them: their fields and contents, lintian, an installation into an empty root (where a C
# program is built with pkg-config and compiles a frame) followed by a purge, and that the same
# sources built in other folders give the same packages byte for byte (scripts/reproducible.sh;
# VMX_WITH_REPRODUCIBLE=0 skips that second build).
#
#   packages.sh                           build and check
#   packages.sh --build-only BUILD_DIR    only configure, build and pack, in BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-deb
build_only=0
if [ "${1:-}" = --build-only ]; then
  build_only=1
  build=${2:?the build folder}
else
  bash scripts/setup.sh
fi
desktop=ON
[ "${VMX_WITH_HOST:-1}" = 1 ] || desktop=OFF

# The packages' dates: the last commit's, unless the caller names one. With it the same sources
# give the same packages, byte for byte, wherever and whenever they are built.
if [ -z "${SOURCE_DATE_EPOCH:-}" ] && git rev-parse --git-dir > /dev/null 2>&1; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
fi
[ -z "${SOURCE_DATE_EPOCH:-}" ] || export SOURCE_DATE_EPOCH

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
flags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DBUILD_TESTING=OFF -DVMX_BUILD_DESKTOP=$desktop \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  -DCMAKE_SHARED_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  -DCMAKE_MODULE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)"
cmake --build "$build" -j"$(nproc)"
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB)
[ $build_only = 0 ] || exit 0
echo "packages: built and packed in $((SECONDS / 60)) min $((SECONDS % 60)) s"

version=$(sed -n 's/^#define VMX_VERSION "\(.*\)"$/\1/p' build-deb/generated/version.h)
arch=$(dpkg --print-architecture)
packages=(vimox-frames libvimox1 libvimox-dev python3-vimox)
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
  # Computed from the programs' shared libraries (named for the development files).
  [[ $package == libvimox-dev || $(dpkg-deb --field "$deb" Depends) == *libc6* ]] ||
    fail "$deb: no computed Depends"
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
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
library_files=(
  "libvimox1 ./usr/lib/$multiarch/libvimox.so.1"
  "libvimox-dev ./usr/include/vimox.h"
  "libvimox-dev ./usr/include/vimox_version.h"
  "libvimox-dev ./usr/share/man/man3/vimox_render.3.gz"
  "libvimox-dev ./usr/lib/$multiarch/libvimox.so"
  "libvimox-dev ./usr/lib/$multiarch/pkgconfig/vimox.pc"
  "libvimox-dev ./usr/share/man/man3/vimox.3.gz"
  "python3-vimox ./usr/lib/python3/dist-packages/vimox/__init__.py"
  "python3-vimox ./usr/lib/python3/dist-packages/vimox-$version.dist-info/METADATA"
)
for entry in "${library_files[@]}"; do
  read -r package path <<<"$entry"
  grep -q " $path" <<<"$(dpkg-deb --contents "build-deb/${package}_${version}_${arch}.deb")" ||
    fail "$package lacks $path"
done
# Its symbols file, which the library's exports are tested against.
dpkg-deb --info "build-deb/libvimox1_${version}_${arch}.deb" symbols |
  grep -q '^ vimox_render@VIMOX_1 ' || fail "libvimox1 carries no symbols file"
for package in libvimox-dev python3-vimox; do
  [[ $(dpkg-deb --field "build-deb/${package}_${version}_${arch}.deb" Depends) == \
    *"libvimox1 (= $version)"* ]] || fail "$package does not depend on libvimox1 $version"
done
if [ $desktop = ON ]; then
  deb=build-deb/trelvan_${version}_${arch}.deb
  [ "$(dpkg-deb --field "$deb" Recommends)" = fonts-wqy-microhei ] || fail "trelvan: Recommends"
  grep -q ' ./usr/bin/Trelvan$' <<< "$(dpkg-deb --contents "$deb")" || fail "trelvan lacks Trelvan"
fi

if [ $desktop = ON ]; then
  # Trelvan carries vmxmk without its symbols and debug information, which lintian cannot see
  # inside it.
  ! readelf -S build-deb/host/app/carried/vmxmk | grep -qE '\.(debug_[a-z]+|symtab) ' ||
    fail "the compiler Trelvan carries is not stripped"
fi

if command -v lintian > /dev/null; then
  lintian --pedantic --fail-on error,warning,pedantic "${debs[@]}" || fail "lintian"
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
# pkg-config from the installed libvimox-dev, a C program built with it, the Python module.
bash dist/tests/library_check.sh "$root" "$PWD" "$root/usr/bin/vmxmk" ||
  fail "the installed library"
if [ $desktop = ON ]; then
  [ "$("$root/usr/bin/Trelvan" --version)" = "Trelvan $version" ] || fail "the installed Trelvan"
fi
# The maintainer scripts (run with DPKG_ROOT naming the root) enabled the server's socket; a
# purge forgets it and deletes the server's state with its frame files.
[ -L "$root/etc/systemd/system/sockets.target.wants/vmxmk.socket" ] ||
  fail "the installed vmxmk.socket is not enabled"
mkdir -p "$root/var/lib/private/vmxmk/out"
ln -s private/vmxmk "$root/var/lib/vmxmk"
touch "$root/var/lib/private/vmxmk/out/1.vmf"
"${dpkg_root[@]}" --remove vimox-frames || fail "dpkg --remove"
[ -e "$root/var/lib/private/vmxmk/out/1.vmf" ] || fail "a removal deleted the server's state"
# Bytecode written after installation (by an import as root, say) goes with the module.
/usr/bin/python3 -m compileall -q "$root/usr/lib/python3/dist-packages/vimox" ||
  fail "the installed module does not compile"
"${dpkg_root[@]}" --purge "${packages[@]}" || fail "dpkg --purge"
[ ! -e "$root/var/lib/private/vmxmk" ] && [ ! -L "$root/var/lib/vmxmk" ] ||
  fail "a purge left the server's state"
left=$(find "$root" -path "$root/var" -prune -o ! -type d -print)
[ -z "$left" ] || fail "left after purge: $left"

if [ "${VMX_WITH_REPRODUCIBLE:-1}" = 1 ]; then
  start=$SECONDS
  bash scripts/reproducible.sh build-deb || fail "the packages are not reproducible"
  took=$((SECONDS - start))
  echo "packages: the second build and the comparison took $((took / 60)) min $((took % 60)) s"
fi

if [ $failures -gt 0 ]; then
  echo "packages: $failures check(s) failed"
  exit 1
fi
echo "packages: ${packages[*]} $version built and checked"
