#!/usr/bin/python3
"""The statistics of one recording by kavrelo-cli, by pandas and by Miller, side by side.

Each tool computes what `kavrelo-cli stats FILE` prints (per anchor and tag, for the distance and
the four angles: count, mean, sample standard deviation, min, max, interpolated p50 and p95 of the
rows with no error code, a good CRC and a distance; an angle of 0 or absent left out) from the same
file, in a process of its own. Prints wall time, rows per second and peak resident memory of each
(medians of --runs), their ratios to kavrelo-cli, and whether the three agree on every figure.

Run from the build folder:
  /usr/bin/python3 ../bench/stats_against_tools.py                  # generates 2 000 000 rows
  /usr/bin/python3 ../bench/stats_against_tools.py --rows 8000000
  /usr/bin/python3 ../bench/stats_against_tools.py --file run.csv   # an existing recording
Needs python3-pandas and miller (scripts/setup.sh --bench).
"""

import argparse
import csv
import io
import os
import statistics
import subprocess
import sys
import tempfile
import time

ABSENT = -2147483648
# The statistics' items and the recording column each is read from (hundredths).
ITEMS = [
    ("distance_m", "distance_cm"),
    ("resp_azimuth_deg", "resp_azimuth_x100"),
    ("resp_elevation_deg", "resp_elevation_x100"),
    ("init_azimuth_deg", "init_azimuth_x100"),
    ("init_elevation_deg", "init_elevation_x100"),
]
FIGURES = ["count", "mean", "std", "min", "max", "p50", "p95"]


def pandas_stats(path):
    """The figures with pandas, as CSV on standard output (run in a process of its own)."""
    import pandas as pd

    columns = ["device_type", "my_mac", "peer_mac", "error_code", "crc_ok"] + [c for _, c in ITEMS]
    frame = pd.read_csv(path, usecols=columns, dtype={"my_mac": str, "peer_mac": str, "error_code": str})
    frame = frame[(frame.error_code == "0X0000") & (frame.crc_ok == 1) & (frame.distance_cm != 0)]
    initiator = frame.device_type != 0
    frame = frame.assign(anchor=frame.peer_mac.where(initiator, frame.my_mac),
                         tag=frame.my_mac.where(initiator, frame.peer_mac))
    out = io.StringIO()
    out.write("anchor,tag,item,count,mean,std,min,max,p50,p95\n")
    groups = frame.groupby(["anchor", "tag"], sort=True)
    for (anchor, tag), group in groups:
        for item, column in ITEMS:
            values = group[column]
            if item != "distance_m":
                values = values[(values != 0) & (values != ABSENT)]
            values = values / 100.0
            figures = [values.mean(), values.std(), values.min(), values.max(), values.quantile(0.5),
                       values.quantile(0.95)]
            out.write("%s,%s,%s,%d,%s\n" % (anchor, tag, item, values.size, ",".join("%.4f" % f for f in figures)))
    sys.stdout.write(out.getvalue())


def miller_command(path):
    put = ["absent = %d;" % ABSENT,
           "$anchor = $device_type != 0 ? $peer_mac : $my_mac;",
           "$tag = $device_type != 0 ? $my_mac : $peer_mac;"]
    for item, column in ITEMS:
        put.append("$%s = $%s / 100;" % (item, column))
        if item != "distance_m":
            put.append("if ($%s == 0 || $%s == absent) { unset $%s }" % (column, column, item))
    return ["mlr", "--icsv", "--ocsv",
            "filter", "$error_code == 0 && $crc_ok == 1 && $distance_cm != 0",
            "then", "put", " ".join(put),
            "then", "stats1", "-a", "count,mean,stddev,min,max,p50,p95", "-i",
            "-f", ",".join(item for item, _ in ITEMS), "-g", "anchor,tag", path]


def run_measured(command, folder):
    """Wall seconds, peak resident MiB and standard output of one run. The peak is taken by
    /usr/bin/time, a small process of its own: a child forked from this one would count what
    this one holds."""
    figures = os.path.join(folder, "time.txt")
    start = time.monotonic()
    done = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", figures] + command, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE)
    wall = time.monotonic() - start
    if done.returncode != 0:
        sys.exit("%s failed: %s" % (command[0], done.stderr.decode(errors="replace")))
    with open(figures) as f:
        peak_kib = int(f.read().split()[-1])
    return wall, peak_kib / 1024.0, done.stdout.decode()


def mac(text):
    return int(text, 16)


def read_long(text):
    """kavrelo-cli's and pandas' CSV: {(anchor, tag, item): [figures]}."""
    table = {}
    for row in csv.DictReader(io.StringIO(text)):
        table[(mac(row["anchor"]), mac(row["tag"]), row["item"])] = [float(row[f]) if row[f] else float("nan")
                                                                     for f in FIGURES]
    return table


def read_miller(text):
    table = {}
    names = {"std": "stddev"}
    for row in csv.DictReader(io.StringIO(text)):
        for item, _ in ITEMS:
            cells = [row.get("%s_%s" % (item, names.get(f, f)), "") for f in FIGURES]
            table[(mac(row["anchor"]), mac(row["tag"]), item)] = [float(c) if c else float("nan") for c in cells]
    return table


def differences(reference, other):
    """Cells of `other` that differ from `reference` by more than the printed rounding."""
    bad = 0
    for key, figures in reference.items():
        theirs = other.get(key)
        if theirs is None:
            bad += len(figures)
            continue
        for mine, their in zip(figures, theirs):
            if mine != mine and their != their:  # both empty (no values)
                continue
            if not abs(mine - their) <= 6e-4 + 1e-9 * abs(mine):
                bad += 1
    return bad + 7 * len(set(other) - set(reference))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--file", help="an existing recording (default: one generated by bench_stats)")
    parser.add_argument("--rows", type=int, default=2000000, help="rows of the generated recording")
    parser.add_argument("--runs", type=int, default=3, help="runs of each tool; the median is shown")
    parser.add_argument("--build", default=".", help="the build folder (default: here)")
    parser.add_argument("--pandas-only", metavar="FILE", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.pandas_only:
        pandas_stats(args.pandas_only)
        return

    with tempfile.TemporaryDirectory() as folder:
        path = args.file
        if not path:
            path = os.path.join(folder, "recording.csv")
            subprocess.run([os.path.join(args.build, "bench", "bench_stats"), "--write", path, "--rows",
                            str(args.rows)], check=True)
        with open(path, "rb") as f:
            rows = sum(1 for _ in f) - 1
        size = os.path.getsize(path)
        tools = [
            ("kavrelo-cli stats", [os.path.join(args.build, "cli", "kavrelo-cli"), "stats", path], read_long),
            ("pandas " + subprocess.run([sys.executable, "-c", "import pandas; print(pandas.__version__)"],
                                        capture_output=True, text=True).stdout.strip(),
             [sys.executable, os.path.abspath(__file__), "--pandas-only", path], read_long),
            ("Miller " + subprocess.run(["mlr", "--version"], capture_output=True, text=True).stdout.split()[-1],
             miller_command(path), read_miller),
        ]
        results = []
        for name, command, reader in tools:
            runs = [run_measured(command, folder) for _ in range(args.runs)]
            walls = [r[0] for r in runs]
            results.append((name, statistics.median(walls), walls, max(r[1] for r in runs), reader(runs[-1][2])))

    print("recording: %d rows, %.0f MB; medians of %d runs; load average %.1f" % (rows, size / 1e6, args.runs,
                                                                               os.getloadavg()[0]))
    print("%-20s %9s %13s %10s %9s  %s" % ("tool", "wall s", "rows/s", "peak MiB", "× time", "figures as kavrelo-cli"))
    base = results[0]
    for name, wall, walls, rss, table in results:
        agree = "-" if table is base[4] else ("all" if differences(base[4], table) == 0
                                              else "%d cells differ" % differences(base[4], table))
        print("%-20s %9.2f %13.0f %10.1f %9.1f  %s   [%s]" % (name, wall, rows / wall, rss, wall / base[1], agree,
                                                            ", ".join("%.2f" % w for w in walls)))


if __name__ == "__main__":
    main()
