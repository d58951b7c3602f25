#!/usr/bin/env bash
# Installs what the build needs, checks formatting, runs every fuzz entry point for a short
# while (VK_FUZZ_SECONDS each, default 20), then builds and runs the whole test suite twice: in
# the normal build and in the AddressSanitizer/UndefinedBehaviorSanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
tools/check-format.sh
fuzz/run.sh "${VK_FUZZ_SECONDS:-20}"
for preset in default asan; do
  cmake --preset "$preset" -DVK_TYPED_V251=ON
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
