#!/usr/bin/env bash
# Runs the fuzz targets over their seed corpora, at most six at once.
#   fuzz/run.sh BUILD_DIR SECONDS [TARGET...]
# New inputs go to BUILD_DIR/corpus/<target> (fuzz/corpus holds the small seeds that are
# kept), crashes to BUILD_DIR/artifacts/. Fails when any target finds a crash, a leak,
# an input slower than a second or one needing more than 2 GB.
set -uo pipefail

build=$1
seconds=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(property_list xml_document string_table stored_json script bridge_frames crx_key)
fi
parallel=${FUZZ_PARALLEL:-6}
mkdir -p "$build/artifacts" "$build/logs"

run() {
  local name=$1
  # A target's dictionary, where it has one, sits beside it.
  local dict=()
  if [ -f "$here/$name.dict" ]; then
    dict=(-dict="$here/$name.dict")
  fi
  mkdir -p "$build/corpus/$name"
  "$build/fuzz_$name" "$build/corpus/$name" "$here/corpus/$name" \
    -max_total_time="$seconds" -timeout=1 -rss_limit_mb=2048 -max_len=16384 "${dict[@]}" \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$name-" \
    >"$build/logs/$name.log" 2>&1
  local status=$?
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/logs/$name.log" | tail -1)
  if [ $status -eq 0 ]; then
    echo "fuzz_$name: ${runs:-0} runs in ${seconds}s, no finding"
  else
    echo "fuzz_$name: FAILED after ${runs:-?} runs (see $build/logs/$name.log)"
    grep -E "^==[0-9]+==ERROR|SUMMARY|runtime error|Test unit written" "$build/logs/$name.log" | head -5
  fi
  echo $status >"$build/logs/$name.status"
}

for name in "${targets[@]}"; do
  rm -f "$build/logs/$name.status"
  run "$name" &
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do
    wait -n
  done
done
wait
passed=0
failed=0
for name in "${targets[@]}"; do
  if [ "$(cat "$build/logs/$name.status" 2>/dev/null)" = 0 ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ $failed -eq 0 ]
