#!/usr/bin/env python3
"""Markdown table of a qh_bench JSON run (the median of repetitions when there are any).

    build/bench/bench/qh_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
        --benchmark_format=json > bench.json
    bench/table.py bench.json
"""
import json
import sys


def main(path):
    with open(path) as f:
        data = json.load(f)
    rows = {}
    order = []
    for b in data["benchmarks"]:
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        name = b.get("run_name", b["name"])
        deliverable, setting, frames = name.split("/")
        key = (deliverable, setting)
        if key not in rows:
            rows[key] = {}
            order.append(key)
        rows[key][frames] = (b["ns_per_frame"], b["realtime_x"])
    print("| Deliverable | Settings | ns/frame (64) | ns/frame (512) | real-time × (64) | real-time × (512) |")
    print("|---|---|---:|---:|---:|---:|")
    for key in order:
        r = rows[key]
        cells = []
        for i in (0, 1):
            for frames in ("64", "512"):
                v = r.get(frames)
                cells.append("" if v is None else (f"{v[0]:.1f}" if i == 0 else f"{v[1]:.0f}"))
        print(f"| {key[0]} | {key[1]} | " + " | ".join(cells) + " |")
    ctx = data.get("context", {})
    print()
    print(f"{ctx.get('num_cpus', '?')} × {ctx.get('mhz_per_cpu', '?')} MHz, {ctx.get('date', '')}")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "/dev/stdin")
