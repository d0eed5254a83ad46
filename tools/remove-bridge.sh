#!/usr/bin/env bash
# Removes Pim's tab bridge files for this user: the native messaging host
# manifests and the External Extensions entries of every Chromium-family
# browser, Firefox's host manifest, and the extension's key and package in
# Pim's data folder. Only what is Pim's by its content goes: a host manifest
# naming the host "pim.bridge", an entry named by Pim's extension id (one that
# Pim's host manifests allow, or the one of the user's key). Anything else in
# those places is left as it is and named, and the script goes on. Run as root,
# it also removes the Firefox extension from the system folder
# (PIM_FIREFOX_SYSTEM_FOLDER, for another layout). Browsers drop the extension
# at their next start; switch the browsers off in Pim first, or Pim's next
# start sets them up again only where their host manifest is still there.
# Exit status 1 when something of Pim's could not be removed.
set -uo pipefail

config="${XDG_CONFIG_HOME:-$HOME/.config}"
data="${XDG_DATA_HOME:-$HOME/.local/share}/pim"
system_folder='/usr/share/mozilla/extensions/{ec8030f7-c20a-464f-9b0e-13a3a9e97384}'
system="${PIM_FIREFOX_SYSTEM_FOLDER:-$system_folder}/pim-bridge@pim.invalid"
host=pim.bridge
addon=pim-bridge@pim.invalid
browsers=(chromium google-chrome BraveSoftware/Brave-Browser microsoft-edge vivaldi)
removed=0
status=0

# A plain file (never through a link) whose text matches the pattern.
holds() {
  [ -f "$1" ] && [ ! -L "$1" ] && grep -Eq -- "$2" "$1" 2>/dev/null
}

remove() {
  if rm -f -- "$1" 2>/dev/null && [ ! -e "$1" ] && [ ! -L "$1" ]; then
    echo "removed $1"
    removed=$((removed + 1))
  else
    echo "could not remove $1" >&2
    status=1
  fi
}

# Something stands at one of Pim's places that is not Pim's: say so and leave it.
leave() {
  if [ -e "$1" ] || [ -L "$1" ]; then
    echo "left $1: not Pim's"
  fi
}

pim_manifest() {
  holds "$1" "\"name\"[[:space:]]*:[[:space:]]*\"${host//./\\.}\""
}

# Pim's extension ids: those its host manifests allow, and the one of the user's key.
ids=()
for browser in "${browsers[@]}"; do
  manifest="$config/$browser/NativeMessagingHosts/$host.json"
  if pim_manifest "$manifest"; then
    while read -r id; do
      ids+=("$id")
    done < <(grep -Eo 'chrome-extension://[a-p]{32}/' "$manifest" | cut -c20-51)
  fi
done
key="$data/bridge-key.pem"
if holds "$key" "PRIVATE KEY" && command -v openssl >/dev/null; then
  id="$(openssl pkey -in "$key" -pubout -outform DER 2>/dev/null | sha256sum | cut -c1-32 | tr '0-9a-f' 'a-p')"
  [[ "$id" =~ ^[a-p]{32}$ ]] && ids+=("$id")
fi

for browser in "${browsers[@]}"; do
  for id in "${ids[@]}"; do
    entry="$config/$browser/External Extensions/$id.json"
    if [ -f "$entry" ] && [ ! -L "$entry" ]; then
      remove "$entry"
    else
      leave "$entry"
    fi
  done
  manifest="$config/$browser/NativeMessagingHosts/$host.json"
  if pim_manifest "$manifest"; then
    remove "$manifest"
  else
    leave "$manifest"
  fi
done

manifest="$HOME/.mozilla/native-messaging-hosts/$host.json"
if pim_manifest "$manifest" && grep -q -- "$addon" "$manifest"; then
  remove "$manifest"
else
  leave "$manifest"
fi

package="$data/pim-bridge.crx"
if [ -f "$package" ] && [ ! -L "$package" ] && [ "$(head -c 4 "$package")" = "Cr24" ]; then
  remove "$package"
else
  leave "$package"
fi
if holds "$key" "PRIVATE KEY"; then
  remove "$key"
else
  leave "$key"
fi

if [ -d "$system" ] && [ ! -L "$system" ] && grep -q -- "$addon" "$system/manifest.json" 2>/dev/null; then
  if [ "$(id -u)" -eq 0 ]; then
    if rm -rf -- "$system"; then
      echo "removed $system"
      removed=$((removed + 1))
    else
      echo "could not remove $system" >&2
      status=1
    fi
  else
    echo "run as root to remove $system too"
  fi
else
  leave "$system"
fi

[ "$removed" -gt 0 ] || echo "no bridge files found"
exit "$status"
