# Each marker once, in rendering order.
set -eu
[ "$(grep '^marker: ' "$OUTPUT" | tr '\n' '/')" = "marker: during frame 1/marker: after the first rendering/marker: during frame 2/marker: end/" ]
