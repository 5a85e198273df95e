#!/usr/bin/env bash
# Builds a Release triplet with its benchmarks, times it against the floor
# program on typical sources of 1, 16 and 64 MiB, counts its instructions with
# callgrind, and prints one table. With --quick: one small run of everything,
# to see that it still works.
#
#   bench/run.sh [--quick]      (scratch files go to $BENCH_DIR, default /tmp/triplet-bench)
set -euo pipefail
cd "$(dirname "$0")/.."

quick=false
[[ "${1:-}" == "--quick" ]] && quick=true
work=${BENCH_DIR:-/tmp/triplet-bench}
mkdir -p "$work"

cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
bin=build/bench
triplet=$bin/triplet

if $quick; then sizes=(1); runs=1; counted=$((256 * 1024)); else sizes=(1 16 64); runs=9; counted=$((4 * 1024 * 1024)); fi

# Wall time of one command in seconds, to the microsecond. Status 1 is
# triplet-lint's for findings, not a failure.
seconds() {
  local start end status=0
  start=$(date +%s%N)
  "$@" >/dev/null || status=$?
  end=$(date +%s%N)
  ((status <= 1)) || return "$status"
  awk -v ns=$((end - start)) 'BEGIN { printf "%.4f\n", ns / 1e9 }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
peak_kib() { { /usr/bin/time -f %M "$@" 2>&1 >/dev/null || true; } | tail -n 1; }

rows=()
for mib in "${sizes[@]}"; do
  source=$work/typical-$mib.src
  [[ -f "$source" ]] || $bin/bench/generate_source $((mib * 1024 * 1024)) 1 "$source"
  "$triplet" "$source" "$work/code" # warms the cache and gives the code length
  code_length=$(stat -c %s "$work/code")
  translator=() floor=()
  for ((run = 0; run < runs; run++)); do
    translator+=("$(seconds "$triplet" "$source" "$work/code")")
    floor+=("$(seconds $bin/bench/floor "$source" "$work/floor.code" "$code_length")")
  done
  t=$(printf '%s\n' "${translator[@]}" | median)
  f=$(printf '%s\n' "${floor[@]}" | median)
  ratio=$(awk -v t="$t" -v f="$f" 'BEGIN { printf "%.3f\n", t / f }')
  memory=$(peak_kib "$triplet" "$source" "$work/code")
  rows+=("$mib $t $f $ratio $memory")
done

# Instructions in user space per source byte: a count that does not move with the load.
head -c "$counted" "$work/typical-${sizes[-1]}.src" > "$work/counted.src"
valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" "$triplet" "$work/counted.src" "$work/code" \
  2> "$work/callgrind.log"
instructions=$(grep -oE 'Collected : [0-9]+' "$work/callgrind.log" | grep -oE '[0-9]+')
per_byte=$(awk -v i="$instructions" -v b="$counted" 'BEGIN { printf "%.2f\n", i / b }')
# The same for the library's translate() over memory: its one call alone.
valgrind --tool=callgrind --callgrind-out-file="$work/callgrind-memory.out" '--toggle-collect=triplet::v1::translate(*' \
  $bin/bench/translate_memory --once "$work/counted.src" "$work/code" 2> "$work/callgrind-memory.log"
memory_instructions=$(grep -oE 'Collected : [0-9]+' "$work/callgrind-memory.log" | grep -oE '[0-9]+')
memory_per_byte=$(awk -v i="$memory_instructions" -v b="$counted" 'BEGIN { printf "%.2f\n", i / b }')
# And its bytes a second beside the program's, over the largest source: the
# call alone, whose seconds translate_memory --time writes to standard error.
largest="$work/typical-${sizes[-1]}.src"
memory_seconds=$(for ((run = 0; run < runs; run++)); do
  $bin/bench/translate_memory --once --time "$largest" "$work/code" 2>&1 >/dev/null; done | median)
program_seconds=$(for ((run = 0; run < runs; run++)); do seconds "$triplet" "$largest" "$work/code"; done | median)

# Reading the code file of the largest source back: a source, and the listing.
"$triplet" "$work/typical-${sizes[-1]}.src" "$work/code"
dump_bytes=$(stat -c %s "$work/code")
dump_source=$(for ((run = 0; run < runs; run++)); do seconds "$bin/triplet-dump" --source "$work/code"; done | median)
dump_listing=$(for ((run = 0; run < runs; run++)); do seconds "$bin/triplet-dump" "$work/code"; done | median)
lint_source="$work/typical-${sizes[-1]}.src"
lint_time=$(for ((run = 0; run < runs; run++)); do seconds "$bin/triplet-lint" "$lint_source"; done | median)
triplet_time=$(for ((run = 0; run < runs; run++)); do seconds "$triplet" "$lint_source" "$work/code"; done | median)
lint_ratio=$(awk -v l="$lint_time" -v t="$triplet_time" 'BEGIN { printf "%.2f\n", l / t }')
dump_memory=$(peak_kib "$bin/triplet-dump" "$work/code")
lint_memory=$(peak_kib "$bin/triplet-lint" "$lint_source")

# A flood of findings: three on every line (a mnemonic in capitals, a value
# over 255, a tab), in both formats. Memory must not grow with their number.
flood="$work/flood.src"
if $quick; then flood_lines=2000; else flood_lines=700000; fi
awk -v n="$flood_lines" 'BEGIN { printf "flood\r\n"; for (i = 0; i < n; i++) printf "ADD 300 #7\t\r\n" }' > "$flood"
flood_gcc=$(seconds "$bin/triplet-lint" "$flood")
flood_sarif=$(seconds "$bin/triplet-lint" --format=sarif "$flood")
flood_gcc_memory=$(peak_kib "$bin/triplet-lint" "$flood")
flood_sarif_memory=$(peak_kib "$bin/triplet-lint" --format=sarif "$flood")

# The language server: diagnostics on a source of a thousand lines and on a
# large one, and then an edit of one line in it.
if $quick; then lsp_lines=(1000 10000); else lsp_lines=(1000 1000000); fi
lsp_rows=$(python3 bench/lsp_bench.py "$bin/triplet-lsp" "${lsp_lines[@]}")
# ... and at the sizes a careless client sends, each in a server of its own.
if $quick; then lsp_scale=50; else lsp_scale=1; fi
lsp_limit_rows=$(python3 bench/lsp_limits_bench.py "$bin/triplet-lsp" "$lsp_scale")

cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')
echo
echo "machine: $cpu, $(nproc) cores, $(uname -sr)"
echo
echo "| source | triplet (s) | floor (s) | ratio | peak memory (KiB) |"
echo "|---|---|---|---|---|"
for row in "${rows[@]}"; do
  read -r mib t f ratio memory <<< "$row"
  echo "| $mib MiB | $t | $f | $ratio | $memory |"
done
echo
echo "instructions per source byte: $per_byte ($instructions over the first $counted bytes, callgrind)"
echo "translate() over memory: $memory_per_byte instructions a source byte ($memory_instructions, one call)"
largest_bytes=$(stat -c %s "$largest")
echo "bytes a second on $largest_bytes bytes: translate() $(awk -v b="$largest_bytes" -v s="$memory_seconds" \
  'BEGIN { printf "%.0f", b / s }') (one call), triplet $(awk -v b="$largest_bytes" -v s="$program_seconds" \
  'BEGIN { printf "%.0f", b / s }') (the whole run)"
echo "medians of $runs runs each, taken in turn"
echo "triplet-dump on a code file of $dump_bytes bytes: --source $dump_source s, the listing $dump_listing s"
echo "triplet-lint on the source of $(stat -c %s "$lint_source") bytes: $lint_time s, $lint_ratio times triplet's $triplet_time s"
echo "peak memory (KiB): triplet-lint $lint_memory, triplet-dump $dump_memory"
echo "triplet-lint on a flood of findings, $(stat -c %s "$flood") bytes, three a line:" \
  "$flood_gcc s and $flood_gcc_memory KiB as findings, $flood_sarif s and $flood_sarif_memory KiB as SARIF"

echo "$lsp_rows"
echo "$lsp_limit_rows"

if ! $quick && command -v gnuplot >/dev/null; then
  printf '%s\n' "${rows[@]}" > "$work/times.dat"
  gnuplot <<PLOT
set terminal pngcairo size 720,420 font ",11"
set output "docs/performance.png"
set title "triplet against the floor of its own system calls"
set xlabel "source (MiB)"
set ylabel "wall time (s)"
set key left top
set grid
plot "$work/times.dat" using 1:2 with linespoints title "triplet", \
     "$work/times.dat" using 1:3 with linespoints title "floor: the same reads and writes, no work"
PLOT
  echo "plot: docs/performance.png"
fi

echo
if $quick; then
  $bin/bench/triplet_micro_benchmarks --benchmark_min_time=0.01
else
  $bin/bench/triplet_micro_benchmarks
fi
