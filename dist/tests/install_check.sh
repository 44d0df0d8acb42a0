#!/usr/bin/env bash
# Installs the build into a staging folder and checks what ships with the desktop's and the
# system's own validators: desktop file, AppStream data, MIME type (by name and by content),
# magic entry, manual pages, shell completion, systemd units, example configuration, thumbnailer,
# and the cache refresh of an install without DESTDIR.
#   install_check.sh BUILD_DIR SOURCE_DIR PREFIX VMXMK VMFTOOL|"" HAS_DESKTOP
set -uo pipefail
build=$(realpath "$1")
source=$(realpath "$2")
prefix=$3
vmxmk=$4
vmftool=$5
desktop=$6
[[ $desktop == TRUE || $desktop == ON || $desktop == 1 ]] && desktop=1 || desktop=0

work=$(mktemp -d "${TMPDIR:-/tmp}/vmx-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
export LC_ALL=C.UTF-8 XDG_DATA_HOME=$work/data-home XDG_CACHE_HOME=$work/cache HOME=$work/home
mkdir -p "$XDG_DATA_HOME" "$HOME"
failures=0
skipped=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
skip() {
  echo "SKIP: $*"
  skipped=$((skipped + 1))
}
need() {
  command -v "$1" > /dev/null || { skip "$1 is not installed: $2"; return 1; }
}
# Runs a checker; its status must be 0 and its standard error empty.
quiet() {
  local what=$1
  shift
  if ! "$@" > "$work/checker.out" 2> "$work/checker.err" || [[ -s $work/checker.err ]]; then
    fail "$what: $(cat "$work/checker.out" "$work/checker.err")"
  fi
}

stage=$work/stage
if ! DESTDIR=$stage cmake --install "$build" > "$work/install.log" 2>&1; then
  cat "$work/install.log"
  fail "staged install failed"
  exit 1
fi
root=$stage$prefix
share=$root/share
config=$(find "$stage" -name vmxmk.ini -print -quit)

expected=(
  bin/vmxmk
  share/man/man1/vmxmk.1.gz
  share/man/man5/vmxmk.ini.5.gz
  share/bash-completion/completions/vmxmk
  share/fish/vendor_completions.d/vmxmk.fish
  share/zsh/vendor-completions/_vmxmk
  share/vimox-frames/vimox.magic
  share/mime/packages/vimox-frames.xml
  share/doc/vimox-frames/copyright
  lib/systemd/system/vmxmk.service
  lib/systemd/system/vmxmk.socket
)
if [[ -n $vmftool ]]; then
  expected+=(bin/vmftool share/man/man1/vmftool.1.gz share/bash-completion/completions/vmftool
    share/fish/vendor_completions.d/vmftool.fish share/zsh/vendor-completions/_vmftool
    libexec/vimox-frames/vmf-thumbnailer share/thumbnailers/vimox-frame.thumbnailer)
fi
if ((desktop)); then
  expected+=(bin/Trelvan libexec/trelvan/trelvan-preview share/man/man1/Trelvan.1.gz share/applications/org.vimox.Trelvan.desktop
    share/metainfo/org.vimox.trelvan.metainfo.xml
    share/icons/hicolor/scalable/apps/org.vimox.Trelvan.svg share/doc/trelvan/copyright)
fi
if [[ -e $root/include/vimox.h ]]; then
  expected+=(share/man/man3/vimox.3.gz share/doc/libvimox-dev/copyright
    share/doc/python3-vimox/copyright)
fi
for file in "${expected[@]}"; do
  [[ -f $root/$file ]] || fail "not installed: $file"
done
[[ -n $config ]] || fail "not installed: vmxmk.ini"
# A staged install leaves the caches to the system (a package's triggers).
[[ ! -e $share/mime/mime.cache ]] || fail "the caches were refreshed under DESTDIR"

# A frame file, and the same bytes without the extension.
"$vmxmk" -if "$source/examples/sample.xml" -ii "$source/examples/sample.jpg" \
  -o "$work/sample.vmf" > /dev/null || fail "vmxmk could not compile the sample"
cp "$work/sample.vmf" "$work/noextension"
printf 'vimox is a word\n' > "$work/text"
description='Vimox frame, version 1, 2 elements, 4 actions, 64 x 48, "Sample frame"'

# The library from outside the project: pkg-config, the README's C example, the Python module.
if [[ -e $root/include/vimox.h ]]; then
  bash "$source/dist/tests/library_check.sh" "$stage" "$source" "$vmxmk" > "$work/library.log" \
    2>&1 || fail "library: $(cat "$work/library.log")"
fi

# magic(5)
for frame in sample.vmf noextension; do
  got=$(file -b -m "$share/vimox-frames/vimox.magic" "$work/$frame" 2>&1)
  [[ $got == "$description" ]] || fail "file on $frame: $got"
done
got=$(file -b --mime-type -m "$share/vimox-frames/vimox.magic" "$work/noextension")
[[ $got == application/x-vimox-frame ]] || fail "file --mime-type: $got"
got=$(file -b -m "$share/vimox-frames/vimox.magic" "$work/text")
[[ $got != Vimox* ]] || fail "file calls a text file a frame"

# Manual pages: each installed page and each page of the source (the tool's too, built or not)
# renders without a warning.
for page in "$root"/share/man/man*/* "$source"/dist/man/*; do
  quiet "man -l $page" man --warnings -E UTF-8 -l -Tutf8 -Z "$page"
done

# Shell completion: it loads, and completes options and files by their kind (the tool's from the
# source when the tool is not built).
mkdir -p "$work/files/folder"
touch "$work/files/"{a.xml,B.XML,c.jpg,d.PNG,e.vmf,f.txt}
completions=$share/bash-completion/completions
tool_completion=$completions/vmftool
[[ -n $vmftool ]] || tool_completion=$source/dist/completion/vmftool
completed=$(cd "$work/files" && bash -c '
  source "$1"; source "$2"
  complete_words() {
    local function=$1; shift
    COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMPREPLY=()
    $function
    ((${#COMPREPLY[@]})) && printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "; echo
  }
  complete_words _vmxmk vmxmk -i
  complete_words _vmxmk vmxmk -ii ""
  complete_words _vmxmk vmxmk -o ""
  complete_words _vmxmk vmxmk ""
  complete_words _vmxmk vmxmk -seqid 5 ""
  complete_words _vmftool vmftool ""
  complete_words _vmftool vmftool photo e.vmf ""
  complete_words _vmftool vmftool schema ""
  complete_words _vmftool vmftool schema --markdown ""
  complete_words _vmftool vmftool render ""
  complete_words _vmftool vmftool render e.vmf --photo ""
  complete_words _vmftool vmftool render e.vmf -o ""
' completion "$completions/vmxmk" "$tool_completion" 2>&1)
expected_completion=$(
  echo "-if -ii -is "
  echo "c.jpg d.PNG folder "
  echo "e.vmf folder "
  echo "B.XML a.xml folder "
  echo ""
  echo "--help --version check dump photo render schema xml "
  echo "B.XML a.xml c.jpg d.PNG e.vmf f.txt folder "
  echo "--markdown "
  echo ""
  echo "B.XML a.xml e.vmf folder "
  echo "c.jpg d.PNG folder "
  echo "d.PNG folder "
)
[[ $completed == "$expected_completion" ]] ||
  fail "completion: expected
$expected_completion
got
$completed"

# fish completes the same words; zsh's functions offer them (its completion system is stood in
# for by functions that print what they are asked to offer).
if [[ -n $vmftool ]] && need fish "fish completion not checked"; then
  fish_dir=$share/fish/vendor_completions.d
  completed=$(cd "$work/files" && for words in "vmxmk -i" "vmxmk -ii " "vmxmk -o " "vmxmk " \
    "vmxmk -seqid 5 " "vmftool " "vmftool photo e.vmf " "vmftool dump "; do
    fish -N -C "source $fish_dir/vmxmk.fish; source $fish_dir/vmftool.fish" \
      -c "complete -C'$words'" | cut -f1 | sort | tr '\n' ' '
    echo
  done 2>&1)
  expected_completion=$(
    echo "-if -ii -is "
    echo "c.jpg d.PNG folder/ "
    echo "e.vmf folder/ "
    echo "B.XML a.xml folder/ "
    echo ""
    echo "check dump photo render schema xml "
    echo "B.XML a.xml c.jpg d.PNG e.vmf f.txt folder/ "
    echo "e.vmf folder/ "
  )
  [[ $completed == "$expected_completion" ]] ||
    fail "fish completion: expected
$expected_completion
got
$completed"
fi
if [[ -n $vmftool ]] && need zsh "zsh completion not checked"; then
  zsh_dir=$share/zsh/vendor-completions
  offered() {
    zsh -f -c '
      _files() { print -r -- "files $*" }
      _describe() { local -a offer; offer=(${(P)4}); print -r -- words ${offer%%:*} }
      _message() { print -r -- "message $*" }
      compadd() { print -r -- "words ${@:2}" }
      file=$1; shift; words=("$@"); CURRENT=$#words; PREFIX=$words[-1]
      source $file' zsh "$@" 2>&1
  }
  completed=$(
    offered "$zsh_dir/_vmxmk" vmxmk -o ""
    offered "$zsh_dir/_vmxmk" vmxmk ""
    offered "$zsh_dir/_vmxmk" vmxmk -seqid 5 ""
    offered "$zsh_dir/_vmftool" vmftool ""
    offered "$zsh_dir/_vmftool" vmftool photo e.vmf ""
    offered "$zsh_dir/_vmftool" vmftool schema ""
  )
  expected_completion=$(
    echo "files -g *.(#i)vmf(-.)"
    echo "files -g *.(#i)xml(-.)"
    echo "words check dump xml photo schema render"
    echo "files "
    echo "words --markdown"
  )
  [[ $completed == "$expected_completion" ]] ||
    fail "zsh completion: expected
$expected_completion
got
$completed"
fi

# The example configuration is read without complaint, under the name the service gives.
out=$(exec -a "${config%.ini}" "$vmxmk" -seqid 1 2>&1)
status=$?
[[ $status == 2 && $out != *"invalid config key"* && $out == *"/var/lib/vmxmk/in/1.xml"* ]] ||
  fail "vmxmk with the installed configuration: status $status: $out"

# systemd units: no complaint, and the manual pages they name exist. The command's path is
# checked on this machine, so the staged program stands in for the installed one.
if need systemd-analyze "units not verified"; then
  units=$work/units
  mkdir -p "$units"
  sed "s|^ExecStart=@$prefix/bin/vmxmk |ExecStart=@$root/bin/vmxmk |" \
    "$root/lib/systemd/system/vmxmk.service" > "$units/vmxmk.service"
  cp "$root/lib/systemd/system/vmxmk.socket" "$units/"
  service_config=${config#"$stage"}
  grep -q "^ExecStart=@$root/bin/vmxmk ${service_config%.ini} -server$" "$units/vmxmk.service" ||
    fail "vmxmk.service: $(grep ExecStart "$units/vmxmk.service")"
  quiet "systemd-analyze verify" env MANPATH="$root/share/man" \
    systemd-analyze verify --man=yes "$units/vmxmk.service" "$units/vmxmk.socket"
fi

# Desktop integration.
if ((desktop)); then
  if need desktop-file-validate "desktop file not validated"; then
    quiet "desktop-file-validate" desktop-file-validate "$share/applications/org.vimox.Trelvan.desktop"
  fi
  if need appstreamcli "AppStream data not validated"; then
    if ! appstreamcli validate --no-net "$share/metainfo/org.vimox.trelvan.metainfo.xml" \
      > "$work/appstream.out" 2>&1; then
      fail "appstreamcli validate: $(cat "$work/appstream.out")"
    fi
  fi
  # Software centres offer Trelvan for frame files by this.
  grep -q "<mediatype>application/x-vimox-frame</mediatype>" \
    "$share/metainfo/org.vimox.trelvan.metainfo.xml" ||
    fail "the AppStream data does not name the frame files' type"
  grep -qx "Name\[zh_CN\]=维墨幻格制作" "$share/applications/org.vimox.Trelvan.desktop" ||
    fail "the desktop file has no Chinese name"
else
  skip "the desktop program is not built: desktop file and AppStream data not checked"
fi

# An install of the compiler's files alone (what the vimox-frames package holds) straight into
# another prefix than the configured one, with a blank in its name: every installed file that
# names a path names that prefix, the configuration stays inside it, the caches are refreshed for
# it, and the MIME type and the thumbnailer below need nothing else.
moved="$work/x y/usr"
cmake --install "$build" --prefix "$moved" --component frames > "$work/moved.log" 2>&1 ||
  fail "install into another prefix: $(cat "$work/moved.log")"
[[ -f $moved/etc/vmxmk/vmxmk.ini ]] || fail "the configuration is not inside the prefix $moved"
named=$(grep -rl -e "$prefix/" "$moved/lib/systemd" "$moved/etc" "$moved/libexec" \
  "$moved/share/thumbnailers" 2> /dev/null)
[[ $prefix == "$moved" || -z $named ]] || fail "the configured prefix $prefix is named in: $named"
grep -qx "ExecStart=@\"$moved/bin/vmxmk\" \"$moved/etc/vmxmk/vmxmk\" -server" \
  "$moved/lib/systemd/system/vmxmk.service" ||
  fail "moved vmxmk.service: $(grep ExecStart "$moved/lib/systemd/system/vmxmk.service")"
if need systemd-analyze "the moved unit not verified"; then
  quiet "systemd-analyze verify (moved)" env MANPATH="$moved/share/man" \
    systemd-analyze verify --man=yes "$moved/lib/systemd/system/vmxmk.service" \
    "$moved/lib/systemd/system/vmxmk.socket"
fi
# The program under the name the moved unit gives it reads the moved configuration.
out=$(exec -a "$moved/etc/vmxmk/vmxmk" "$moved/bin/vmxmk" -seqid 1 2>&1)
[[ $out == *"/var/lib/vmxmk/in/1.xml"* && $out != *"invalid config key"* ]] ||
  fail "vmxmk with the moved configuration: $out"

# The MIME type ships with the compiler's files: with them alone (the install above), it names a
# frame file by its extension and by its content.
if need update-mime-database "MIME type not checked" && need gio "MIME type not checked"; then
  mime_share=$moved/share
  [[ -f $mime_share/mime/mime.cache ]] || fail "no MIME cache after the install"
  for frame in sample.vmf noextension; do
    got=$(XDG_DATA_DIRS=$mime_share:/usr/share gio info -a standard::content-type \
      "$work/$frame" | sed -n 's/^ *standard::content-type: //p')
    [[ $got == application/x-vimox-frame ]] || fail "gio info on $frame: $got"
  done
  got=$(XDG_DATA_DIRS=$mime_share:/usr/share gio info -a standard::content-type "$work/text" |
    sed -n 's/^ *standard::content-type: //p')
  [[ $got != application/x-vimox-frame ]] || fail "gio calls a text file a frame"
fi

# Thumbnailer: the entry names the installed script, and the script, run as the entry says with
# nothing else set, makes a PNG of the rendered frame.
if [[ -n $vmftool ]]; then
  entry=$share/thumbnailers/vimox-frame.thumbnailer
  grep -qx "Exec=$prefix/libexec/vimox-frames/vmf-thumbnailer %s %i %o" "$entry" ||
    fail "thumbnailer entry: $(cat "$entry")"
  entry=$moved/share/thumbnailers/vimox-frame.thumbnailer
  thumbnailer=$moved/libexec/vimox-frames/vmf-thumbnailer
  grep -qx "TryExec=$thumbnailer" "$entry" && grep -qx "Exec=\"$thumbnailer\" %s %i %o" "$entry" ||
    fail "moved thumbnailer entry: $(cat "$entry")"
  # A sanitizer's renderer cannot start under a bound on its address space.
  [[ -z ${VMX_SANITIZE:-} ]] || export VMF_THUMBNAILER_LIMITS=address=0
  env -u VMFTOOL "$thumbnailer" 32 "$work/noextension" "$work/thumbnail" \
    > "$work/thumbnailer.log" 2>&1 || fail "thumbnailer: $(cat "$work/thumbnailer.log")"
  got=$(file -b "$work/thumbnail")
  [[ $got == "PNG image data, 32 x 24,"* ]] || fail "thumbnail: $got"
  # The rendered frame, not the bare photo: the sample rounds its corners, which stay clear.
  env -u VMFTOOL "$thumbnailer" 64 "$work/noextension" "$work/full.png" \
    > "$work/thumbnailer.log" 2>&1 || fail "thumbnailer: $(cat "$work/thumbnailer.log")"
  if command -v vips > /dev/null; then
    corner=$(vips getpoint "$work/full.png" 0 0 | awk '{ print $4 }')
    [[ $corner == 0 ]] || fail "thumbnail corner is not clear: alpha $corner"
  fi
else
  skip "vmftool is not built: thumbnailer not checked"
fi

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed ($skipped skipped)"
