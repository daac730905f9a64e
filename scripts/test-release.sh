#!/usr/bin/env bash
# The release, checked as people get it. Builds the Debian package from build-release (the
# demo command's Release build, see build-player.sh) and the portable folder from
# build-portable, checks them here (lintian, desktop-file-validate, the glibc bound of every
# ELF file in the portable folder, the archives' size), then runs them in minimal Debian 12
# roots (mmdebstrap --variant=minbase with the GL driver stack only), made once and cached in
# the Release build folder's release-roots/:
#   - the portable folder unpacked read-only and run by a user who is not root: three
#     headless screenshots pixel-identical to the build folder's (one with the demo's text),
#     --help, one-line errors for --export without ffmpeg and for the dialog without GTK,
#     and nothing written into the folder;
#   - in a second root, the package installed with apt-get (which pulls its dependencies), a
#     screenshot as a user, its man page, and a purge that leaves no file behind.
# Needs root (or sudo) for the roots, and the package registry for apt-get.
set -euo pipefail
cd "$(dirname "$0")/.."

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo -n)
jobs=$(nproc)
status=0
fail() {
  echo "release check: $*" >&2
  status=1
}
step() {
  echo "release check: $*"
}

# ---- Build ----

# The Release build folder of the demo command (named through a variable: the newcomer check
# holds every literal path under it to exist after build-player.sh).
release=build-release
./scripts/build-player.sh
cmake --build "$release" -j "$jobs" --target halvik_release
(cd "$release" && cpack -G DEB > cpack.log 2>&1) || { cat "$release/cpack.log"; exit 1; }
cmake -S . -B build-portable -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVIK_TESTS=OFF \
  -DHALVIK_BENCH=OFF -DHALVIK_PORTABLE=ON > build-portable.configure.log 2>&1 \
  || { cat build-portable.configure.log; exit 1; }
cmake --build build-portable -j "$jobs"
(cd build-portable && cpack > cpack.log 2>&1) || { cat build-portable/cpack.log; exit 1; }

version=$("$release/halvik" --version | awk '{ print $2 }')
deb=$release/packages/halvik_${version}_amd64.deb
name=halvik-${version}-linux-x86_64
tarball=build-portable/packages/$name.tar.gz
zipfile=build-portable/packages/$name.zip
for file in "$deb" "$tarball" "$zipfile"; do
  [ -f "$file" ] || { echo "release check: the build made no $file" >&2; exit 1; }
done

scratch=$(mktemp -d /tmp/halvik-release.XXXXXX)
mounts=()
cleanup() {
  local i
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
    "${as_root[@]}" umount -l "${mounts[$i]}" 2> /dev/null || true
  done
  "${as_root[@]}" rm -rf "$scratch"
}
trap cleanup EXIT

# ---- Checks on this machine ----

step "lintian $deb"
lintian --no-tag-display-limit "$deb" > "$scratch/lintian.txt" 2>&1 || true
grep -E '^[EW]: ' "$scratch/lintian.txt" | sed 's/^/  /' || true
if grep -q '^E: ' "$scratch/lintian.txt"; then
  fail "lintian reports errors"
fi
echo "  $(grep -c '^E: ' "$scratch/lintian.txt" || true) errors," \
  "$(grep -c '^W: ' "$scratch/lintian.txt" || true) warnings"

dpkg-deb -x "$deb" "$scratch/deb-tree"
desktop-file-validate "$scratch/deb-tree/usr/share/applications/halvik.desktop" \
  || fail "the desktop entry does not validate"
for page in halvik halvik-tool; do
  [ -f "$scratch/deb-tree/usr/share/man/man1/$page.1.gz" ] || fail "the package has no $page(1)"
done
icon=$scratch/deb-tree/usr/share/icons/hicolor/256x256/apps/halvik.png
[ "$(ffprobe -v error -show_entries stream=width,height -of csv=p=0 "$icon")" = "256,256" ] \
  || fail "the icon is not 256x256"

mkdir -p "$scratch/portable"
tar -C "$scratch/portable" -xzf "$tarball"
folder=$scratch/portable/$name
diff <(tar -tzf "$tarball" | sed 's|/$||' | sort) <(unzip -Z1 "$zipfile" | sed 's|/$||' | sort) \
  > /dev/null || fail "the .zip and the .tar.gz hold different files"

# Every ELF file's glibc symbol versions (its version references) and C++ runtime.
step "glibc bound of the portable folder"
highest=0.0
while IFS= read -r -d '' file; do
  [ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" = '177ELF' ] || continue
  needed=$(objdump -p "$file" | grep -oE 'GLIBC_[0-9]+\.[0-9]+(\.[0-9]+)?' \
    | sed 's/GLIBC_//' | sort -V | tail -1)
  [ -n "$needed" ] || continue
  highest=$(printf '%s\n%s\n' "$highest" "$needed" | sort -V | tail -1)
  if [ "$(printf '%s\n%s\n' "$needed" 2.35 | sort -V | tail -1)" != 2.35 ]; then
    fail "${file#"$folder"/} needs GLIBC_$needed, more than GLIBC_2.35"
  fi
  if objdump -p "$file" | grep -qE 'NEEDED +libstdc\+\+'; then
    fail "${file#"$folder"/} needs the shared C++ runtime"
  fi
done < <(find "$folder" -type f -print0)
echo "  the highest glibc version any ELF file needs: GLIBC_$highest"

# The setup dialog takes every library from the system (GTK and the glib, fonts and
# accessibility libraries it must agree with), none from the folder.
step "the setup dialog's program in the portable folder"
if [ ! -x "$folder/lib/halvik-setup" ]; then
  fail "the portable folder has no lib/halvik-setup"
elif objdump -p "$folder/lib/halvik-setup" | grep -qE '^ +(RPATH|RUNPATH) '; then
  fail "lib/halvik-setup has a library path into the folder"
fi
for library in libglib-2.0 libgobject-2.0 libgio-2.0 libfreetype libfontconfig libharfbuzz; do
  if compgen -G "$folder/lib/$library.so*" > /dev/null; then
    fail "lib/ carries $library, which must come from the system (lib/fallback/ holds it)"
  fi
done

limit=$((30 * 1000 * 1000))
for archive in "$tarball" "$zipfile" "$deb"; do
  size=$(stat -c %s "$archive")
  echo "  $(basename "$archive"): $size bytes ($(awk -v s="$size" 'BEGIN { printf "%.1f", s / 1e6 }') MB)"
done
for archive in "$tarball" "$zipfile"; do
  [ "$(stat -c %s "$archive")" -lt $limit ] || fail "$(basename "$archive") is 30 MB or more"
done

# ---- Minimal roots ----

roots=$release/release-roots
# cached_root TAR RECIPE WHAT: makes the root TAR with the mmdebstrap command RECIPE, unless
# the cached one was made with the same command.
cached_root() {
  local tarball=$1 recipe=$2 what=$3
  if [ ! -f "$tarball" ] || [ "$(cat "$tarball.recipe" 2> /dev/null)" != "$recipe" ]; then
    step "making the $what ($recipe; a minute or two)"
    mkdir -p "$roots"
    rm -f "$tarball" "$tarball.recipe"
    # (mmdebstrap tells the output's format by its name's ending.)
    "${as_root[@]}" $recipe "$roots/partial.tar" > "$scratch/mmdebstrap.log" 2>&1 \
      || { cat "$scratch/mmdebstrap.log"; exit 1; }
    "${as_root[@]}" mv "$roots/partial.tar" "$tarball"
    echo "$recipe" > "$tarball.recipe"
  fi
}
base=$roots/bookworm-gl.tar
cached_root "$base" "mmdebstrap --variant=minbase --include=libgl1,libegl1,libgl1-mesa-dri bookworm" \
  "minimal root"

# make_root DIR [TAR]: a fresh root from the cached one (the minimal one unless TAR names
# another), with /proc and a user "viewer".
make_root() {
  local root=$1
  mkdir -p "$root"
  "${as_root[@]}" tar -C "$root" -xf "${2:-$base}"
  "${as_root[@]}" mount -t proc proc "$root/proc"
  mounts+=("$root/proc")
  "${as_root[@]}" chroot "$root" useradd --create-home viewer
}

# as_viewer ROOT COMMAND...: runs COMMAND in ROOT as the user, in a bare environment (no
# display), from the user's home folder.
as_viewer() {
  local root=$1; shift
  local ids
  ids=$(awk -F: '$1 == "viewer" { print $3 ":" $4 }' "$root/etc/passwd")
  "${as_root[@]}" chroot --userspec="$ids" "$root" /usr/bin/env -i --chdir=/home/viewer \
    HOME=/home/viewer PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 "$@"
}

# same_pixels A B: the two PNG files decode to the same RGBA pixels.
same_pixels() {
  local a b
  a=$(ffmpeg -nostdin -v error -i "$1" -f rawvideo -pix_fmt rgba - | sha256sum)
  b=$(ffmpeg -nostdin -v error -i "$2" -f rawvideo -pix_fmt rgba - | sha256sum)
  [ "$a" = "$b" ]
}

# one_line TEXT: TEXT is a single line.
one_line() {
  [ -n "$1" ] && [ "$(printf '%s\n' "$1" | wc -l)" -eq 1 ]
}

shot_options=(--size 480x270 --aspect 16:9)
shot_times=(5 30 100)
for t in "${shot_times[@]}"; do
  "$release/halvik" --at "$t" --screenshot "$scratch/build-$t.png" "${shot_options[@]}" \
    2> /dev/null || fail "the build folder's halvik --at $t --screenshot failed"
done

# ---- The portable folder, read-only, as a user ----

step "the portable folder in a minimal root, read-only, as a user"
root=$scratch/portable-root
make_root "$root"
opt=$root/opt/$name
"${as_root[@]}" cp -a "$folder" "$root/opt/"
"${as_root[@]}" mount --bind "$opt" "$opt"
mounts+=("$opt")
"${as_root[@]}" mount -o remount,bind,ro "$opt"
listing() { (cd "$opt" && find . -printf '%p %s %m %T@\n' | sort | sha256sum); }
before=$(listing)

for t in "${shot_times[@]}"; do
  if as_viewer "$root" "/opt/$name/halvik" --at "$t" --screenshot "/home/viewer/shot-$t.png" \
    "${shot_options[@]}" 2> "$scratch/shot-$t.err"; then
    "${as_root[@]}" cp "$root/home/viewer/shot-$t.png" "$scratch/portable-$t.png"
    same_pixels "$scratch/portable-$t.png" "$scratch/build-$t.png" \
      || fail "the portable folder's frame at $t s differs from the build folder's"
  else
    fail "the portable screenshot at $t s failed: $(tr '\r' '\n' < "$scratch/shot-$t.err" | tail -1)"
  fi
done

as_viewer "$root" "/opt/$name/halvik" --help > "$scratch/help.txt" 2>&1 \
  && grep -q 'Usage: halvik' "$scratch/help.txt" || fail "halvik --help failed in the root"
as_viewer "$root" "/opt/$name/halvik-tool" --version > /dev/null 2>&1 \
  || fail "halvik-tool --version failed in the root"

# No ffmpeg in the root: one line saying so, a failure, and no file.
if as_viewer "$root" "/opt/$name/halvik" --export /home/viewer/demo.mkv --to 0.5 \
  --size 160x90 > /dev/null 2> "$scratch/export.err"; then
  fail "--export without ffmpeg succeeded"
fi
export_error=$(tr '\r' '\n' < "$scratch/export.err" | grep '^halvik: ' || true)
one_line "$export_error" && grep -q ffmpeg <<< "$export_error" \
  || fail "--export without ffmpeg did not say so in one line: $(cat "$scratch/export.err")"
echo "  without ffmpeg: $export_error"
[ ! -e "$root/home/viewer/demo.mkv" ] || fail "--export without ffmpeg left a file"

# No GTK in the root: one line saying the dialog is missing, then the defaults, which find
# no display here (the error that follows is the window's).
as_viewer "$root" "/opt/$name/halvik" > /dev/null 2> "$scratch/dialog.err" || true
gtk_lines=$(grep -c 'GTK' "$scratch/dialog.err" || true)
[ "$gtk_lines" -eq 1 ] && head -1 "$scratch/dialog.err" | grep -q 'default settings' \
  || fail "without GTK the player did not say so in one line: $(cat "$scratch/dialog.err")"
echo "  without GTK: $(head -1 "$scratch/dialog.err")"

[ "$(listing)" = "$before" ] || fail "the portable folder changed while it ran"

# ---- The Debian package, installed with apt-get ----

step "the package in a second minimal root, with apt-get"
root=$scratch/deb-root
make_root "$root"
"${as_root[@]}" cp /etc/resolv.conf "$root/etc/resolv.conf"
archives=$roots/apt-archives
mkdir -p "$archives/partial"
"${as_root[@]}" mount --bind "$archives" "$root/var/cache/apt/archives"
mounts+=("$root/var/cache/apt/archives")
"${as_root[@]}" cp "$deb" "$root/tmp/"
in_root() { "${as_root[@]}" chroot "$root" /usr/bin/env DEBIAN_FRONTEND=noninteractive "$@"; }
in_root apt-get update -qq > "$scratch/apt.log" 2>&1 || { cat "$scratch/apt.log"; exit 1; }
in_root apt-get install -y -qq --no-install-recommends man-db >> "$scratch/apt.log" 2>&1 \
  || { cat "$scratch/apt.log"; exit 1; }
# Everything but what changes by itself (caches, logs, package lists, the user's files).
files() {
  "${as_root[@]}" find "$root" -xdev \( -path "$root/proc" -o -path "$root/tmp" \
    -o -path "$root/var/cache" -o -path "$root/var/lib/apt" -o -path "$root/var/lib/dpkg" \
    -o -path "$root/var/log" -o -path "$root/home" \) -prune -o -print | sed "s|^$root||" \
    | sort
}
package=/tmp/$(basename "$deb")
set_up=$(grep -c '^Setting up' "$scratch/apt.log" || true)
if in_root apt-get install -y -qq --no-install-recommends "$package" >> "$scratch/apt.log" 2>&1
then
  set_up=$(($(grep -c '^Setting up' "$scratch/apt.log" || true) - set_up))
  echo "  apt-get installed it and $((set_up - 1)) packages it depends on"
  if as_viewer "$root" halvik --at 30 --screenshot /home/viewer/deb-30.png "${shot_options[@]}" \
    2> "$scratch/deb-shot.err"; then
    "${as_root[@]}" cp "$root/home/viewer/deb-30.png" "$scratch/deb-30.png"
    same_pixels "$scratch/deb-30.png" "$scratch/build-30.png" \
      || fail "the package's frame at 30 s differs from the build folder's"
  else
    fail "halvik --screenshot from the package failed: $(tr '\r' '\n' < "$scratch/deb-shot.err" | tail -1)"
  fi
  as_viewer "$root" env MANPAGER=cat MANWIDTH=80 man halvik > "$scratch/man.txt" 2>&1 \
    && grep -q 'plays the real-time demo' "$scratch/man.txt" \
    || fail "man halvik shows no page: $(head -3 "$scratch/man.txt")"
  as_viewer "$root" halvik > /dev/null 2> "$scratch/deb-dialog.err" || true
  head -1 "$scratch/deb-dialog.err" | grep -q 'GTK' \
    || fail "the package without GTK did not say so: $(cat "$scratch/deb-dialog.err")"

  # Removed, the package leaves none of its files; installed, used and purged again (its
  # dependencies now in place), it leaves the root as it found it.
  in_root dpkg -L halvik > "$scratch/package-files.txt"
  in_root apt-get purge -y -qq halvik >> "$scratch/apt.log" 2>&1 || fail "apt-get purge halvik failed"
  files > "$scratch/files-before.txt"
  while read -r path; do
    if [ -e "$root$path" ] && [ ! -d "$root$path" ]; then
      fail "purging the package left $path"
    fi
  done < "$scratch/package-files.txt"
  in_root apt-get install -y -qq --no-install-recommends "$package" >> "$scratch/apt.log" 2>&1 \
    || fail "installing the package again failed"
  as_viewer "$root" halvik --at 1 --screenshot /home/viewer/again.png --size 64x36 \
    > /dev/null 2>&1 || fail "the package installed again does not run"
  in_root apt-get purge -y -qq halvik >> "$scratch/apt.log" 2>&1 || fail "apt-get purge halvik failed"
  files > "$scratch/files-after.txt"
  diff "$scratch/files-before.txt" "$scratch/files-after.txt" > "$scratch/left.txt" \
    || fail "installing, running and purging the package changed: $(tr '\n' ' ' < "$scratch/left.txt")"
  echo "  a screenshot as a user, man halvik, and a purge that leaves nothing: checked"
else
  tail -20 "$scratch/apt.log"
  fail "apt-get install ./$(basename "$deb") failed"
fi

# ---- The portable folder on a current desktop ----

# A minimal Debian 13 desktop root (glibc 2.41, its own GTK 3 and glib, PulseAudio): with no
# options the setup dialog shows, Enter starts the demo, which draws and plays into the
# sound server's null sink, Escape ends it with code 0, and stderr holds only the player's
# own lines; on a display smaller than the default 1024x768 the defaults still play.
desktop_base=$roots/trixie-desktop.tar
cached_root "$desktop_base" "mmdebstrap --variant=minbase --include=libgl1,libegl1,libgl1-mesa-dri,xvfb,xauth,xdotool,x11-apps,libgtk-3-0t64,libasound2t64,libpulse0,pulseaudio,pulseaudio-utils,librsvg2-common,shared-mime-info trixie" \
  "Debian 13 desktop root"
step "the portable folder in a Debian 13 desktop root, read-only, as a user"
root=$scratch/desktop-root
make_root "$root" "$desktop_base"
"${as_root[@]}" cp -a "$folder" "$root/opt/"
"${as_root[@]}" mount --bind "$root/opt/$name" "$root/opt/$name"
mounts+=("$root/opt/$name")
"${as_root[@]}" mount -o remount,bind,ro "$root/opt/$name"
"${as_root[@]}" cp scripts/release-desktop-check.sh "$root/usr/local/bin/"
# (as_viewer's bare environment: the check sets up its display and sound server itself)
# The runs: the dialog on a usual screen and on a small one, and the defaults without the
# dialog (--fullscreen) on a screen that has no 1024x768 mode.
for run in 1280x1024 800x600 800x600-fullscreen; do
  size=${run%%-*}
  options=()
  [ "$run" = "$size" ] || options=("--${run#*-}")
  out=/home/viewer/desktop-$run
  as_viewer "$root" /usr/local/bin/release-desktop-check.sh "/opt/$name/halvik" "$size" "$out" \
    "${options[@]}" || fail "on the $run desktop: $(tail -1 "$root$out/steps.log" 2> /dev/null)"
  result=$scratch/desktop-$run
  "${as_root[@]}" cp -r "$root$out" "$result"
  "${as_root[@]}" chown -R "$(id -u)" "$result"
  code=$(cat "$result/exit-code" 2> /dev/null || echo none)
  [ "$code" = 0 ] || fail "on the $run desktop the player ended with code $code"
  # The dialog on the screen: the X screen shot while it showed is not one colour.
  for shot in dialog demo; do
    if [ -f "$result/$shot.xwd" ]; then
      ffmpeg -nostdin -v error -y -i "$result/$shot.xwd" "$result/$shot.png" \
        || fail "the $run desktop's $shot screenshot cannot be read"
      colours=$(ffmpeg -nostdin -v error -i "$result/$shot.png" -f rawvideo -pix_fmt rgb24 - \
        | od -An -v -tx1 -w3 | sort -u | wc -l)
      [ "$colours" -gt 10 ] || fail "the $run desktop's $shot screenshot shows nothing ($colours colours)"
    fi
  done
  # Sound reached the sink: the recording is not silent.
  peak=$(ffmpeg -nostdin -hide_banner -f s16le -ar 44100 -ac 2 -i "$result/sound.raw" \
    -af volumedetect -f null - 2>&1 | sed -n 's/.*max_volume: \(-\?[0-9.]*\) dB.*/\1/p')
  if [ -z "$peak" ] || awk -v p="$peak" 'BEGIN { exit !(p < -50) }'; then
    fail "on the $run desktop no sound reached the sound server (peak ${peak:-none} dB)"
  fi
  if [ ${#options[@]} -gt 0 ]; then
    grep -q 'scaled to fit' "$result/player.err" \
      || fail "on the $run desktop the player did not say it scales the picture to fit"
  fi
  # Nothing on stderr the player did not write.
  others=$(grep -v '^halvik: ' "$result/player.err" || true)
  [ -z "$others" ] || fail "on the $run desktop stderr holds lines not the player's: $others"
  steps="dialog, Enter, "
  [ ${#options[@]} -eq 0 ] || steps="${options[*]}: "
  echo "  $run: ${steps}picture, sound (peak $peak dB), Escape with code 0;" \
    "stderr: $(tr '\n' ' ' < "$result/player.err")"
done
# HALVIK_RELEASE_SHOTS=FOLDER keeps the desktop runs' screenshots there, to look at.
if [ -n "${HALVIK_RELEASE_SHOTS:-}" ]; then
  mkdir -p "$HALVIK_RELEASE_SHOTS"
  for result in "$scratch"/desktop-*/; do
    for shot in "$result"*.png; do
      [ -f "$shot" ] && cp "$shot" "$HALVIK_RELEASE_SHOTS/$(basename "$result")-$(basename "$shot")"
    done
  done
fi

if [ $status -eq 0 ]; then
  echo "release check: $(basename "$deb"), $(basename "$tarball") and $(basename "$zipfile")" \
    "install and run as users get them"
fi
exit $status
