#!/usr/bin/env python3
"""Times two builds of qh_bench side by side: runs A and B in turn on one pinned core, several
rounds, and prints the median ns per frame of each and the ratio A/B per benchmark.

    bench/ab.py OLD/bench/qh_bench NEW/bench/qh_bench --filter 'qhDelay/default/512' \
        [--rounds 5] [--core 2] [--min-time 1]
"""
import argparse
import json
import statistics
import subprocess


def run(binary, pattern, core, min_time):
    out = subprocess.run(
        ["taskset", "-c", str(core), binary, f"--benchmark_filter={pattern}",
         f"--benchmark_min_time={min_time}", "--benchmark_format=json"],
        check=True, capture_output=True, text=True).stdout
    return {b["name"]: b["ns_per_frame"] for b in json.loads(out)["benchmarks"]}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("a")
    ap.add_argument("b")
    ap.add_argument("--filter", default=".")
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--core", type=int, default=2)
    ap.add_argument("--min-time", default="1")
    args = ap.parse_args()
    times = {"a": {}, "b": {}}
    for _ in range(args.rounds):
        for side in ("a", "b"):
            for name, ns in run(getattr(args, side), args.filter, args.core, args.min_time).items():
                times[side].setdefault(name, []).append(ns)
    print("| benchmark | A ns/frame | B ns/frame | A/B |")
    print("|---|---:|---:|---:|")
    for name in times["a"]:
        if name not in times["b"]:
            continue
        a = statistics.median(times["a"][name])
        b = statistics.median(times["b"][name])
        print(f"| {name} | {a:.2f} | {b:.2f} | {a / b:.2f}× |")


if __name__ == "__main__":
    main()
