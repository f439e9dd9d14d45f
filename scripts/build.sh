#!/usr/bin/env bash
# Fresh Debian 12: installs what is missing, builds every format in Release and
# installs the VST3 and LV2 bundles where Linux hosts look for them.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
"$ROOT/scripts/deps.sh"
source "$ROOT/scripts/env.sh"

cmake -S "$ROOT" -B "$ROOT/build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$ROOT/build" -j "$JOBS"

ART="$ROOT/build/BryndleFX_artefacts/Release"
mkdir -p "$HOME/.vst3" "$HOME/.lv2"
rm -rf "$HOME/.vst3/Bryndle FX.vst3" "$HOME/.lv2/Bryndle FX.lv2"
cp -R "$ART/VST3/Bryndle FX.vst3" "$HOME/.vst3/"
cp -R "$ART/LV2/Bryndle FX.lv2" "$HOME/.lv2/"
echo "Installed: $HOME/.vst3/Bryndle FX.vst3, $HOME/.lv2/Bryndle FX.lv2; Standalone: $ART/Standalone/Bryndle FX"
