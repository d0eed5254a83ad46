#!/usr/bin/env bash
# Fails when a source file includes a header from higher up the stack than its own
# folder, or from a sibling it must not know. Each line of the table: a folder under
# src/, then the include prefixes (extended regular expressions, matched at the start
# of the quoted include path) that its files must not use. A folder's rules hold for
# its subfolders too, which add their own.
set -uo pipefail
cd "$(dirname "$0")/.."

upper_app='app/|dashboard/|selfcheck/'
table=(
  "osa                 platform/|bridge/|browser/|model/|companion/|$upper_app"
  "platform            bridge/|browser/|model/|companion/|$upper_app"
  "platform/core       platform/(desktop|ui)/"
  "platform/desktop    platform/ui/"
  "platform/ui         platform/desktop/"
  "platform/desktop/x11 platform/(core|ui)/|platform/desktop/[A-Z]"
  "bridge              browser/|model/|companion/|$upper_app"
  "bridge/wire         osa/|platform/|bridge/[A-Z]|bridge/(host|pack)/"
  "bridge/host         osa/|platform/|bridge/[A-Z]|bridge/pack/"
  "bridge/pack         osa/|platform/|bridge/[A-Z]|bridge/(host|wire)/"
  "browser             model/|companion/|$upper_app"
  "model               companion/|$upper_app"
  "companion           $upper_app"
  "app                 dashboard/|selfcheck/"
  "dashboard           selfcheck/"
  "dashboard/style     dashboard/[A-Z]|dashboard/(widgets|pages)/"
  "dashboard/widgets   dashboard/[A-Z]|dashboard/pages/"
  "dashboard/pages     dashboard/[A-Z]"
  "selfcheck           app/|dashboard/"
)

failures=0
for row in "${table[@]}"; do
  read -r folder forbidden <<<"$row"
  [ -d "src/$folder" ] || { echo "no folder src/$folder (update the table)"; failures=$((failures + 1)); continue; }
  while IFS= read -r hit; do
    echo "src/$folder may not include this: $hit"
    failures=$((failures + 1))
  done < <(grep -rEn --include='*.cpp' --include='*.h' "^[[:space:]]*#[[:space:]]*include[[:space:]]+\"($forbidden)" "src/$folder")
done

if [ "$failures" -gt 0 ]; then
  echo "$failures include(s) cross the stack the wrong way"
  exit 1
fi
echo "every include follows the stack"
