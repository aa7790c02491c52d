#!/usr/bin/env bash
# In code page 932 the scan keeps 表示.dll and ソ.dll out by the unload list and finds
# ソ\tp_good.dll, with the host as tolvex-host.exe and as 表ソ.exe, which finds its folder too.
set -euo pipefail
. "$(dirname "$0")/check-lib.sh"
fail=0
plugins="$(target_path "$(cd "$APP" && pwd)")${sep}plugins${sep}"
cp "$APP/plugins/tp_good.dll" "$APP/plugins/表示.dll"
cp "$APP/plugins/tp_good.dll" "$APP/plugins/ソ.dll"
mkdir "$APP/plugins/ソ"
cp "$APP/plugins/tp_good.dll" "$APP/plugins/ソ/tp_good.dll"
printf '表示.dll\r\nソ.dll\r\n' | iconv -f UTF-8 -t CP932 >>"$APP/OrlanPlugin_unload_list.txt"
cp "$APP/tolvex-host.exe" "$APP/表ソ.exe"
printf 'window open\nexpect control 12 label none\n' >"$APP/japanese.host"
want=$(printf '%s\n' "${plugins}tp_good.dll" "${plugins}ソ${sep}tp_good.dll" | sort)
for host in tolvex-host.exe 表ソ.exe; do
  rm -f "$APP/PlugInIDFileName.txt"
  status=0
  (cd "$APP" && $HOST_RUN "./$host" run "$(target_path "$APP/japanese.host")" >"$APP/japanese.txt" 2>&1) || status=$?
  cat "$APP/japanese.txt"
  [ "$status" -eq 0 ] || { echo "FAIL: the host as $host ended with $status" >&2; fail=1; continue; }
  [ -f "$APP/PlugInIDFileName.txt" ] || { echo "FAIL: $host: no inventory in the host application folder" >&2; fail=1; continue; }
  libraries=$(iconv -f CP932 -t UTF-8 "$APP/PlugInIDFileName.txt" | cut -f7 | tr -d '\r' | sort -u)
  [ "$libraries" = "$want" ] || { printf 'FAIL: %s: the inventory names\n%s\nnot\n%s\n' "$host" "$libraries" "$want" >&2; fail=1; }
done
exit $fail
