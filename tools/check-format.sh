#!/usr/bin/env bash
# Fails when a C++ source of the project is not formatted as .clang-format says.
set -euo pipefail
cd "$(dirname "$0")/.."
# The sources of typed/v251 are generated (tools/typedgen) with class names far beyond the column
# limit, where the generator does not reproduce clang-format's layout; the TypedClasses.UpToDate
# tests keep them as the generator writes them. The other generated files, typed/v22, typed/v24
# and the headers of typed/v251, are generated in clang-format's layout and checked here.
mapfile -t files < <(git ls-files --cached --others --exclude-standard -- \
  '*.h' '*.cpp' | grep -vE '^(build|third_party)/|^typed/v251/.*\.cpp$' || true)
[ ${#files[@]} -eq 0 ] && exit 0
clang-format --dry-run --Werror "${files[@]}"
echo "format: ${#files[@]} files clean"
