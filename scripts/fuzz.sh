#!/usr/bin/env bash
# Builds the fuzz targets (preset "fuzz": clang, libFuzzer, AddressSanitizer + UndefinedBehavior-
# Sanitizer) and runs each for SECONDS (default 60) over a fresh copy of its seed corpus in
# fuzz/corpus/<target>; the checked-in corpus is never written. A crash or a broken invariant
# stops the run with the target's log, and the input that caused it is kept in
# build/fuzz/findings/. Name targets after SECONDS to run only those.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
shift || true
targets=("${@:-session_fuzz file_list_fuzz key_fuzz names_fuzz}")
read -r -a targets <<<"${targets[*]}"

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "${targets[@]}"

work=build/fuzz/work
findings=build/fuzz/findings
mkdir -p "$findings"
for target in "${targets[@]}"; do
  rm -rf "${work:?}/$target"
  mkdir -p "$work/$target"
  cp -r "fuzz/corpus/$target/." "$work/$target/"
  echo "== fuzz $target (${seconds}s)"
  if ! "build/fuzz/fuzz/$target" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$findings/$target-" "$work/$target" \
    >"$work/$target.log" 2>&1; then
    cat "$work/$target.log"
    echo "fuzz $target: failed; the input is in $findings" >&2
    exit 1
  fi
  grep -E '^stat::number_of_executed_units|^Done' "$work/$target.log" || true
done
