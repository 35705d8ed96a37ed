#!/usr/bin/env bash
# Installs every Debian package the runner, its tests and its benchmarks need; with
# "fuzz", also the compiler and runtime the fuzz targets are built with (make fuzz).
# Does nothing when all of them are present. Runs as root or through sudo.
set -euo pipefail

PACKAGES=(
  # build
  build-essential cmake ninja-build ccache pkg-config clang-format
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev lua5.4 luajit love
  # libraries
  zlib1g-dev libpng-dev libjpeg62-turbo-dev libgif-dev libjson-c-dev libzip-dev
  libvorbisidec-dev libopenal-dev libalut-dev libfreetype-dev libfontconfig-dev
  libbox2d-dev libsdl2-dev libgl-dev libgl1-mesa-dri libegl-dev
  glslang-dev spirv-cross libspirv-cross-c-shared-dev
  libcurl4-openssl-dev libssl-dev libffi-dev libmpg123-dev
  # test tools
  vorbis-tools lame sox fonts-dejavu-core openssl xvfb
)
if [ "${1:-}" = "fuzz" ]; then
  # libFuzzer and clang's sanitizer runtimes
  PACKAGES+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
