#!/usr/bin/env bash
# Builds every deliverable and installs it where hosts look: ~/.clap/<Name>.clap and
# ~/.vst3/<Name>.vst3.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
hux_require_packages "${HUX_BUILD_PACKAGES[@]}"
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DHUX_BUILD_TESTS=OFF -DHUX_BUILD_BENCH=OFF >/dev/null
cmake --build build/release -j"$(nproc)"
mkdir -p "$HOME/.clap" "$HOME/.vst3"
for clap in build/release/plugins/*.clap; do
  name=$(basename "$clap" .clap)
  install -m 0755 "$clap" "$HOME/.clap/$name.clap"
  rm -rf "$HOME/.vst3/$name.vst3"
  cp -r "build/release/plugins/$name.vst3" "$HOME/.vst3/"
  echo "installed $name: ~/.clap/$name.clap, ~/.vst3/$name.vst3"
done
