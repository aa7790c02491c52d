#!/usr/bin/env bash
# The SDK as a plug-in developer meets it: installs the build, builds examples/invert-effector out of
# tree against the installed SDK only (a copy of the example, outside the repository), puts Invert.dll
# into the installed host folder and runs the guide's host script (docs/plugin-guide.md): 3 frames
# rendered into section 0, "Invert" run over them.
# Checks that the exports have their plain names, that the effector popup lists "Invert" without
# "(no-support", that the host error the effector provokes was caught in every frame, and that every
# effected pixel is the kept one with red, green and blue inverted against the level the script gave
# Invert's settings dialog (kept in its settings stream) and alpha kept; and that the guide's code
# of the three things every effector needs is the example's.
#   sdk_example_test.sh native|win32 BUILD_DIR
set -uo pipefail
target=$1 build=$(cd "$2" && pwd)
source=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tolvex-sdk-example.XXXXXX") || exit 1
prefix=$work/installed
fail() {
  echo "FAIL: $*; the folder is kept: $work" >&2
  exit 1
}

cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || fail "cmake --install (see $work/install.log)"
for f in include/sdk/plugin.h include/sdk/host_call.h include/sdk/cooperation.h include/sdk/entry_points.h \
  cmake/TolvexSDKConfig.cmake toolchain-win32.cmake; do
  [ -f "$prefix/sdk/$f" ] || fail "the installed SDK has no $f"
done
if grep -rqF "$source" "$prefix/sdk"; then fail "the installed SDK names the source tree"; fi

# The guide's code of "The three things every effector needs" is the example's: every line of its
# blocks is a line of invert.cpp.
guide_code=$(sed -n '/^## The three things every effector needs$/,/^## /p' "$source/docs/plugin-guide.md" |
  sed -n 's/^    //p' | sed 's/^ *//' | grep .)
[ "$(wc -l <<<"$guide_code")" -ge 20 ] || fail "docs/plugin-guide.md has not the three things' code"
while IFS= read -r line; do
  grep -qxF -- "$line" <(sed 's/^ *//' "$source/examples/invert-effector/invert.cpp") ||
    fail "the guide's line is not in examples/invert-effector/invert.cpp: $line"
done <<<"$guide_code"

# The README's SDK example is the example's CMakeLists.txt.
readme_sdk=$(sed -n '/^    cmake_minimum_required/,/^    tolvex_add_effector/p' "$source/README.md" | sed 's/^    //')
[ -n "$readme_sdk" ] && [ "$readme_sdk" = "$(grep -v '^#' "$source/examples/invert-effector/CMakeLists.txt" | grep .)" ] ||
  fail "the README's SDK example is not examples/invert-effector/CMakeLists.txt"

cp -r "$source/examples/invert-effector" "$work/example" || fail "cannot copy the example"
configure=(-S "$work/example" -B "$work/example-build" -DCMAKE_PREFIX_PATH="$prefix/sdk")
[ "$target" = win32 ] && configure+=(-DCMAKE_TOOLCHAIN_FILE="$prefix/sdk/toolchain-win32.cmake")
cmake "${configure[@]}" >"$work/configure.log" 2>&1 || fail "configuring the example (see $work/configure.log)"
cmake --build "$work/example-build" -j 2 >"$work/build.log" 2>&1 || fail "building the example (see $work/build.log)"
dll=$work/example-build/Invert.dll
[ -f "$dll" ] || fail "the example's build made no Invert.dll"

expected="create_interface get_id get_interface_version get_name get_response_to_TOLVEX get_text_encoding has_interface is_resident set_current_frame_TOLVEX set_with_effector_TOLVEX"
if [ "$target" = win32 ]; then
  names=$(i686-w64-mingw32-objdump -p "$dll" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' |
    sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*//p' | sort | tr '\n' ' ')
else
  names=$(nm -D --defined-only "$dll" | awk 'NF == 3 { print $3 }' | sort | tr '\n' ' ')
  # A GNU-unique symbol would keep the library loaded after the host lets it go.
  unique=$(nm -D --defined-only "$dll" | awk '$2 == "u"')
  [ -z "$unique" ] || fail "Invert.dll has GNU-unique symbols: $unique"
fi
[ "${names% }" = "$expected" ] || fail "Invert.dll exports [${names% }], expected [$expected]"

cp "$dll" "$prefix/plugins/" || fail "cannot copy Invert.dll into the host folder"
# The script of docs/plugin-guide.md, as a reader copies it: the indented block after "`invert.host`:".
sed -n '/^`invert.host`:$/,/^[^ ]/p' "$source/docs/plugin-guide.md" | sed -n 's/^    //p' >"$prefix/invert.host"
grep -q '^press 20' "$prefix/invert.host" || fail "docs/plugin-guide.md has no invert.host script"
if [ "$target" = win32 ]; then
  # As the guide runs it outside the repository: plain wine, a 32-bit prefix (the build's).
  run=(env WINEPREFIX="$build/wineprefix" WINEARCH=win32 WINEDEBUG=-all wine ./tolvex-host.exe)
else
  run=(./tolvex-host)
fi
(cd "$prefix" && "${run[@]}" run invert.host) >"$work/output.txt" 2>&1
status=$?
cat "$work/output.txt"
[ $status -eq 0 ] || fail "the host ended with status $status"

items=$(sed -n 's/^  items "\(.*\)"$/\1/p' "$work/output.txt" | head -1)
grep -qF '|Invert|' <<<"|$items|" || fail "the effector popup does not list \"Invert\" alone: $items"
grep -q 'Invert(no-support' <<<"$items" && fail "Invert is listed as not cooperating: $items"
for f in 0 1 2; do
  grep -qF "[message] Invert: frame $f: caught the host error \"rectangle (0, 24, 1, 25) outside the image of 32 x 24\", going on" \
    "$work/output.txt" || fail "frame $f: the effector did not say that it caught the host error"
done

python3 - "$prefix/TOLVEXTemp" <<'PY' || fail "the effected frames are not the kept ones inverted"
import os, sys
folder = sys.argv[1]
width, height = 32, 24
level = 200  # the guide's answer to Invert's dialog
bad = 0
for frame in range(3):
    kept_path = os.path.join(folder, "QUENBRIXEL_0_%04d.i" % frame)
    effected_path = os.path.join(folder, "QUENBRIXEL_Eff0_%04d.i" % frame)
    kept, effected = open(kept_path, "rb").read(), open(effected_path, "rb").read()
    if len(kept) != width * height * 4 or len(effected) != len(kept):
        print("frame %d: %d and %d bytes, expected %d" % (frame, len(kept), len(effected), width * height * 4))
        bad += 1
        continue
    for p in range(width * height):
        k, e = kept[4 * p:4 * p + 4], effected[4 * p:4 * p + 4]
        if list(e) != [max(0, level - k[0]), max(0, level - k[1]), max(0, level - k[2]), k[3]]:
            print("frame %d pixel %d: kept %s, effected %s" % (frame, p, list(k), list(e)))
            bad += 1
            break
sys.exit(1 if bad else 0)
PY
rm -rf "$work"
echo "the example effector, built against the installed SDK, inverted every kept pixel against its level ($target)"
