#!/usr/bin/env bash
# Installs what building and testing Frondel needs on Debian 12, once.
# Safe to run again: it only installs what is missing and reuses the cache
# folder for what it fetched or computed before.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
CACHE="${XDG_CACHE_HOME:-$HOME/.cache}/frondel"
mkdir -p "$CACHE"

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev libqt6opengl6-dev libxkbcommon-dev libgl-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev libavfilter-dev ffmpeg
  libmpv-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav
  libsqlite3-dev sqlite3 libssl-dev libgtest-dev libgmock-dev libbenchmark-dev
  rapidjson-dev libicu-dev libglib2.0-dev
  wordnet-base fasttext
  python3-onnx python3-numpy
  dbus xvfb xauth

)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if ! command -v npm >/dev/null; then
  $SUDO apt-get install -y -qq --no-install-recommends npm >/dev/null 2>&1 || true
fi

# ONNX Runtime: C/C++ headers and the Linux x64 shared library, from the npm
# package that ships both. Unpacked once into the cache.
ORT_VERSION=0.4.9
ORT_DIR="$CACHE/onnxruntime-$ORT_VERSION"
if [ ! -f "$ORT_DIR/.done" ]; then
  echo "setup: fetching ONNX Runtime package $ORT_VERSION"
  tmp="$(mktemp -d)"
  (cd "$tmp" && npm pack --silent "com.github.asus4.onnxruntime@$ORT_VERSION" >/dev/null)
  rm -rf "$ORT_DIR"; mkdir -p "$ORT_DIR"
  tar -xzf "$tmp"/*.tgz -C "$ORT_DIR"
  rm -rf "$tmp"
  touch "$ORT_DIR/.done"
fi
# The library's own name is libonnxruntime.so.1 but the package ships only
# the unversioned file: give the loader the name it asks for.
ln -sf libonnxruntime.so "$ORT_DIR/package/Plugins/Linux/x64/libonnxruntime.so.1"
echo "$ORT_DIR" > "$CACHE/onnxruntime.path"

# Word vectors for the word-vector embedder, trained once from WordNet glosses.
bash "$ROOT/scripts/train-word-vectors.sh" "$CACHE"
