# Every file of the run under its real name.
source "$(dirname "$0")/check-lib.sh"
expect_kept_run "レンダリング表" "動画.mov" 3 "シーン.scene" "窓.svg" "画像.png"
