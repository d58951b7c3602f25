#!/usr/bin/env bash
# Rebuilds every data/VKHL7<version>TRIAL.VKL from its text in data/definitions with the vkl
# tool of the default build (configure and build first: cmake --preset default && cmake --build
# --preset default --target vkl).
set -euo pipefail
cd "$(dirname "$0")/.."
vkl=build/default/tools/vkl
for text in data/definitions/v*.txt; do
  version=$(basename "$text" .txt)
  version=${version#v}
  "$vkl" build "$text" "data/VKHL7${version//./}TRIAL.VKL"
done
