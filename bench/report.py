#!/usr/bin/env python3
"""report.py: turns the figures of one bench.sh run into bench/results.md and
prints every ratio next to its target with "met" or "not met".

Inputs: the JSON of the benchmark program (Google Benchmark, with
repetitions: the median of each case is used), and the KEY=VALUE files of the
two Wine measurements (either may be missing: then those targets show as
"not measured"). Costs of the native cases are CPU time per iteration; real
time is listed beside them.
"""
import argparse
import json
import math
import statistics
import sys


def read_native(path):
    """Returns {case name: {"cpu": us, "real": us, counters...}} with the
    median over the repetitions of each case."""
    with open(path) as f:
        data = json.load(f)
    runs = {}
    for b in data.get("benchmarks", []):
        if b.get("run_type") == "aggregate" or b.get("error_occurred"):
            continue
        name = b.get("run_name", b["name"])
        name = name.split("/iterations:")[0].split("/repeats:")[0]
        scale = {"ns": 0.001, "us": 1.0, "ms": 1000.0, "s": 1e6}[b.get("time_unit", "ns")]
        entry = {"cpu": b["cpu_time"] * scale, "real": b["real_time"] * scale}
        for key, value in b.items():
            if key.startswith("rss_") or key in ("arrivals", "mails", "addresses"):
                entry[key] = value
        runs.setdefault(name, []).append(entry)
    medians = {}
    for name, entries in runs.items():
        keys = entries[0].keys()
        medians[name] = {k: statistics.median(e[k] for e in entries) for k in keys}
        medians[name]["repetitions"] = len(entries)
    return data.get("context", {}), medians


def read_pairs(path):
    """Returns the KEY=VALUE lines of a file as a dict of numbers, or {}."""
    values = {}
    try:
        with open(path) as f:
            for line in f:
                if "=" in line:
                    key, value = line.strip().split("=", 1)
                    try:
                        values[key] = float(value)
                    except ValueError:
                        pass
    except OSError:
        pass
    return values


class Target:
    """One line of the verdict: a measured value held against its limit."""

    def __init__(self, number, text, value, limit, unit, basis):
        """number: the target's number; text: what is compared; value: the
        measured figure or None; limit: the most it may be; unit: "x" for a
        ratio, else the figure's unit; basis: what the figure is made of."""
        self.number, self.text, self.value, self.limit = number, text, value, limit
        self.unit, self.basis = unit, basis

    def verdict(self):
        """"met", "not met", or "not measured" when the figure is missing."""
        if self.value is None:
            return "not measured"
        return "met" if self.value <= self.limit else "not met"

    def shown(self):
        """The measured value as printed."""
        if self.value is None:
            return "-"
        if self.unit == "x":
            return "%.2f x" % self.value
        if self.unit == "s":
            return "%.2f s" % self.value
        return "%g %s" % (round(self.value, 1), self.unit)

    def limit_shown(self):
        """The limit as printed."""
        return ("%g x" % self.limit) if self.unit == "x" else ("%g %s" % (self.limit, self.unit))


def ratio(a, b):
    """a / b, or None when either is missing (or b is 0)."""
    return None if a is None or b in (None, 0) else a / b


def cpu(native, name):
    """The median CPU time of case `name` in us, or None."""
    return native.get(name, {}).get("cpu")


def main():
    """Reads the figures, prints the verdict, writes results.md."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--native", required=True)
    parser.add_argument("--rest", required=True)
    parser.add_argument("--latency", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--cores", required=True)
    parser.add_argument("--date", required=True)
    parser.add_argument("--machine", default="")
    parser.add_argument("--wine", default="")
    parser.add_argument("--sizes", default="1000,100000,1000000")
    parser.add_argument("--addresses", default="30,300")
    args = parser.parse_args()

    try:
        context, native = read_native(args.native)
    except (OSError, ValueError) as failure:
        print("report: cannot read %s: %s" % (args.native, failure), file=sys.stderr)
        context, native = {}, {}
    rest = read_pairs(args.rest)
    latency = read_pairs(args.latency)
    small, middle, large = args.sizes.split(",")
    few, many = args.addresses.split(",")
    big = lambda count: "{:,}".format(int(count))

    memory_name = next((k for k in native if k.startswith("memory/")), "memory/0/0")
    memory = native.get(memory_name, {})
    memory_polls, memory_early = memory_name.split("/")[1:3]
    growth = memory.get("rss_growth_kb")
    targets = [
        Target("1a", "poll, nothing new: %s mails / %s mails" % (big(large), big(small)),
               ratio(cpu(native, "poll_quiet/" + large), cpu(native, "poll_quiet/" + small)),
               1.5, "x", "CPU time per poll"),
        Target("1b", "poll, nothing new, %s mails / plain SQLite read of the newest entry" % big(large),
               ratio(cpu(native, "poll_quiet/" + large), cpu(native, "sqlite_newest/" + large)),
               3, "x", "CPU time per poll"),
        Target("2", "poll that announces (summary read and freed) / the same items by prepared SQLite queries",
               ratio(cpu(native, "poll_announce"), cpu(native, "sqlite_items")), 3, "x",
               "CPU time per poll"),
        Target("3", "send, %s addresses in each of To, Cc, Bcc / %s" % (many, few),
               ratio(cpu(native, "send/" + many), cpu(native, "send/" + few)), 12, "x",
               "CPU time per send"),
        Target("4", "resident memory after the last of %s polls minus after the first %s"
               % (big(memory_polls), big(memory_early)),
               None if growth is None else abs(growth), 1024, "kB", "VmRSS"),
        Target("5a", "notifier.exe at rest / floor.exe: CPU time over %d s"
               % rest.get("rest_seconds", 60),
               ratio(rest.get("notifier_cpu_ns"), rest.get("floor_cpu_ns")), 1.25, "x",
               "run time of all threads (schedstat)"),
        Target("5b", "notifier.exe / floor.exe: peak resident memory",
               ratio(rest.get("notifier_hwm_kb"), rest.get("floor_hwm_kb")), 1.5, "x", "VmHWM"),
        Target("6", "latency of a mail delivered at a random moment, worst of %d"
               % latency.get("deliveries", 5),
               None if "latency_worst_ms" not in latency else latency["latency_worst_ms"] / 1000.0,
               10.5, "s", "delivery to dialog found"),
    ]

    # The verdict on the terminal.
    width = max(len(t.text) for t in targets)
    for t in targets:
        print("%-3s %-*s %10s  (target <= %s)  %s" % (t.number, width, t.text, t.shown(),
                                                      t.limit_shown(), t.verdict()))
    met = sum(1 for t in targets if t.verdict() == "met")
    print("%d of %d targets met" % (met, len(targets)))

    lines = []
    add = lines.append
    add("# Benchmark results")
    add("")
    add("Written by `./bench.sh` on %s: %s cores%s%s." % (
        args.date, args.cores, (", " + args.machine) if args.machine else "",
        (", " + args.wine) if args.wine else ""))
    if context.get("load_avg"):
        add("Load average when the native benchmarks started: %s (the machine is shared)."
            % ", ".join("%.2f" % x for x in context["load_avg"]))
    add("")
    add("Every target is a ratio of two figures taken side by side in the same run, because")
    add("absolute times drift on a shared machine. %d of %d targets met." % (met, len(targets)))
    add("")
    add("| # | Target | Figure | Measured | Limit | Verdict |")
    add("|---|---|---|---|---|---|")
    for t in targets:
        add("| %s | %s | %s | %s | %s | %s |" % (t.number, t.text, t.basis, t.shown(),
                                                 t.limit_shown(), t.verdict()))
    add("")

    add("## Native cases")
    add("")
    add("Google Benchmark, the local runtime on real files, the notifier's own code with the")
    add("Win32 double. Each case is the median of %s repetitions run in random interleaving;"
        % (max((v.get("repetitions", 1) for v in native.values()), default=0)))
    add("costs are CPU time (the work done; a send also waits for the disk, which real time shows).")
    add("")
    add("| Case | CPU time | Real time | Notes |")
    add("|---|---|---|---|")
    order = ["poll_quiet/" + small, "poll_quiet/" + middle, "poll_quiet/" + large,
             "sqlite_newest/" + small, "sqlite_newest/" + middle, "sqlite_newest/" + large,
             "poll_announce", "sqlite_items", "send/" + few, "send/" + many,
             "send_lists/" + few, "send_lists/" + many,
             "summary_part/0", "summary_part/1", "summary_part/2"]
    notes = {
        "poll_quiet": "CheckInbox on the open connection, nothing new",
        "sqlite_newest": "one prepared indexed query for the newest inbox entry, same file",
        "poll_announce": "CheckInbox finding a mail of 50 SendTo, 20 CopyTo names, 32 KB body; summary freed",
        "sqlite_items": "the newest entry and the same 7 items by prepared queries, copied to the heap",
        "send": "SendComposedMail into mail.box, N addresses in each of To, Cc, Bcc, 60 KB body",
        "send_lists": "only the four recipients lists of that send (WriteAddressList)",
        "summary_part": "part of the announced mail's summary alone: 0 open and close, 1 body, 2 SendTo and CopyTo",
    }
    for name in order + sorted(k for k in native if k not in order and not k.startswith("memory")):
        if name not in native:
            continue
        v = native[name]
        add("| %s | %.2f us | %.2f us | %s |" % (name, v["cpu"], v["real"],
                                                 notes.get(name.split("/")[0], "")))
    parts = [cpu(native, "summary_part/%d" % i) for i in range(3)]
    if all(p is not None for p in parts):
        add("")
        add("The announcing poll taken apart (summary_part, each alone): opening the mail %.1f us,"
            % parts[0])
        add("reading its body (read, translated, copied) %.1f us, its 70 SendTo and CopyTo names %.1f us;"
            % (parts[1], parts[2]))
        add("the whole poll %.1f us, the plain SQLite reads of the same items %.1f us."
            % (cpu(native, "poll_announce") or 0, cpu(native, "sqlite_items") or 0))
    lists = [cpu(native, "send_lists/" + few), cpu(native, "send_lists/" + many)]
    if all(p is not None for p in lists) and lists[0] > 0:
        exponent = math.log(lists[1] / lists[0]) / math.log(int(many) / int(few))
        add("")
        add("The recipients lists of a send alone (send_lists): %.1f us for %s addresses per field,"
            % (lists[0], few))
        add("%.1f us for %s: %.0f x for %g x the addresses, so their cost grows as N^%.1f;"
            % (lists[1], many, lists[1] / lists[0], int(many) / int(few), exponent))
        add("of the whole send/%s (%.1f us) they are about %.0f %%."
            % (many, cpu(native, "send/" + many) or 0,
               min(100.0, 100.0 * lists[1] / (cpu(native, "send/" + many) or lists[1]))))
    if memory:
        add("")
        add("Memory over a long life (one run of %s polls, %s arrivals): VmRSS %d kB after the first %s polls,"
            % (big(memory_polls), big(memory.get("arrivals", 0)), memory.get("rss_early_kb", 0),
               big(memory_early)))
        add("%d kB after the last; growth %d kB." % (memory.get("rss_last_kb", 0), growth or 0))
    add("")

    add("## Under Wine")
    add("")
    if rest:
        tick = rest.get("clock_ticks_per_second", 100)
        add("At rest for %d s, notification on, no mail arriving; notifier.exe and floor.exe ran at"
            % rest.get("rest_seconds", 60))
        add("the same time under one Wine server and one Xvfb, after %d s to settle."
            % rest.get("settle_seconds", 5))
        add("")
        add("| Program | CPU time in the window | utime+stime (ticks of 1/%d s) | CPU since start | Peak RSS (VmHWM) | Threads |"
            % tick)
        add("|---|---|---|---|---|---|")
        for who in ("notifier", "floor"):
            add("| %s.exe | %.2f ms | %d | %.1f ms | %d kB | %d |" % (
                who, rest.get(who + "_cpu_ns", 0) / 1e6, rest.get(who + "_cpu_ticks", 0),
                rest.get(who + "_total_cpu_ns", 0) / 1e6, rest.get(who + "_hwm_kb", 0),
                rest.get(who + "_threads", 0)))
        add("")
        add("How: the Windows program is the Linux process that `wine X.exe` becomes (its command")
        add("line is the .exe's path). Its CPU time is summed over /proc/PID/task/*: the run time in")
        add("ns from schedstat (the verdict) and utime+stime from stat, fields 14 and 15, which count")
        add("whole clock ticks and so cannot tell such small figures apart; both are taken when the")
        add("window opens and when it closes. Peak memory is VmHWM of /proc/PID/status at the end.")
    else:
        add("At rest: not measured in this run.")
    add("")
    if latency:
        shown = ", ".join("%.2f s" % (latency[k] / 1000.0) for k in sorted(latency)
                          if k.startswith("latency_") and k != "latency_worst_ms")
        add("Latency: %d mails delivered with the Linux mailctl, each 1 to 11 s (at random) after"
            % latency.get("deliveries", 5))
        add("the previous notice closed; measured from just before mailctl started until the test")
        add("driver (wintest.exe, looking every 100 ms) found \"You have a new mail\": %s." % shown)
    else:
        add("Latency: not measured in this run.")
    add("")
    with open(args.out, "w") as f:
        f.write("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
