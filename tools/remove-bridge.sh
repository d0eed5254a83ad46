#!/usr/bin/env bash
# Removes Pim's tab bridge files for this user: the native messaging host
# manifests and the External Extensions entries of every Chromium-family
# browser, and Firefox's host manifest. Run as root, it also removes the
# Firefox extension from the system folder. Browsers drop the extension at
# their next start.
set -euo pipefail

config="${XDG_CONFIG_HOME:-$HOME/.config}"
host=pim.bridge
removed=0

remove() {
  if [ -e "$1" ]; then
    rm -f -- "$1"
    echo "removed $1"
    removed=1
  fi
}

for browser in chromium google-chrome BraveSoftware/Brave-Browser microsoft-edge vivaldi; do
  remove "$config/$browser/NativeMessagingHosts/$host.json"
  for entry in "$config/$browser/External Extensions"/*.json; do
    [ -f "$entry" ] && grep -q '/pim-bridge\.crx"' "$entry" && remove "$entry"
  done
done
remove "$HOME/.mozilla/native-messaging-hosts/$host.json"

system=/usr/share/mozilla/extensions/{ec8030f7-c20a-464f-9b0e-13a3a9e97384}/pim-bridge@pim.invalid
if [ -d "$system" ]; then
  if [ "$(id -u)" -eq 0 ]; then
    rm -rf -- "$system"
    echo "removed $system"
    removed=1
  else
    echo "run as root to remove $system too"
  fi
fi
[ "$removed" -eq 1 ] || echo "no bridge files found"
