#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the program need.
# Quick when everything is present: apt runs only for what is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache mold
  clang  # the compiler of the program and of its tests
  qtbase5-dev qttools5-dev qttools5-dev-tools libqt5svg5-dev
  qttranslations5-l10n  # the toolkit's own texts (standard buttons, the file dialog) in the operator's language
  libcurl4-openssl-dev zlib1g-dev liblua5.4-dev libalglib-dev proj-data proj-bin
  portaudio19-dev nlohmann-json3-dev libasio-dev
  libmpg123-dev  # the MPEG audio frame decoder of the event sounds
  lame  # the audio tests encode their MP3 test sounds with it
  sox  # the audio tests make their 8-bit WAVE files with it
  libspdlog-dev libfmt-dev libzip-dev zip unzip libssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth iproute2 util-linux time python3 python3-crcmod python3-numpy libc-bin tzdata locales
  python3-openpyxl  # the isobar journal tests make and read workbooks with it
  ca-certificates openssl
  python3-aiosmtpd media-types curl  # the mail tests' SMTP peer; the MIME table checked against mime.types; the mail benchmark's peer upload
  libeccodes-tools libeccodes-dev  # BUFR checked by ecCodes: tools in the tests, the library in the benchmark only
  graphviz  # dot and tred draw the library graph of docs/architecture.md at build time
  lua5.4  # the Lua tests hold the linked library's messages to the stock interpreter's
  fonts-dejavu-core  # the configuration UI tests measure font metrics and take screenshots in it
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The tests run under locales whose decimal separator is a comma.
for loc in de_DE ru_RU; do
  if ! locale -a 2>/dev/null | grep -qix "${loc}.utf-\?8"; then
    echo "setup: generating ${loc}.UTF-8"
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    $SUDO localedef -i "$loc" -f UTF-8 "${loc}.UTF-8"
  fi
done
