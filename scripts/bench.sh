#!/usr/bin/env bash
# Benchmarks VornTAG against pugixml and tinyxml2 and prints markdown tables.
# usage: scripts/bench.sh [--quick] [--runs N] [--size SIZE] [--no-nodes]
#   --quick     8 MB records and 4 MB other shapes, 3 runs (for iteration)
#   --runs N    timed runs per figure (median reported; default 5, quick 3)
#   --size SIZE size of the records document (default 64M; half of it is made for the
#               growth check)
#   --no-nodes  skip the node-operation benchmarks
# Installs the peers' Debian packages when missing, builds in Release under build/bench and
# writes the documents under build/bench/data. The tables also go to build/bench/results.md,
# progress to build/bench/bench.log.
set -euo pipefail
cd "$(dirname "$0")/.."
args="$*"

records_size=64M
shape_size=16M
runs=5
nodes=1
min_time=0.2
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) records_size=8M; shape_size=4M; runs=3; min_time=0.05 ;;
    --runs) runs=$2; shift ;;
    --size) records_size=$2; shift ;;
    --no-nodes) nodes=0 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
  shift
done

bash scripts/setup-deps.sh libpugixml-dev libtinyxml2-dev libbenchmark-dev

out=build/bench
data=$out/data
gen=()
command -v ninja >/dev/null 2>&1 && gen=(-G Ninja)
echo "== build (Release) in $out" >&2
cmake -S bench -B "$out" "${gen[@]}" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$out" -j "$(nproc 2>/dev/null || echo 2)" >/dev/null

# Bytes: the records document (3 encodings, a failing copy, the half-size copy), four more
# shapes in 3 encodings, and the files that the three libraries write.
to_bytes() { numfmt --from=iec "$1"; }
need=$(( $(to_bytes "$records_size") * 24 + $(to_bytes "$shape_size") * 24 + 200 * 1024 * 1024 ))
mkdir -p "$data"
avail=$(( $(df -Pk "$data" | awk 'NR==2 {print $4}') * 1024 ))
if [ "$avail" -lt "$need" ]; then
  echo "not enough disk space under $data: need about $((need >> 20)) MB, have $((avail >> 20)) MB" >&2
  exit 1
fi

echo "== generate documents in $data" >&2
rm -rf "$data/out"
half=$(( $(to_bytes "$records_size") / 2 ))
{
  "$out/vorntag_gen" --shape records --size "$records_size" --out "$data/records" --fail-last
  "$out/vorntag_gen" --shape records --size "$half" --out "$data/records-half"
  for shape in attrs text deep; do
    "$out/vorntag_gen" --shape "$shape" --size "$shape_size" --out "$data/$shape"
  done
  "$out/vorntag_gen" --shape wide --children 200000 --out "$data/wide"
} >"$out/bench.log"

echo "== run (progress in $out/bench.log)" >&2
{
  echo "## Benchmark results"
  echo
  "$out/vorntag_bench" --data "$data" --runs "$runs" \
    --title "Made with \`scripts/bench.sh${args:+ $args}\` (records $records_size, other shapes $shape_size, wide 200,000 children) on $(date -u +%Y-%m-%d)." \
    2>>"$out/bench.log"
  if [ "$nodes" = 1 ] && [ -x "$out/vorntag_nodebench" ]; then
    echo
    echo "### Node operations (Google Benchmark; flat rows mean constant time)"
    echo
    "$out/vorntag_nodebench" --benchmark_min_time="$min_time" 2>>"$out/bench.log"
  fi
} | tee "$out/results.md"
rm -rf "$data/out"
