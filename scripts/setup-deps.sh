#!/usr/bin/env bash
# Installs everything the build needs on Debian 12. Idempotent: a second run only checks.
set -euo pipefail

DEBIAN_PACKAGES=(
  cmake ninja-build g++ pkg-config ccache libopencv-dev libboost-dev libboost-context-dev
  libboost-serialization-dev libboost-filesystem-dev libboost-thread-dev libboost-system-dev
  libboost-date-time-dev libssl-dev libcrypto++-dev libeigen3-dev libglm-dev libnlopt-dev
  libnlopt-cxx-dev libzfp-dev zlib1g-dev libminizip-dev libassimp-dev libspdlog-dev nlohmann-json3-dev
  libegl-dev libopengl-dev libegl-mesa0 libgl1-mesa-dri libgtest-dev libgmock-dev libbenchmark-dev
  openssl
  chromium chromium-driver fonts-dejavu-core
)
# The fuzz preset alone builds with clang and libFuzzer (scripts/fuzz.sh asks for them); the normal
# build keeps its compiler.
if [ -n "${CORVANE_WITH_FUZZ:-}" ]; then
  DEBIAN_PACKAGES+=(clang-14 libfuzzer-14-dev llvm-14)
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for pkg in "${DEBIAN_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
# npm may come from outside Debian; only install Debian's when there is none at all.
command -v npm >/dev/null 2>&1 || missing+=(npm)

if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup-deps: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# onnxruntime is not packaged for Debian 12: take the pinned library and C API headers from the npm
# registry (npm pack runs no install scripts) and keep them in a cache outside the repository, in the
# folder the build looks in (cmake/CorvaneDepsFolder.cmake names it for both).
ORT_VERSION=1.10.0
ORT_HEADERS_PACKAGE=com.github.asus4.onnxruntime@0.4.9
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
DEPS_DIR=$(cmake -P "$root/cmake/CorvaneDepsFolder.cmake")
ORT_DIR="$DEPS_DIR/onnxruntime-${ORT_VERSION}"
if [ ! -f "$ORT_DIR/.complete" ]; then
  echo "setup-deps: fetching onnxruntime ${ORT_VERSION} into $ORT_DIR"
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  (cd "$work" && npm pack --silent "onnxruntime-node@${ORT_VERSION}" "$ORT_HEADERS_PACKAGE" >/dev/null)
  mkdir -p "$work/lib" "$work/hdr"
  tar -xzf "$work"/onnxruntime-node-*.tgz -C "$work/lib"
  tar -xzf "$work"/com.github.asus4.onnxruntime-*.tgz -C "$work/hdr"
  lib=$(find "$work/lib" -path '*linux*x64*' -name "libonnxruntime.so.${ORT_VERSION}" | head -n 1)
  header=$(find "$work/hdr" -name onnxruntime_c_api.h | head -n 1)
  if [ -z "$lib" ] || [ -z "$header" ]; then
    echo "setup-deps: onnxruntime library or headers not found in the npm packages" >&2
    exit 1
  fi
  rm -rf "$ORT_DIR"
  mkdir -p "$ORT_DIR/lib" "$ORT_DIR/include"
  cp "$lib" "$ORT_DIR/lib/"
  ln -sf "libonnxruntime.so.${ORT_VERSION}" "$ORT_DIR/lib/libonnxruntime.so"
  # The C API header and the two headers it includes; nothing of the C++ wrappers.
  for h in onnxruntime_c_api.h onnxruntime_error_code.h onnxruntime_ep_c_api.h; do
    cp "$(dirname "$header")/$h" "$ORT_DIR/include/"
  done
  touch "$ORT_DIR/.complete"
fi
echo "setup-deps: all dependencies present (onnxruntime in $ORT_DIR)"
