#!/usr/bin/env bash
# Each start's inventory holds tp_good.dll and none of the libraries under built-in names.
set -euo pipefail
. "$(dirname "$0")/check-lib.sh"
fail=0
plugins="$(target_path "$(cd "$APP" && pwd)")${sep}plugins${sep}"
for name in OrlanExport.dll HostBridge.dll TextureBaker.dll; do cp "$APP/plugins/tp_good.dll" "$APP/plugins/$name"; done
printf 'window open\n' >"$APP/again.host"
inventory() { # WHAT: the libraries of the inventory's records
  local libraries
  libraries=$(cut -f7 "$APP/PlugInIDFileName.txt" | tr -d '\r' | sort -u)
  [ "$libraries" = "${plugins}tp_good.dll" ] || { printf 'FAIL: %s: the inventory names\n%s\n' "$1" "$libraries" >&2; fail=1; }
}
: >"$APP/OrlanPlugin_unload_list.txt"
run_host "$APP/again.host" "$APP/emptied.txt" || { echo "FAIL: the start with an emptied list failed" >&2; exit 1; }
inventory "an emptied list"
rm "$APP/OrlanPlugin_unload_list.txt" "$APP/PlugInIDFileName.txt"
mkdir "$APP/OrlanPlugin_unload_list.txt"
run_host "$APP/again.host" "$APP/unusable.txt" || { echo "FAIL: the start with a folder for the list failed" >&2; exit 1; }
[ -d "$APP/OrlanPlugin_unload_list.txt" ] || { echo "FAIL: the folder in the list's place is gone" >&2; fail=1; }
inventory "a list that can be neither read nor created"
exit $fail
