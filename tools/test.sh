#!/usr/bin/env bash
# Installs what the build needs, checks formatting, runs every fuzz entry point for a short
# while (VK_FUZZ_SECONDS each, default 20), then builds and runs the whole test suite twice: in
# the normal build and in the AddressSanitizer/UndefinedBehaviorSanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
tools/check-format.sh
# A fixed seed: the short runs of every submission take the same path from the same seeds, as
# far as their time allows, instead of a new one each time; longer runs of fuzz/run.sh look
# further with new seeds.
VK_FUZZ_SEED="${VK_FUZZ_SEED:-1}" fuzz/run.sh "${VK_FUZZ_SECONDS:-20}"
# The typed classes of every structure of every shipped version (2.5.1 committed, the others
# generated in the build; generated code of the same shape as 2.2 and 2.4) are built and checked
# in the normal build only; the sanitizer build leaves them out.
for preset in default asan; do
  typed_versions=all
  [ "$preset" = asan ] && typed_versions=
  cmake --preset "$preset" -DVK_TYPED_V251=OFF -DVK_TYPED_VERSIONS="$typed_versions"
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
