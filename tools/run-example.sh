#!/usr/bin/env bash
# Installs what the build needs, builds the project and runs the example programs.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake --preset default
cmake --build --preset default --target value_tree_example create_message
build/default/examples/value_tree_example
build/default/examples/create_message
