#!/usr/bin/env bash
# Installs what the build needs, builds the demonstration and starts it from the repository root,
# where it finds the definition libraries in data/: the window where a display is available,
# else the console mode, which runs every scenario and prints what each writes. Arguments go to
# the program (tools/run-demo.sh --console --xml parse-advanced; --help lists them).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake --preset default
cmake --build --preset default --target vkhl7_demo
exec build/default/demo/vkhl7_demo "$@"
