#!/usr/bin/env bash
# Installs every Debian package that building, testing, the demo and the benchmarks need.
# Idempotent: packages already present are left alone, and apt is not touched when nothing is missing.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config git clang lld
  # test framework and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev hyperfine time
  # libraries the system links against
  zlib1g-dev libjpeg62-turbo-dev libpng-dev libtiff-dev liblcms2-dev
  libcairo2-dev libpixman-1-dev libfreetype-dev libfontconfig-dev fonts-dejavu-core
  libxml2-dev libmagickcore-6.q16-dev duktape-dev libosmesa6-dev libglu1-mesa-dev libgsf-1-dev nettle-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
  # GDI+ (loaded at run time) and the logon check of impersonation
  libgdiplus libpam0g-dev
  # the settings program: Qt 5 Widgets (with the TIFF picture plug-in) and a virtual X display for its tests
  qtbase5-dev qt5-image-formats-plugins xvfb xauth
  # oracles used by the tests
  imagemagick-6.q16 ffmpeg ghostscript libimage-exiftool-perl libtiff-tools libjpeg-turbo-progs
  poppler-utils jbig2dec liblcms2-utils python3-olefile qpdf exiv2 t1utils fonts-urw-base35
  python3-fonttools fonttools mupdf-tools poppler-data fonts-liberation2 fonts-noto-cjk
  # a pure-PostScript library the interpreter runs beside Ghostscript (MIT licence)
  libpostscriptbarcode
  # peers of the benchmarks
  libvips-tools groff-base
  # the writers of the real documents the page table renders (tests/realdocs)
  groff enscript gnuplot-nox graphviz
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
