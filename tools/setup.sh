#!/usr/bin/env bash
# Installs the Debian packages that building and running Pim need; with --test,
# also what only the tests need (real browsers, fuzzing tools, ...).
# Idempotent and quiet when everything is present.
set -euo pipefail

packages=(
  cmake make g++ pkg-config clang-format
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-qpa-plugins
  nlohmann-json3-dev libplist-dev libpugixml-dev
  libcanberra-dev sound-theme-freedesktop
  fonts-dejavu-core
)

test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth libxcb1-dev
)

if [ "${1:-}" = "--test" ]; then
  packages+=("${test_packages[@]}")
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  sudo=()
else
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
