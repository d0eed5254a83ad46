#!/usr/bin/env bash
# Installs the Debian packages that building and running Pim need; with --test,
# also what only the tests need (real browsers, fuzzing tools, ...).
# Idempotent and quiet when everything is present.
set -euo pipefail

packages=(
  cmake make g++ pkg-config clang-format
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-qpa-plugins
  nlohmann-json3-dev libplist-dev libpugixml-dev libssl-dev
  libcanberra-dev libasound2-dev sound-theme-freedesktop libxcb1-dev libglib2.0-dev
  fonts-dejavu-core
)

test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth openbox chromium firefox-esr
  clang-14 libclang-rt-14-dev libfuzzer-14-dev
  desktop-file-utils
)

if [ "${1:-}" = "--test" ]; then
  packages+=("${test_packages[@]}")
fi

if [ "$(id -u)" -eq 0 ]; then
  sudo=()
else
  sudo=(sudo)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Firefox takes an unsigned extension silently only from its system folder. It
# stays dormant there until the user switches Firefox on in Pim, which writes
# the per-user host manifest; tools/remove-bridge.sh takes it away again.
firefox_extension=/usr/share/mozilla/extensions/{ec8030f7-c20a-464f-9b0e-13a3a9e97384}/pim-bridge@pim.invalid
source_extension="$(cd "$(dirname "$0")/../browser-extension" && pwd)"
if command -v firefox >/dev/null || command -v firefox-esr >/dev/null; then
  up_to_date=1
  for f in "$source_extension"/manifest.json "$source_extension"/*.js; do
    cmp -s "$f" "$firefox_extension/$(basename "$f")" || up_to_date=0
  done
  if [ "$up_to_date" -eq 0 ]; then
    echo "Installing the Pim extension for Firefox into $firefox_extension"
    "${sudo[@]}" rm -rf "$firefox_extension"
    "${sudo[@]}" install -d -m 0755 "$firefox_extension" &&
      "${sudo[@]}" install -m 0644 "$source_extension"/manifest.json "$source_extension"/*.js "$firefox_extension/" ||
      echo "Could not install the Firefox extension; Pim can still watch Chromium-family browsers." >&2
  fi
fi
