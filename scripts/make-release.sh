#!/usr/bin/env bash
# Makes a release: builds in Release from clean folders (build-dist-deb and
# build-dist-portable) and writes into dist/ the Debian package halvik_VERSION_amd64.deb, the
# portable folder as halvik-VERSION-linux-x86_64.tar.gz and .zip, and SHA256SUMS. With
# --video it also renders the demo's reference video for party organisers (1920x1080,
# 60 fps, h264 and AAC, the whole demo) into dist/halvik-VERSION-1080p60.mp4; a software GL
# renderer takes well over an hour for it (about 25 s per second of the demo).
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: scripts/make-release.sh [--video]"
  echo "Builds the Debian package and the portable folder (.tar.gz, .zip) into dist/, with"
  echo "SHA256SUMS; --video also renders the 1080p60 reference video."
}
video=0
for argument in "$@"; do
  case $argument in
    --video) video=1 ;;
    -h | --help) usage; exit 0 ;;
    *) echo "make-release: unknown option '$argument'" >&2; usage >&2; exit 2 ;;
  esac
done

./scripts/install-deps.sh
jobs=$(nproc)

# configure FOLDER [cmake options]: a clean Release configuration.
configure() {
  local folder=$1; shift
  rm -rf "$folder"
  mkdir -p "$folder"
  cmake -S . -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVIK_TESTS=OFF \
    -DHALVIK_BENCH=OFF "$@" > "$folder.configure.log" 2>&1 \
    || { cat "$folder.configure.log"; exit 1; }
}

echo "make-release: the Debian package (build-dist-deb)"
configure build-dist-deb
cmake --build build-dist-deb -j "$jobs"
(cd build-dist-deb && cpack -G DEB > cpack.log) || { cat build-dist-deb/cpack.log; exit 1; }

echo "make-release: the portable folder (build-dist-portable)"
configure build-dist-portable -DHALVIK_PORTABLE=ON
cmake --build build-dist-portable -j "$jobs"
(cd build-dist-portable && cpack > cpack.log) || { cat build-dist-portable/cpack.log; exit 1; }

version=$(build-dist-deb/halvik --version | awk '{ print $2 }')
mkdir -p dist
rm -f dist/halvik_*.deb dist/halvik-*.tar.gz dist/halvik-*.zip dist/SHA256SUMS
cp build-dist-deb/packages/halvik_"$version"_amd64.deb dist/
cp build-dist-portable/packages/halvik-"$version"-linux-x86_64.tar.gz dist/
cp build-dist-portable/packages/halvik-"$version"-linux-x86_64.zip dist/

if [ $video -eq 1 ]; then
  echo "make-release: the reference video (1920x1080, 60 fps; with a software GL renderer this takes over an hour)"
  rm -f dist/halvik-"$version"-1080p60.mp4
  build-dist-deb/halvik --export dist/halvik-"$version"-1080p60.mp4 --size 1920x1080 \
    --aspect 16:9 --fps 60 --quality high --samples 4 --encoder-preset slow
fi

(cd dist && sha256sum -- halvik[_-]"$version"* > SHA256SUMS)
echo "make-release: $(build-dist-deb/halvik --version) in dist/:"
(cd dist && ls -l -- halvik[_-]"$version"* SHA256SUMS)
