#!/usr/bin/env bash
# One box per faulty library, whole, in English and in Japanese; the scan's message lines as
# before; a library added to the unload list as its box says is not loaded again.
set -euo pipefail
. "$(dirname "$0")/check-lib.sh"
fail=0
plugins="$(target_path "$(cd "$APP" && pwd)")${sep}plugins${sep}"
everywhere="  get has_interface error: attribute_iid, creator_iid, exporter_iid, importer_iid, modifier_iid, renderer_iid, plugin_iid, misc_iid, anonymous_iid, image_box_iid, figure_iid, browser_iid, rendering_image_iid, window_iid, unknown_iid, image_exporter_iid, shader_iid, image_importer_iid, part_iid, IID_IUnknown"
# boxes OUTPUT: every box whole, its lines joined by "|", one box a line.
boxes() {
  awk '/^\[/ { if (box != "") print box; box = "" } /^\[box\] / { box = substr($0, 7); next }
       box != "" { box = box "|" $0 } END { if (box != "") print box }' "$1" | grep -v 'work folder\[' || true
}
is() { [ "$1" = "$2" ] || { printf 'FAIL: %s:\n%s\nnot\n%s\n' "$3" "$1" "$2" >&2; fail=1; }; }
english() { # LIBRARY FAULT-LINES
  printf '%s\n' "The plug-in $plugins$1 faulted at start-up:|$2|Adding \"$1\" to \"OrlanPlugin_unload_list.txt\" in Host Application Folder stops it from being loaded."
}
japanese() {
  printf '%s\n' "プラグイン $plugins$1 の起動時に異常が発生しました。|$2|\"$1\" をホストアプリケーションフォルダの \"OrlanPlugin_unload_list.txt\" に加えると、このプラグインは読み込まれなくなります。"
}
messages() { grep -cF "[message] plugin_idを返さない 0 , $plugins" "$1" || true; }
sorted() { printf '%s\n' "$@" | sort; }

is "$(boxes "$OUTPUT" | sort)" "$(sorted "$(english tp_faults_everywhere.dll "$everywhere|  get get_id error: effector_iid 0")" \
  "$(english tp_get_id_fault.dll "  get get_id error: effector_iid 0")")" "the English boxes"
is "$(messages "$OUTPUT")" 2 "the scan's message lines"

printf 'language ja\nwindow open\n' >"$APP/japanese.host"
run_host "$APP/japanese.host" "$APP/japanese.txt" || { echo "FAIL: the Japanese run failed" >&2; exit 1; }
is "$(boxes "$APP/japanese.txt" | sort)" "$(sorted "$(japanese tp_faults_everywhere.dll "$everywhere|  get get_id error: effector_iid 0")" \
  "$(japanese tp_get_id_fault.dll "  get get_id error: effector_iid 0")")" "the Japanese boxes"
is "$(messages "$APP/japanese.txt")" 2 "the scan's message lines in Japanese"

# The box's advice: the name added to the unload list keeps the library out.
printf 'tp_faults_everywhere.dll\r\n' >>"$APP/OrlanPlugin_unload_list.txt"
printf 'window open\n' >"$APP/listed.host"
run_host "$APP/listed.host" "$APP/listed.txt" || { echo "FAIL: the run with the library listed failed" >&2; exit 1; }
is "$(boxes "$APP/listed.txt")" "$(english tp_get_id_fault.dll "  get get_id error: effector_iid 0")" "the boxes with the library listed"
grep -qF "[message] plugin_idを返さない 0 , ${plugins}tp_faults_everywhere" "$APP/listed.txt" &&
  { echo "FAIL: the listed library was asked" >&2; fail=1; }
exit $fail
