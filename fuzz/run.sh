#!/usr/bin/env bash
# Runs the libFuzzer entry points of a fuzz build, one after another.
#
#   fuzz/run.sh [--no-build] [--preset=NAME] [SECONDS | runs=N] [NAME...]
#
# SECONDS (default 60) is the time each entry point runs, runs=N a number of inputs each
# instead; NAME picks entry points (er7_reader, xml_reader, write_after_read, library_reader,
# definition_text, json_text, paths, library_then_message; default all). Each keeps its corpus
# in the work folder of the fuzz build (work/NAME/corpus), so later runs go on from what earlier
# runs found; the seeds are assembled anew from fuzz/seeds, the message corpus under
# tests/data/corpus and the shipped data. Inputs that crash, leak, time out (10 s) or use more
# than 2 GB are saved in that work folder as NAME/crash-* (leak-*, timeout-*, oom-*) and make the
# script fail. Ends with
# one line per entry point: inputs run, coverage (edges) and features reached. VK_FUZZ_SEED fixes
# the random seed (default 0: a new one each run), so that a short run can be repeated.
# --preset picks the build: "fuzz" (default; AddressSanitizer and UndefinedBehaviorSanitizer) or
# "fuzz-ubsan" (UndefinedBehaviorSanitizer alone, for long runs); each build keeps its own work
# folder.
set -euo pipefail
cd "$(dirname "$0")/.."

build=1
preset=fuzz
limit="-max_total_time=60"
names=()
for arg in "$@"; do
  case "$arg" in
    --no-build) build=0 ;;
    --preset=*) preset=${arg#--preset=} ;;
    runs=*) limit="-runs=${arg#runs=}" ;;
    [0-9]*) limit="-max_total_time=$arg" ;;
    *) names+=("$arg") ;;
  esac
done
[ ${#names[@]} -eq 0 ] && names=(er7_reader xml_reader write_after_read library_reader
  definition_text json_text paths library_then_message)

if [ "$build" -eq 1 ]; then
  cmake --preset "$preset" >/dev/null
  # Only what the runs need: the entry points asked for, and the tools that make their seeds.
  cmake --build --preset "$preset" --target hl7 vkl "${names[@]/#/fuzz_}"
fi
bin=build/$preset/fuzz
tools=build/$preset/tools
work=build/$preset/work
mkdir -p "$work"

# The structures of fuzz/structures.txt, one "NAME VERSION" per line, in order.
mapfile -t structures < <(grep -v '^#' fuzz/structures.txt | grep -v '^$')

# Writes byte N (0-255) to standard output.
byte() { printf "\\$(printf '%03o' "$1")"; }

# Seeds for the entry points whose first byte picks the structure: every corpus message of each
# structure and version, the benchmark messages, and the malformed inputs.
er7_seeds() {
  local dir=$1 i=0 line name version file
  for line in "${structures[@]}"; do
    read -r name version <<<"$line"
    for file in tests/data/corpus/er7/"$version"/"$name"__*.hl7 \
      bench/data/"$(echo "$name" | tr 'A-Z' 'a-z')"_v"${version//./}".hl7; do
      [ -f "$file" ] || continue
      { byte "$i"; cat "$file"; } >"$dir/$i-$(basename "$file")"
    done
    i=$((i + 1))
  done
  i=0
  for file in tests/data/corpus/malformed/*.hl7; do
    { byte $((i % ${#structures[@]})); cat "$file"; } >"$dir/m$i-$(basename "$file")"
    i=$((i + 1))
  done
}

xml_seeds() {
  local dir=$1 tmp file i name version
  tmp=$(mktemp -d)
  er7_seeds "$tmp"
  for file in "$tmp"/*; do
    i=$(od -An -tu1 -N1 "$file" | tr -d ' ')
    read -r name version <<<"${structures[$((i % ${#structures[@]}))]}"
    tail -c +2 "$file" >"$tmp/message"
    if "$tools/hl7" convert --partial --to xml --structure "$name" --version "$version" \
      "$tmp/message" >"$tmp/xml" 2>/dev/null; then
      { byte "$i"; cat "$tmp/xml"; } >"$dir/$(basename "$file" .hl7).xml"
    fi
  done
  rm -rf "$tmp"
}

seeds() {
  local name=$1 dir=$2 mini
  case "$name" in
    er7_reader | write_after_read) er7_seeds "$dir" ;;
    xml_reader) xml_seeds "$dir" ;;
    library_reader)
      "$tools/vkl" build fuzz/seeds/definition_text/mini.txt "$dir/mini.VKL"
      cp data/VKHL721TRIAL.VKL "$dir/" ;;
    definition_text) cp fuzz/seeds/definition_text/* data/definitions/v2.1.txt "$dir/" ;;
    json_text) cp fuzz/seeds/json_text/* "$dir/" ;;
    paths) cp fuzz/seeds/paths/* "$dir/" ;;
    library_then_message)
      mini=$(mktemp)
      "$tools/vkl" build fuzz/seeds/definition_text/mini.txt "$mini"
      local size message=fuzz/seeds/library_then_message/adt_a01.hl7
      size=$(stat -c %s "$mini")
      { byte $((size % 256)); byte $((size / 256)); cat "$mini"; byte 0; cat "$message"; } \
        >"$dir/er7"
      { byte $((size % 256)); byte $((size / 256)); cat "$mini"; byte 1
        "$tools/hl7" convert --to xml --library "$mini" "$message"; } >"$dir/xml"
      # Inputs that showed a fault, read again first by every run (tests/data/fuzz-findings).
      cp fuzz/seeds/library_then_message/*.bin "$dir/"
      rm -f "$mini" ;;
  esac
}

options() {
  case "$1" in
    library_reader | library_then_message) echo "-max_len=16384" ;;
    json_text) echo "-max_len=4096 -dict=fuzz/json.dict" ;;
    definition_text) echo "-max_len=4096" ;;
    *) echo "-max_len=4096 -dict=fuzz/hl7.dict" ;;
  esac
}

failed=0
summary=()
for name in "${names[@]}"; do
  dir="$work/$name"
  rm -rf "$dir/seeds"
  mkdir -p "$dir/corpus" "$dir/seeds"
  seeds "$name" "$dir/seeds"
  # shellcheck disable=SC2046
  if ! "$bin/fuzz_$name" $(options "$name") "$limit" -seed="${VK_FUZZ_SEED:-0}" \
    -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 -artifact_prefix="$dir/" "$dir/corpus" "$dir/seeds" \
    >"$dir/log" 2>&1; then
    failed=1
    echo "fuzz: $name FAILED, see $dir/log" >&2
    tail -n 40 "$dir/log" >&2
  fi
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$dir/log" | grep -o '[0-9]*$' || true)
  last=$(grep -E '^#[0-9]+' "$dir/log" | tail -n 1 || true)
  cov=$(grep -o 'cov: [0-9]*' <<<"$last" | grep -o '[0-9]*' || true)
  ft=$(grep -o 'ft: [0-9]*' <<<"$last" | grep -o '[0-9]*' || true)
  summary+=("fuzz: $name: ${runs:-?} inputs, coverage ${cov:-?} edges, ${ft:-?} features")
done
printf '%s\n' "${summary[@]}"
exit "$failed"
