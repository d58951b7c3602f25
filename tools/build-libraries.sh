#!/usr/bin/env bash
# Rebuilds every data/VKHL7<version>TRIAL.VKL from its text in data/definitions with the vkl
# tool, or with --check reports the libraries that differ from what their text builds (exit 1).
#
#   tools/build-libraries.sh [--check] [<vkl program>]
#
# The program defaults to build/default/tools/vkl (configure and build first: cmake --preset
# default && cmake --build --preset default --target vkl). The libraries-regenerate target and
# the Libraries.UpToDate test run it with the vkl of their build.
set -euo pipefail
check=false
if [ "${1-}" = --check ]; then
  check=true
  shift
fi
root="$(cd "$(dirname "$0")/.." && pwd)"
vkl="${1:-$root/build/default/tools/vkl}"
vkl="$(cd "$(dirname "$vkl")" && pwd)/$(basename "$vkl")"
cd "$root"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
differ=0
for text in data/definitions/v*.txt; do
  version=$(basename "$text" .txt)
  version=${version#v}
  library="data/VKHL7${version//./}TRIAL.VKL"
  "$vkl" build "$text" "$scratch/library.VKL"
  cmp -s "$scratch/library.VKL" "$library" && continue
  if $check; then
    echo "$library: differs from what $text builds" >&2
    differ=$((differ + 1))
  else
    cp "$scratch/library.VKL" "$library"
    echo "wrote $library"
  fi
done
if [ "$differ" -gt 0 ]; then
  echo "$differ library file(s) out of date; build the libraries-regenerate target" >&2
  exit 1
fi
