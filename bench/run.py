#!/usr/bin/env python3
"""Runs every benchmark against what a user would pick instead, and prints one table.

    run.py --build BUILD_DIR --data DATA_DIR [--samples N] [--engineerings E] [--repeat R]
           [--large-import K]

The synthetic deposit (make_data.py) is generated under DATA_DIR at three sizes, N/100,
N/10 and N samples on E/100, E/10 and E engineerings (BENCH_SAMPLES and
BENCH_ENGINEERINGS set the defaults, 1,000,000 and 20,000), and kept there for the next
run. The sides of a comparison run interleaved, R times each (BENCH_REPEAT, at least
5), each repetition starting with another side, so a busy moment of the machine falls
on every side alike; the table shows each side's median with its range, and the
median of the repetitions' ratios with theirs. Command-level figures are wall-clock
seconds and the peak resident memory of the child process (wait4). Every rival is
checked to compute what Lodestat computes, and the checks are printed under the table.
With K (BENCH_LARGE_IMPORT), a deposit of K times N samples is generated too and
imported once, for the import's peak memory against the rows.

The table is one list of rows: each section below adds its own (see SECTIONS in main).
Standard library only; the numpy and pandas rivals run under a Python that has them.
"""
import argparse
import csv
import json
import math
import os
import shutil
import sqlite3
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
DIP_DIRECTION, DIP = "120", "60"


def log(text):
    print(text, file=sys.stderr, flush=True)


def run(argv, stdout=subprocess.DEVNULL, cwd=None, env=None):
    """Wall seconds and peak resident KiB of one child process."""
    start = time.perf_counter()
    child = subprocess.Popen(argv, stdout=stdout, stderr=subprocess.PIPE, cwd=cwd, env=env)
    _, status, usage = os.wait4(child.pid, 0)
    seconds = time.perf_counter() - start
    err = child.stderr.read().decode(errors="replace")
    child.stderr.close()
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        raise SystemExit(f"run.py: {' '.join(argv)} failed ({child.returncode}):\n{err}")
    return seconds, usage.ru_maxrss


def python_with(*modules):
    """A Python that imports every one of `modules`, or None."""
    probe = "; ".join(f"import {m}" for m in modules)
    for candidate in (sys.executable, "/usr/bin/python3", shutil.which("python3")):
        if candidate and subprocess.run([candidate, "-c", probe], capture_output=True).returncode == 0:
            return candidate
    return None


class Deposit:
    def __init__(self, data, samples, engineerings):
        self.samples = samples
        self.name = f"s{samples}-e{engineerings}"
        self.tables = os.path.join(data, self.name)
        self.store = os.path.join(data, self.name + ".sqlite")
        self.engineerings = engineerings

    def table(self, name):
        return os.path.join(self.tables, name + ".csv")

    def import_argv(self, tool, store):
        return [tool, "import", store] + [a for t in ("lines", "collars", "surveys", "assays")
                                          for a in ("--" + t, self.table(t))]

    def generate(self):
        """The tables, unless the last run left them."""
        done = os.path.join(self.tables, "complete")
        if not os.path.exists(done):
            log(f"generating {self.name}")
            run([sys.executable, os.path.join(HERE, "make_data.py"), self.tables, "--samples", str(self.samples),
                 "--engineerings", str(self.engineerings)])
            open(done, "w").close()
            if os.path.exists(self.store):
                os.remove(self.store)

    def make(self, tool):
        self.generate()
        if not os.path.exists(self.store):
            log(f"importing {self.name}")
            run(self.import_argv(tool, self.store + ".part"))
            os.replace(self.store + ".part", self.store)


def interleaved(repeat, sides):
    """{name: [(seconds, peak KiB)] * repeat}: the sides run one after another, each
    repetition starting one side further on."""
    names = list(sides)
    results = {name: [] for name in names}
    for r in range(repeat):
        for k in range(len(names)):
            name = names[(r + k) % len(names)]
            results[name].append(sides[name]())
    return results


def seconds_of(results):
    return [s for s, _ in results]


def peak_mib(results):
    return max(m for _, m in results) / 1024


def google_benchmark(argv, repeat):
    """The median of `repeat` runs of each benchmark, the runs of all of them interleaved
    in random order so that a slow moment of the machine does not fall on one side."""
    out = subprocess.run(argv + ["--benchmark_format=json", f"--benchmark_repetitions={repeat}",
                                 "--benchmark_enable_random_interleaving=true"], capture_output=True, text=True)
    if out.returncode != 0:
        raise SystemExit(f"run.py: {' '.join(argv)} failed:\n{out.stderr}")
    results = {}
    for b in json.loads(out.stdout)["benchmarks"]:
        if b.get("error_occurred"):
            raise SystemExit(f"run.py: {b['name']}: {b.get('error_message')}")
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") == "median":
            results[b["run_name"]] = b
    return results


def ns(b):
    scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[b["time_unit"]]
    return b["real_time"] * scale


def spread(values, unit="s", digits=2):
    """'median unit (min-max)' of the repetitions."""
    f = f"{{:.{digits}f}}"
    gap = "" if unit == "x" else " "
    return f"{f.format(statistics.median(values))}{gap}{unit} ({f.format(min(values))}-{f.format(max(values))})"


class Table:
    def __init__(self):
        self.rows = []
        self.checks = []

    def add(self, what, ours, theirs, ratio, goal, met):
        self.rows.append((what, ours, theirs, ratio, goal, "yes" if met else "**no**"))

    def add_timed(self, what, ours, theirs, goal=None, below=False, agrees=True):
        """A row of two sides' seconds from the same interleaved repetitions. `goal`:
        the ratio ours / theirs must be at most that (below it, with `below`); None for
        a reference without one. `agrees`: whether the rival computed what Lodestat did."""
        ratios = [a / b for a, b in zip(ours, theirs)]
        median = statistics.median(ratios)
        if not agrees:
            met = "**no: rival differs**"
        elif goal is None:
            met = "reference"
        else:
            meets = (lambda r: r < goal) if below else (lambda r: r <= goal)
            met = "yes" if meets(median) else "**no**"
            if meets(min(ratios)) != meets(max(ratios)):
                met += " (range crosses goal)"
        self.rows.append((what, spread(ours), spread(theirs), spread(ratios, "x"),
                          "" if goal is None else f"{'<' if below else '<='} {goal:g}x", met))

    def check(self, text):
        self.checks.append(text)

    def print(self, out):
        header = ("benchmark", "Lodestat", "alternative", "ratio", "goal", "met")
        rows = [header] + self.rows
        widths = [max(len(r[c]) for r in rows) for c in range(len(header))]
        line = lambda r: "| " + " | ".join(v.ljust(w) for v, w in zip(r, widths)) + " |"
        print(line(header), file=out)
        print("|" + "|".join("-" * (w + 2) for w in widths) + "|", file=out)
        for r in self.rows:
            print(line(r), file=out)
        if self.checks:
            print("\nChecks:", file=out)
            for text in self.checks:
                print(f"- {text}", file=out)


def machine():
    model = "unknown CPU"
    with open("/proc/cpuinfo") as f:
        for row in f:
            if row.startswith("model name"):
                model = row.split(":", 1)[1].strip()
                break
    with open("/proc/meminfo") as f:
        kib = int(f.readline().split()[1])
    load = os.getloadavg()[0]
    return (f"{os.cpu_count()} CPUs (nproc {len(os.sched_getaffinity(0))}), {model}, {kib / 1048576:.1f} GiB memory; "
            f"load average {load:.1f} when the table was printed")


def close(a, b, tolerance):
    return abs(a - b) <= tolerance * max(1.0, abs(a), abs(b))


def compare_csv(ours, theirs, tolerance=1e-12):
    """(agrees, text): the two CSV files hold the same rows, text cells equal, numbers
    within `tolerance` relative (the library's correctly rounded trigonometry and
    numpy's differ in the last bit)."""
    worst, rows = 0.0, 0
    with open(ours, newline="") as a, open(theirs, newline="") as b:
        ra, rb = csv.reader(a), csv.reader(b)
        header = next(ra)
        if next(rb) != header:
            return False, "the headers differ"
        for rows, (x, y) in enumerate(zip(ra, rb), start=1):
            if len(x) != len(y):
                return False, f"row {rows}: {len(x)} against {len(y)} cells"
            for name, u, v in zip(header, x, y):
                if u == v:
                    continue
                try:
                    p, q = float(u), float(v)
                except ValueError:
                    return False, f"row {rows}, {name}: {u!r} against {v!r}"
                if not close(p, q, tolerance):
                    return False, f"row {rows}, {name}: {u} against {v}"
                worst = max(worst, abs(p - q) / max(1.0, abs(p)))
        if next(ra, None) is not None or next(rb, None) is not None:
            return False, "the row counts differ"
    return True, f"{rows:,} rows alike, numbers within {worst:.1e} relative"


def compare_stores(ours, theirs, tolerance=1e-9, subsets=None):
    """(agrees, text): every table of the store `theirs` holds the rows of `ours`, by
    primary key; text and integers equal, reals within `tolerance` relative (positions
    summed in another order differ in the last bits). `subsets`: {table: (condition,
    key, unmatched columns)} compares only the rows of `ours` the condition selects, by
    that key, leaving out those columns."""
    subsets = subsets or {}
    db = sqlite3.connect(f"file:{ours}?mode=ro", uri=True)
    db.execute("ATTACH DATABASE ? AS theirs", (f"file:{theirs}?mode=ro",))
    tables = [t for (t,) in db.execute("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")]
    total, left_out, worst = 0, 0, 0.0
    for table in tables:
        info = db.execute("SELECT name, type, pk FROM pragma_table_info(?)", (table,)).fetchall()
        key = [n for n, _, pk in sorted(info, key=lambda c: c[2]) if pk]
        condition, key, unmatched = subsets.get(table, ("1", key, ()))
        values = [(n, t) for n, t, _ in info if n not in key and n not in unmatched]
        ours_rows = f'(SELECT * FROM main."{table}" WHERE {condition})'
        counts = [db.execute(f"SELECT count(*) FROM {rows}").fetchone()[0]
                  for rows in (ours_rows, f'theirs."{table}"')]
        left_out += db.execute(f'SELECT count(*) FROM main."{table}"').fetchone()[0] - counts[0]
        on = " AND ".join(f'a."{k}" = b."{k}"' for k in key)
        joined_rows = f'{ours_rows} a JOIN theirs."{table}" b ON {on}'
        joined = db.execute(f"SELECT count(*) FROM {joined_rows}").fetchone()[0]
        if not counts[0] == counts[1] == joined:
            return False, f"{table}: {counts[0]:,} rows against {counts[1]:,}, {joined:,} alike by key"
        for name, kind in values:
            if kind == "REAL":
                diff = (f'abs(a."{name}" - b."{name}") / max(1.0, abs(a."{name}"))')
                bad, most = db.execute(f"SELECT total({diff} > ?), max({diff}) FROM {joined_rows}",
                                       (tolerance,)).fetchone()
                mismatched = db.execute(f'SELECT count(*) FROM {joined_rows} '
                                        f'WHERE (a."{name}" IS NULL) != (b."{name}" IS NULL)').fetchone()[0]
                worst = max(worst, most or 0.0)
            else:
                bad = db.execute(f'SELECT count(*) FROM {joined_rows} WHERE a."{name}" IS NOT b."{name}"').fetchone()[0]
                mismatched = 0
            if bad or mismatched:
                return False, f"{table}.{name}: {int(bad + mismatched):,} values differ"
        total += counts[0]
    db.close()
    text = f"{len(tables)} tables, {total:,} rows alike, reals within {worst:.1e} relative"
    if left_out:
        text += f"; {left_out:,} rows of Lodestat's left out of the comparison"
    return True, text


class Bench:
    """What every section needs: the programs, the deposits and the table."""

    def __init__(self, args):
        self.repeat = max(args.repeat, 5)
        self.large_import = args.large_import
        self.data = args.data
        self.tool = os.path.join(args.build, "tools", "lodestat", "lodestat")
        self.bench = os.path.join(args.build, "bench")
        self.sqlite3 = shutil.which("sqlite3") or raise_missing("sqlite3")
        os.makedirs(args.data, exist_ok=True)
        self.scratch = os.path.join(args.data, "scratch")
        os.makedirs(self.scratch, exist_ok=True)
        self.deposits = [Deposit(args.data, max(args.samples // d, 1), max(args.engineerings // d, 1))
                         for d in (100, 10, 1)]
        for deposit in self.deposits:
            deposit.make(self.tool)
        self.largest = self.deposits[-1]
        self.table = Table()

    def scratch_file(self, name):
        path = os.path.join(self.scratch, name)
        if os.path.exists(path):
            os.remove(path)
        return path


def lookup_rows(b):
    log("look-up")
    lookup = google_benchmark([os.path.join(b.bench, "bench_lookup")], b.repeat)
    ours = ns(lookup["BM_CBorebank_GetAssayInfoByCode"])
    plain = ns(lookup["BM_UnorderedMap_FindAndCopy"])
    query = ns(lookup["BM_Sqlite_PreparedQuery"])
    b.table.add("sample look-up vs unordered_map find + 305-byte copy", f"{ours:.0f} ns", f"{plain:.0f} ns",
                f"{ours / plain:.2f}x", "<= 2x", ours <= 2 * plain)
    on_demand = ns(lookup["BM_CBorebankOnDemand_GetAssayInfoByCode"])
    b.table.add("sample look-up, store read on demand (BorebankOpenOnDemand), vs unordered_map",
                f"{on_demand:.0f} ns", f"{plain:.0f} ns", f"{on_demand / plain:.2f}x", "<= 2x", on_demand <= 2 * plain)
    b.table.add("sample look-up vs prepared SQLite query", f"{ours:.0f} ns", f"{query:.0f} ns",
                f"{query / ours:.1f}x faster", ">= 20x faster", query >= 20 * ours)


def trig_rows(b):
    log("trigonometry")
    trig = google_benchmark([os.path.join(b.bench, "bench_trig")], b.repeat)
    for name, arguments in (("sin", "degree angles"), ("cos", "degree angles"), ("tan", "degree angles"),
                            ("atan", "plan slopes")):
        ours, glibc = (trig[f"BM_{side}_{name}"]["ns_per_call"] for side in ("Lodestat", "Glibc"))
        b.table.add(f"{name}, correctly rounded, per call on {arguments}, vs glibc", f"{ours:.1f} ns",
                    f"{glibc:.1f} ns", f"{ours / glibc:.2f}x", "<= 3x", ours <= 3 * glibc)


def store_rows(b):
    log("average grade, mining rate")
    deposits, largest = b.deposits, b.largest
    stores = google_benchmark([os.path.join(b.bench, "bench_stores"), "--stores=" + ",".join(d.store for d in deposits),
                               "--areas=" + os.path.join(largest.tables, "areas")], b.repeat)
    for weighting in ("Length", "Thickness"):
        per_sample = [ns(stores[f"BM_AvgGrade_{weighting}/{d.samples}"]) * d.engineerings / d.samples
                      for d in deposits]
        growth = max(per_sample) / per_sample[0]
        b.table.add(f"_GetSingleEngAvgGrade, {weighting.lower()} weighting, per sample, "
                    f"{deposits[0].samples:,} / {deposits[1].samples:,} / {largest.samples:,} samples in store",
                    " / ".join(f"{v:.0f} ns" for v in per_sample), "", f"{growth:.2f}x growth", "<= 1.5x",
                    growth <= 1.5)
    thickness, length = (ns(stores[f"BM_AvgGrade_{w}/{largest.samples}"]) * largest.engineerings / largest.samples
                         for w in ("Thickness", "Length"))
    b.table.add(f"_GetSingleEngAvgGrade per sample, thickness vs length weighting, {largest.samples:,} samples in store",
                f"{thickness:.0f} ns", f"{length:.0f} ns", f"{thickness / length:.2f}x", "<= 4x",
                thickness <= 4 * length)
    rate, direct = ns(stores["BM_CaleMiningRate"]) / 1e6, ns(stores["BM_GdalReadAreas"]) / 1e6
    lines = int(stores["BM_CaleMiningRate"]["lines"])
    b.table.add(f"CaleMiningRate over {lines} lines vs GDAL reading the {lines} attributes", f"{rate:.2f} ms",
                f"{direct:.2f} ms", f"{rate / direct:.2f}x", "<= 1.5x", rate <= 1.5 * direct)


def open_rows(b):
    log("store open")
    open_store = os.path.join(b.bench, "open_store")
    opened = []
    for d in b.deposits:
        times, peak = [], 0
        for _ in range(b.repeat):
            out = subprocess.run([open_store, d.store], capture_output=True, text=True, check=True)
            times.append(float(out.stdout))
            peak = max(peak, run([open_store, d.store])[1])
        opened.append((os.path.getsize(d.store) / 2**20, statistics.median(times), peak / 1024))
    # Linear growth: the cost of each further MiB is the same from the middle size to
    # the largest as from the smallest to the middle one (fixed costs cancel out).
    def slope_growth(column):
        (f1, *a), (f2, *b_), (f3, *c) = opened
        first = (b_[column] - a[column]) / (f2 - f1)
        return ((c[column] - b_[column]) / (f3 - f2)) / first if first > 0 else float("inf")
    time_growth, memory_growth = slope_growth(0), slope_growth(1)
    b.table.add("store open: time per MiB of file (median), " + " / ".join(f"{m:.0f}" for m, _, _ in opened) + " MiB",
                " / ".join(f"{t / m * 1000:.1f} ms" for m, t, _ in opened), f"largest: {opened[-1][1]:.2f} s",
                f"{time_growth:.2f}x", "per-MiB slope within 1.5x", time_growth <= 1.5)
    b.table.add("store open: peak resident memory of the process",
                " / ".join(f"{r:.0f} MiB" for _, _, r in opened), f"largest: {opened[-1][2] / opened[-1][0]:.2f}x file",
                f"{memory_growth:.2f}x", "per-MiB slope within 1.5x", memory_growth <= 1.5)
    per_sample = opened[-1][1] / b.largest.samples * 1e6
    b.table.add(f"store open: time per sample (median), {b.largest.samples:,} samples", f"{per_sample:.2f} us", "", "",
                "<= 1.2 us", per_sample <= 1.2)

    log("a command about one engineering")
    middle = f"ZK{b.largest.engineerings // 2:06d}"
    one = [statistics.median(run([b.tool, argv[0], b.largest.store, "--eng", middle] + argv[1:])[0]
                             for _ in range(b.repeat))
           for argv in (["point", "--depth", "20"], ["samples"])]
    b.table.add(f"lodestat point / samples --eng (median), one engineering of {b.largest.samples:,} samples",
                " / ".join(f"{t:.3f} s" for t in one), "", "", "<= 0.1 s", max(one) <= 0.1)


def shell_quoted(path):
    """`path` as one argument of a sqlite3 shell dot-command."""
    if any(c in path for c in "\"\\\n"):
        raise SystemExit(f"run.py: the sqlite3 shell cannot be given the path {path!r}")
    return f'"{path}"'


def sqlite_import_script(b, deposit):
    """The sqlite3 shell's script that writes `deposit` into a new file the way the
    import does: the store's schema, the CSV files read into temporary tables, and
    bench/import_sqlite.sql."""
    schema = subprocess.run([os.path.join(b.bench, "store_schema")], capture_output=True, text=True,
                            check=True).stdout
    script = os.path.join(b.scratch, f"import-{deposit.name}.sql")
    with open(script, "w") as f:
        f.write(".bail on\n" + schema)
        for table in ("lines", "collars", "surveys", "assays"):
            f.write(f".import --csv --schema temp {shell_quoted(deposit.table(table))} {table}\n")
        f.write(f".read {shell_quoted(os.path.join(HERE, 'import_sqlite.sql'))}\n")
    return script


def shell_import(b, script, positions):
    """Runs the shell's import script into a new rival.sqlite; appends to `positions`
    the seconds its timed statements (the positions) took."""
    timer = b.scratch_file("rival-timer.txt")
    with open(timer, "w") as out:
        result = run([b.sqlite3, b.scratch_file("rival.sqlite"), f".read {shell_quoted(script)}"], stdout=out)
    with open(timer) as f:
        positions.append(sum(float(line.split()[3]) for line in f if line.startswith("Run Time: real ")))
    os.remove(timer)
    return result


def import_rows(b):
    largest = b.largest
    log(f"import of {largest.samples:,} assay rows: lodestat, the sqlite3 shell into the store's schema, "
        f"sqlite3 .import into a bare table")
    script = sqlite_import_script(b, largest)
    imported, rival, bare = (os.path.join(b.scratch, n) for n in ("import.sqlite", "rival.sqlite", "bare.sqlite"))
    positions = []
    results = interleaved(b.repeat, {
        "lodestat": lambda: run(largest.import_argv(b.tool, b.scratch_file("import.sqlite"))),
        "schema": lambda: shell_import(b, script, positions),
        "bare": lambda: run([b.sqlite3, b.scratch_file("bare.sqlite"),
                             ".import --csv " + shell_quoted(largest.table("assays")) + " assays"]),
    })
    # The shell writes the measured stations alone, numbered 0, 1, ... down each
    # engineering; the import numbers them among the points it adds on curved stretches.
    agrees, text = compare_stores(imported, rival, subsets={
        "survey_point": ("measured <> 0", ["eng_code", "depth"], ["seq"])})
    b.table.check(f"sqlite3 shell into the store's schema against lodestat import ({largest.samples:,} samples): "
                  + ("same rows: " if agrees else "**differs**: ") + text
                  + " (the import's path points, survey_point.measured = 0, which the shell does not work out)")
    ours, shell = seconds_of(results["lodestat"]), seconds_of(results["schema"])
    b.table.add_timed(f"lodestat import, {largest.samples:,} assay rows with desurveying, vs the sqlite3 shell "
                      "writing the same rows into the store's schema, positions by minimum curvature in SQL "
                      "(but for the import's path points)",
                      ours, shell, goal=1.5, agrees=agrees)
    b.table.add_timed("lodestat import vs the same shell run less its positions' statements "
                      "(reference: reading the CSVs and writing the rows)",
                      ours, [s - p for s, p in zip(shell, positions)], agrees=agrees)
    b.table.add_timed("lodestat import vs sqlite3 .import of the assay CSV into a bare table "
                      "(reference: one table, no indexes, no positions)", ours, seconds_of(results["bare"]))
    m_ours = peak_mib(results["lodestat"])
    b.import_peak = m_ours
    b.table.add("lodestat import: peak memory", f"{m_ours:.0f} MiB", f"shell: {peak_mib(results['schema']):.0f} MiB",
                "", "< 512 MiB", m_ours < 512)
    for path in (imported, rival, bare):
        os.remove(path)


def large_import_rows(b):
    """With --large-import K (BENCH_LARGE_IMPORT), a deposit K times the largest is
    imported once: its peak memory must grow less than its rows."""
    k = b.large_import
    if k < 2:
        return
    largest = b.largest
    large = Deposit(b.data, largest.samples * k, largest.engineerings * k)
    large.generate()
    log(f"import of {large.samples:,} assay rows, once")
    seconds, kib = run(large.import_argv(b.tool, b.scratch_file("large.sqlite")))
    os.remove(os.path.join(b.scratch, "large.sqlite"))
    growth = kib / 1024 / b.import_peak
    b.table.add(f"lodestat import: peak memory, {largest.samples:,} and {large.samples:,} samples "
                f"({large.samples:,} imported once, in {seconds:.0f} s)",
                f"{b.import_peak:.0f} MiB / {kib / 1024:.0f} MiB", "", f"{growth:.2f}x for {k}x the rows",
                "less than linear", growth < k)


def samples_rows(b):
    largest, checked = b.largest, b.deposits[1]
    attitude = ["--dip-direction", DIP_DIRECTION, "--dip", DIP]
    one_thread = dict(os.environ, LODESTAT_THREADS="1")
    rivals = {}
    numpy_python = python_with("numpy")
    if numpy_python:
        rivals["numpy"] = [numpy_python, os.path.join(HERE, "samples_numpy.py")]
    else:
        log("no Python with numpy (Debian: apt-get install python3-numpy): no numpy rows")
    pandas_python = python_with("numpy", "pandas")
    if pandas_python:
        rivals["pandas"] = [pandas_python, os.path.join(HERE, "samples_pandas.py")]
    else:
        log("no Python with pandas (Debian: apt-get install python3-pandas): no pandas rows")

    log(f"samples: checking the rivals on {checked.samples:,} samples")
    ours_csv = os.path.join(b.scratch, "samples-lodestat.csv")
    with open(ours_csv, "w") as out:
        run([b.tool, "samples", checked.store] + attitude, stdout=out)
    agrees = {}
    for name, argv in rivals.items():
        theirs_csv = os.path.join(b.scratch, f"samples-{name}.csv")
        run(argv + [checked.store] + attitude + ["--csv", theirs_csv])
        agrees[name], text = compare_csv(ours_csv, theirs_csv)
        b.table.check(f"{name} against lodestat samples ({checked.samples:,} samples): "
                      + ("same rows: " if agrees[name] else "**differs**: ") + text)
        os.remove(theirs_csv)
    os.remove(ours_csv)

    log(f"samples of the whole deposit ({largest.samples:,}): lodestat on one thread and on every core, "
        + ", ".join(rivals))
    sides = {
        "one thread": lambda: run([b.tool, "samples", largest.store] + attitude, env=one_thread),
        "every core": lambda: run([b.tool, "samples", largest.store] + attitude),
    }
    for name, argv in rivals.items():
        sides[name] = (lambda argv: lambda: run(argv + [largest.store] + attitude))(argv)
    results = interleaved(b.repeat, sides)
    cores = len(os.sched_getaffinity(0))
    for name in rivals:
        theirs = seconds_of(results[name])
        what = f"lodestat samples (CSV out), {largest.samples:,} samples, vs {name} (computes, writes nothing)"
        b.table.add_timed(what.replace("(CSV out)", "(CSV out), 1 thread"), seconds_of(results["one thread"]),
                          theirs, agrees=agrees[name])
        b.table.add_timed(what.replace("(CSV out)", f"(CSV out), {cores} threads"),
                          seconds_of(results["every core"]), theirs, goal=1, below=True, agrees=agrees[name])
    b.table.check("peak memory of the samples runs: " + ", ".join(f"{name} {peak_mib(r):.0f} MiB"
                                                                  for name, r in results.items()))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--samples", type=int, default=int(os.environ.get("BENCH_SAMPLES", 1_000_000)))
    parser.add_argument("--engineerings", type=int, default=int(os.environ.get("BENCH_ENGINEERINGS", 20_000)))
    parser.add_argument("--repeat", type=int, default=int(os.environ.get("BENCH_REPEAT", 5)))
    parser.add_argument("--large-import", type=int, default=int(os.environ.get("BENCH_LARGE_IMPORT", 0)),
                        help="also import a deposit this many times the largest, once (BENCH_LARGE_IMPORT)")
    parser.add_argument("--only", default=os.environ.get("BENCH_ONLY", ""),
                        help="comma-separated sections to run (lookup, trig, store, open, import, large_import, "
                             "samples); all by default (BENCH_ONLY)")
    args = parser.parse_args()
    b = Bench(args)
    # The table, in order: add a section here, and its rows with b.table.add or
    # b.table.add_timed.
    SECTIONS = [lookup_rows, trig_rows, store_rows, open_rows, import_rows, large_import_rows, samples_rows]
    wanted = {name.strip() for name in args.only.split(",") if name.strip()}
    known = {section.__name__[:-len("_rows")] for section in SECTIONS}
    if wanted - known:
        raise SystemExit(f"run.py: no section {', '.join(sorted(wanted - known))} (sections: {', '.join(sorted(known))})")
    if "large_import" in wanted:
        wanted.add("import")  # its growth is against the import's own peak
    started = time.perf_counter()
    for section in SECTIONS:
        if not wanted or section.__name__[:-len("_rows")] in wanted:
            section(b)
    print(f"\nMachine: {machine()}; {b.repeat} repetitions, {time.perf_counter() - started:.0f} s\n")
    b.table.print(sys.stdout)


def raise_missing(name):
    raise SystemExit(f"run.py: {name} not found")


if __name__ == "__main__":
    main()
