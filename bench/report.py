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
import types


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

    def __init__(self, number, text, value, limit, unit, basis, at_least=False):
        """number: the target's number; text: what is compared; value: the
        measured figure or None; limit: the most it may be (with at_least,
        the least); unit: "x" for a ratio, else the figure's unit; basis:
        what the figure is made of."""
        self.number, self.text, self.value, self.limit = number, text, value, limit
        self.unit, self.basis, self.at_least = unit, basis, at_least

    def verdict(self):
        """"met", "not met", or "not measured" when the figure is missing."""
        if self.value is None:
            return "not measured"
        if self.at_least:
            return "met" if self.value >= self.limit else "not met"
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
        """The limit as printed, with its direction."""
        bound = ("%g x" % self.limit) if self.unit == "x" else ("%g %s" % (self.limit, self.unit))
        return (">= " if self.at_least else "<= ") + bound


NO_REASON = "no reason given yet"


def read_reasons(path):
    """The reasons of bench/reasons.txt, by target number ({} when none)."""
    reasons = {}
    try:
        with open(path) as f:
            for line in f:
                if ":" in line and not line.startswith("#"):
                    number, reason = line.split(":", 1)
                    reasons[number.strip()] = reason.strip()
    except OSError:
        pass
    return reasons


README_BEGIN = "<!-- bench/results.md: the targets, written by bench/report.py -->"
README_END = "<!-- end of the targets -->"


def write_readme_table(path, table):
    """Writes `table` (lines) into the README at `path` between its markers."""
    with open(path) as f:
        text = f.read()
    begin, end = text.find(README_BEGIN), text.find(README_END)
    if begin < 0 or end < begin:
        print("report: %s has no results markers" % path, file=sys.stderr)
        return False
    text = text[:begin + len(README_BEGIN)] + "\n" + "\n".join(table) + "\n" + text[end:]
    with open(path, "w") as f:
        f.write(text)
    return True


def ratio(a, b):
    """a / b, or None when either is missing (or b is 0)."""
    return None if a is None or b in (None, 0) else a / b


def cpu(native, name):
    """The median CPU time of case `name` in us, or None."""
    return native.get(name, {}).get("cpu")


def real(native, name):
    """The median real time of case `name` in us, or None."""
    return native.get(name, {}).get("real")


def parse_arguments():
    """The command line of bench.sh's call."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--native", required=True)
    parser.add_argument("--rest", nargs="*", default=[])
    parser.add_argument("--start", default="")
    parser.add_argument("--latency", default="")
    parser.add_argument("--life", default="")
    parser.add_argument("--poll", default="")
    parser.add_argument("--out", required=True)
    parser.add_argument("--cores", required=True)
    parser.add_argument("--date", required=True)
    parser.add_argument("--machine", default="")
    parser.add_argument("--wine", default="")
    parser.add_argument("--sizes", default="1000,1000000,10000000")
    parser.add_argument("--addresses", default="30,300")
    parser.add_argument("--large-inbox", default="",
                        help="what the largest inbox's setup takes on disk, and where it is kept")
    parser.add_argument("--commit", default="",
                        help="the commit measured (git rev-parse HEAD), with \" and changes\" when the tree had some")
    parser.add_argument("--reasons", default="",
                        help="bench/reasons.txt: NUMBER: why that target is not met")
    parser.add_argument("--readme", default="",
                        help="README.md, whose table between the results markers is written anew")
    return parser.parse_args()


def read_figures(args):
    """Every figure of the run and what the sections derive from them, by name."""
    try:
        context, native = read_native(args.native)
    except (OSError, ValueError) as failure:
        print("report: cannot read %s: %s" % (args.native, failure), file=sys.stderr)
        context, native = {}, {}
    rests = [r for r in (read_pairs(path) for path in args.rest) if r]
    start = read_pairs(args.start)
    latency = read_pairs(args.latency)
    life = read_pairs(args.life)
    poll = read_pairs(args.poll)
    small, middle, large = args.sizes.split(",")
    few, many = args.addresses.split(",")
    big = lambda count: "{:,}".format(int(count))

    memory_name = next((k for k in native if k.startswith("memory/")), "memory/0/0")
    memory = native.get(memory_name, {})
    memory_polls, memory_early = memory_name.split("/")[1:3]
    def rest_median(key, base):
        """The median over the runs at rest of key / base, or None."""
        values = [ratio(r.get(key), r.get(base)) for r in rests]
        values = [v for v in values if v is not None]
        return statistics.median(values) if values else None

    def server_share():
        """The median over the runs at rest of the Wine server wakeups that
        the notifier's prefix has beyond the idle prefix's, against the
        floor's beyond the same; None when a run has no share to divide by."""
        values = []
        for r in rests:
            idle = r.get("idle_server_switches")
            mine, floor = r.get("notifier_server_switches"), r.get("floor_server_switches")
            if None in (idle, mine, floor) or floor - idle <= 0:
                continue
            values.append(max(0.0, mine - idle) / (floor - idle))
        return statistics.median(values) if values else None

    def median_of(pairs, prefix):
        """The median of the values whose keys start with prefix, or None."""
        values = [v for k, v in pairs.items() if k.startswith(prefix)]
        return statistics.median(values) if values else None

    def growth(key):
        """life's late minus early figure of key, or None."""
        if "late_" + key not in life or "early_" + key not in life:
            return None
        return life["late_" + key] - life["early_" + key]

    start_notifier, start_floor = median_of(start, "start_notifier_"), median_of(start, "start_floor_")
    latency_small, latency_large = median_of(latency, "latency_small_"), median_of(latency, "latency_1mb_")
    rest_seconds = rests[0].get("rest_seconds", 60) if rests else 60
    return types.SimpleNamespace(args=args, context=context, native=native, rests=rests, start=start, latency=latency, life=life, poll=poll, small=small, middle=middle, large=large, few=few, many=many, big=big, memory=memory, memory_polls=memory_polls, memory_early=memory_early, rest_median=rest_median, server_share=server_share, median_of=median_of, growth=growth, start_notifier=start_notifier, start_floor=start_floor, latency_small=latency_small, latency_large=latency_large, rest_seconds=rest_seconds)


def targets_of(f):
    """The targets of the run, each with its figure."""
    targets = [
        Target("1", "poll, nothing new: %s mails / %s mails" % (f.big(f.large), f.big(f.small)),
               ratio(cpu(f.native, "poll_quiet/" + f.large), cpu(f.native, "poll_quiet/" + f.small)),
               1.1, "x", "CPU time per poll"),
        Target("1b", "poll, nothing new, %s mails / plain SQLite read of the newest entry" % f.big(f.large),
               ratio(cpu(f.native, "poll_quiet/" + f.large), cpu(f.native, "sqlite_newest/" + f.large)),
               3, "x", "CPU time per poll"),
        Target("1c", "poll that announces one mail (its count included), %s mails / %s mails"
               % (f.big(f.middle), f.big(f.small)),
               ratio(cpu(f.native, "poll_announce_count/%s/1" % f.middle),
                     cpu(f.native, "poll_announce_count/%s/1" % f.small)),
               1.2, "x", "CPU time per poll"),
        Target("1d", "poll that announces a burst of 10,000 mails / of 10, %s mails" % f.big(f.middle),
               ratio(cpu(f.native, "poll_announce_count/%s/10000" % f.middle),
                     cpu(f.native, "poll_announce_count/%s/10" % f.middle)),
               1.2, "x", "CPU time per poll"),
        Target("2", "poll that announces (50 SendTo, 20 CopyTo, 32 KB body; summary read and freed) "
               "/ one range query over the same items, translated by a plain loop",
               ratio(cpu(f.native, "poll_announce/32"), cpu(f.native, "sqlite_range")), 1.3, "x",
               "CPU time per poll"),
        Target("3", "poll that announces, 8 MB body / 32 KB body",
               ratio(cpu(f.native, "poll_announce/8192"), cpu(f.native, "poll_announce/32")), 1.2, "x",
               "CPU time per poll"),
        Target("4a", "the four recipients lists, %s addresses in each of To, Cc, Bcc / %s" % (f.many, f.few),
               ratio(cpu(f.native, "send_lists/" + f.many), cpu(f.native, "send_lists/" + f.few)), 11, "x",
               "CPU time"),
        Target("4b", "the whole send, %s addresses / %s" % (f.many, f.few),
               ratio(cpu(f.native, "send/" + f.many), cpu(f.native, "send/" + f.few)), 3, "x",
               "CPU time per send"),
        Target("5", "resident memory after the last of %s polls minus after the first %s (native)"
               % (f.big(f.memory_polls), f.big(f.memory_early)),
               None if f.memory.get("rss_growth_kb") is None else abs(f.memory["rss_growth_kb"]), 1024,
               "kB", "VmRSS"),
        Target("6a", "wakeups at rest: notifier.exe / floor-poll.exe over %d s, median of %d runs"
               % (f.rest_seconds, len(f.rests)),
               f.rest_median("notifier_switches", "floor_switches"), 1.5, "x",
               "context switches of all threads"),
        Target("6b", "CPU time at rest: notifier.exe / floor-poll.exe, median of %d runs" % len(f.rests),
               f.rest_median("notifier_cpu_ns", "floor_cpu_ns"), 2, "x",
               "run time of all threads (schedstat)"),
        Target("6c", "Wine server wakeups at rest attributable to notifier.exe / to floor-poll.exe "
               "(each prefix's beyond an idle prefix's), median of %d runs" % len(f.rests),
               f.server_share(), 2, "x", "context switches of each prefix's wineserver"),
        Target("6d", "peak memory at rest: notifier.exe / floor-poll.exe, median of %d runs" % len(f.rests),
               f.rest_median("notifier_hwm_kb", "floor_hwm_kb"), 1.15, "x", "VmHWM"),
        Target("6e", "quiet poll under Wine / two GetFileAttributesEx calls (the mail file and its "
               "log), medians of %d rounds" % f.poll.get("rounds", 7),
               ratio(f.poll.get("quiet_poll_us"), f.poll.get("two_stats_us")), 3, "x",
               "wall clock per poll"),
        Target("6f", "poll that announces under Wine / the same range query with SQLite alone, "
               "memory-mapped, medians of %d rounds" % f.poll.get("rounds", 7),
               ratio(f.poll.get("announce_us"), f.poll.get("range_mmap_us")), 1.5, "x",
               "wall clock per poll"),
        Target("7", "start to tray icon: notifier.exe / floor.exe, medians of %d starts"
               % f.start.get("start_rounds", 11),
               ratio(f.start_notifier, f.start_floor), 1.05, "x", "wall clock"),
        Target("8a", "the poll that finds a mail to its notice on screen, small mail, median of %d"
               % f.latency.get("deliveries", 5), f.latency_small, 30, "ms", "wall clock"),
        Target("8b", "the same, 1 MB body, median of %d" % f.latency.get("deliveries", 5),
               f.latency_large, 60, "ms", "wall clock"),
        Target("9a", "private memory after mail %d minus after mail 5 under Wine (each announced, "
               "opened in the Quick view, closed); the pages of mapped files apart, as Windows' "
               "private working set leaves them out (%s kB)"
               % (f.life.get("mails", 500),
                  "-" if f.growth("file_kb") is None else "%+d" % f.growth("file_kb")),
               None if f.growth("anon_kb") is None else max(0, f.growth("anon_kb")), 64, "kB",
               "RssAnon"),
        Target("9b", "GDI and USER objects after mail %d minus after mail 5" % f.life.get("mails", 500),
               None if f.growth("gdi") is None or f.growth("user") is None
               else max(0, f.growth("gdi")) + max(0, f.growth("user")), 0, "objects",
               "GDI handle table, USER handles"),
        Target("9c", "windows and open files after mail %d minus after mail 5" % f.life.get("mails", 500),
               None if f.growth("windows") is None or f.growth("files") is None
               else max(0, f.growth("windows")) + max(0, f.growth("files")), 0, "objects",
               "EnumWindows, /proc/PID/fd"),
        Target("10a", "deliveries per second: the runtime in one process / SQLite alone, the same "
               "rows, one transaction each",
               ratio(real(f.native, "deliver_sqlite"), real(f.native, "deliver_runtime")), 0.8, "x",
               "real time per delivery (each waits for the disk)", at_least=True),
        Target("10b", "mailctl deliver --count 10000 / SQLite alone, the same rows: mails per second",
               ratio(real(f.native, "deliver_sqlite"), real(f.native, "mailctl_bulk/10000")), 0.5, "x",
               "wall clock of the process per mail", at_least=True),
        Target("11", "the runtime's start and a look for a missing variable, notes.ini of 200,000 "
               "lines without \"=\" / of 200,000 lines with one",
               ratio(cpu(f.native, "ini_start/200000/1"), cpu(f.native, "ini_start/200000/0")), 1.2,
               "x", "CPU time per start"),
    ]

    return targets


def results_head(f, targets, met):
    """The head of results.md with the table of targets and their reasons, and
    that table alone (for the README)."""
    lines = []
    add = lines.append
    add("# Benchmark results")
    add("")
    add("Written by `./bench.sh` on %s: %s cores%s%s." % (
        f.args.date, f.args.cores, (", " + f.args.machine) if f.args.machine else "",
        (", " + f.args.wine) if f.args.wine else ""))
    if f.args.commit:
        add("Measured at commit `%s`." % f.args.commit)
    if f.context.get("load_avg"):
        add("Load average when the native benchmarks started: %s (the machine is shared)."
            % ", ".join("%.2f" % x for x in f.context["load_avg"]))
    add("")
    add("Every target is a ratio of two figures taken side by side in the same run, because")
    add("absolute times drift on a shared machine. %d of %d targets met." % (met, len(targets)))
    add("")
    add("| # | Target | Figure | Measured | Limit | Verdict |")
    add("|---|---|---|---|---|---|")
    table_start = len(lines) - 2
    for t in targets:
        add("| %s | %s | %s | %s | %s | %s |" % (t.number, t.text, t.basis, t.shown(),
                                                 t.limit_shown(), t.verdict()))
    table = lines[table_start:]
    add("")
    reasons = read_reasons(f.args.reasons)
    not_met = [t for t in targets if t.verdict() == "not met"]
    if not_met:
        add("## Not met, and why")
        add("")
        for t in not_met:
            add("- %s: %s" % (t.number, reasons.get(t.number, NO_REASON)))
        add("")

    return lines, table


def native_section(f):
    """The native cases, each with what it does, and their taking apart."""
    lines = []
    add = lines.append
    add("## Native cases")
    add("")
    add("Google Benchmark, the local runtime on real files, the notifier's own code with the")
    add("Win32 double. Each case is the median of %s repetitions run in random interleaving;"
        % (max((v.get("repetitions", 1) for v in f.native.values()), default=0)))
    add("costs are CPU time (the work done; a send also waits for the disk, which real time shows).")
    add("")
    add("| Case | CPU time | Real time | Notes |")
    add("|---|---|---|---|")
    order = ["poll_quiet/" + f.small, "poll_quiet/" + f.middle, "poll_quiet/" + f.large,
             "sqlite_newest/" + f.small, "sqlite_newest/" + f.middle, "sqlite_newest/" + f.large,
             "poll_announce/32", "poll_announce/8192", "sqlite_range", "sqlite_items",
             "send/" + f.few, "send/" + f.many,
             "send_lists/" + f.few, "send_lists/" + f.many,
             "summary_part/0", "summary_part/1", "summary_part/2", "summary_part/3",
             "deliver_runtime", "deliver_sqlite", "mailctl_bulk/10000"]
    notes = {
        "poll_quiet": "CheckInbox on the open connection, nothing new",
        "sqlite_newest": "one prepared indexed query for the newest inbox entry, same file",
        "poll_announce": "CheckInbox finding a mail of 50 SendTo, 20 CopyTo names and a body of N KB; summary freed",
        "sqlite_range": "the newest entry, then one range query over its items: the summary's 7 items (at most the 32,767 bytes shown) translated into Windows-1252 by a plain loop into heap copies",
        "sqlite_items": "the newest entry and the same 7 items by one prepared query each, copied to the heap",
        "send": "SendComposedMail into mail.box, N addresses in each of To, Cc, Bcc, 60 KB body",
        "send_lists": "only the four recipients lists of that send (WriteAddressList)",
        "summary_part": "part of the announcing poll alone: 0 open and close, 1 body, 2 SendTo and CopyTo, 3 the mark kept in notes.ini",
        "deliver_runtime": "one small mail delivered through the runtime, its own note and transaction, in one process",
        "deliver_sqlite": "the same rows written by SQLite alone, one transaction each, as durable (WAL, synchronous FULL)",
        "mailctl_bulk": "mailctl deliver --count N into a new setup, the process's wall clock per mail",
    }
    for name in order + sorted(k for k in f.native if k not in order and not k.startswith("memory")):
        if name not in f.native:
            continue
        v = f.native[name]
        add("| %s | %.2f us | %.2f us | %s |" % (name, v["cpu"], v["real"],
                                                 notes.get(name.split("/")[0], "")))
    if f.args.large_inbox:
        add("")
        add("The %s-mail inbox is built once and kept between runs outside the tree: %s."
            % (f.big(f.large), f.args.large_inbox))
    parts = [cpu(f.native, "summary_part/%d" % i) for i in range(4)]
    if all(p is not None for p in parts):
        add("")
        add("The announcing poll taken apart (summary_part, each alone): opening the mail %.1f us,"
            % parts[0])
        add("reading its body (read, translated, marked) %.1f us, its 70 SendTo and CopyTo names %.1f us,"
            % (parts[1], parts[2]))
        add("keeping the new mark in notes.ini %.1f us;" % parts[3])
        add("the whole poll %.1f us, one range query over the same items with the same translation %.1f us."
            % (cpu(f.native, "poll_announce/32") or 0, cpu(f.native, "sqlite_range") or 0))
    lists = [cpu(f.native, "send_lists/" + f.few), cpu(f.native, "send_lists/" + f.many)]
    if all(p is not None for p in lists) and lists[0] > 0:
        exponent = math.log(lists[1] / lists[0]) / math.log(int(f.many) / int(f.few))
        add("")
        add("The recipients lists of a send alone (send_lists): %.1f us for %s addresses per field,"
            % (lists[0], f.few))
        add("%.1f us for %s: %.0f x for %g x the addresses, so their cost grows as N^%.1f;"
            % (lists[1], f.many, lists[1] / lists[0], int(f.many) / int(f.few), exponent))
        add("of the whole send/%s (%.1f us) they are about %.0f %%."
            % (f.many, cpu(f.native, "send/" + f.many) or 0,
               min(100.0, 100.0 * lists[1] / (cpu(f.native, "send/" + f.many) or lists[1]))))
    if f.memory:
        add("")
        add("Memory over a long life (one run of %s polls, %s arrivals): VmRSS %d kB after the first %s polls,"
            % (f.big(f.memory_polls), f.big(f.memory.get("arrivals", 0)), f.memory.get("rss_early_kb", 0),
               f.big(f.memory_early)))
        add("%d kB after the last; growth %d kB." % (f.memory.get("rss_last_kb", 0),
                                                     f.memory.get("rss_growth_kb", 0)))
    add("")

    return lines


def wine_section(f):
    """What was measured under Wine, and how."""
    lines = []
    add = lines.append
    add("## Under Wine")
    add("")
    add("notifier.exe is measured as it ships: stripped, its debug information kept apart.")
    add("")
    if f.rests:
        add("At rest for %d s, notification on, no mail arriving: notifier.exe beside floor-poll.exe, the"
            % f.rest_seconds)
        add("least a program can do that looks at the mail file every 10 s from the notification area")
        add("(one thread, a hidden window, a tray icon, one wait of 10 s per look, each look one")
        add("GetFileAttributesEx), and floor-poll.exe without a file (an idle prefix: a tray icon that")
        add("never looks). Each in a Wine prefix of its own, so each with its own Wine server, all at")
        add("the same time under one Xvfb, after %d s to settle; %d runs."
            % (f.rests[0].get("settle_seconds", 5), len(f.rests)))
        add("")
        add("| Run | Program | CPU time | Wakeups | Wakeups a minute | Its Wine server's wakeups | Peak RSS (VmHWM) | Threads |")
        add("|---|---|---|---|---|---|---|---|")
        minutes = f.rest_seconds / 60.0
        for number, r in enumerate(f.rests, 1):
            for who, name in (("notifier", "notifier.exe"), ("floor", "floor-poll.exe"),
                              ("idle", "floor-poll.exe, idle")):
                add("| %d | %s | %.2f ms | %d | %.1f | %d | %d kB | %d |" % (
                    number, name, r.get(who + "_cpu_ns", 0) / 1e6, r.get(who + "_switches", 0),
                    r.get(who + "_switches", 0) / minutes, r.get(who + "_server_switches", 0),
                    r.get(who + "_hwm_kb", 0), r.get(who + "_threads", 0)))
        add("")
        add("How: the Windows program is the Linux process that `wine X.exe` becomes (its command")
        add("line is the .exe's path). Over the window, summed over /proc/PID/task/*: the run time in")
        add("ns from schedstat and the wakeups, its voluntary and involuntary context switches")
        add("(status); the same of each prefix's wineserver. A prefix's server wakes for its system")
        add("processes as well; what the idle prefix's server does is what every prefix has, and the")
        add("rest is the program's (target 6c). Peak memory is VmHWM of /proc/PID/status at the end.")
    else:
        add("At rest: not measured in this run.")
    add("")
    if f.start:
        shown = lambda who: ", ".join("%d" % f.start[k] for k in sorted(f.start)
                                      if k.startswith("start_%s_" % who))
        add("Start to tray icon (ms, each round in turn; `bench/wine_start.sh`): notifier.exe %s"
            % shown("notifier"))
        add("(median %d), floor.exe %s (median %d). From `wine X.exe` to the moment the test driver,"
            % (f.start_notifier or 0, shown("floor"), f.start_floor or 0))
        add("started before and looking every millisecond, finds the program's tray window and one icon")
        add("more in Wine's notification area: the shell has the icon. The notifier's start includes")
        add("reading notes.ini and opening the mail file.")
    else:
        add("Start to tray icon: not measured in this run.")
    add("")
    if f.latency:
        shown = lambda kind: ", ".join("%d" % f.latency[k] for k in sorted(f.latency)
                                       if k.startswith("latency_%s_" % kind))
        add("Latency (ms; `bench/wine_latency.sh`): small mails %s; mails with a 1 MB body %s."
            % (shown("small"), shown("1mb")))
        add("Each mail is delivered at whatever moment of the cycle the previous one left; the figure")
        add("runs from the poll that finds it to the notice being visible. The poll's moment is when")
        add("the notifier opens its mail file by name to check that it is still the same file, which")
        add("a poll does only when it finds the file written (inotify, `bench/file_events.py`: the")
        add("first open after mailctl has ended); the notice's is when the test driver,")
        add("looking every millisecond, finds it visible to Windows (IsWindowVisible). Wine's wait for")
        add("a window manager to map the window comes after that moment and is not in the figure. The")
        add("driver's own first look at a visible window readies its side of the window system (about")
        add("25 ms under Wine, which earlier runs counted as the notifier's): it does that before it")
        add("starts looking. The first mail also loads the common controls and makes the first dialog.")
    else:
        add("Latency: not measured in this run.")
    add("")
    if f.life:
        def shown(key):
            return "%s -> %s" % (("%d" % f.life["early_" + key]) if "early_" + key in f.life else "-",
                                 ("%d" % f.life["late_" + key]) if "late_" + key in f.life else "-")
        add("A long life (`bench/wine_life.sh`): %d mails, the first five one by one, the rest in bursts"
            % f.life.get("mails", 500))
        add("of 11 between two polls; the newest of each announced, opened in the Quick view and closed.")
        add("After mail 5 and after mail %d: VmRSS %s kB (anonymous %s kB, pages of files %s kB);"
            % (f.life.get("mails", 500), shown("rss_kb"), shown("anon_kb"), shown("file_kb")))
        add("GDI objects %s; USER objects %s;" % (shown("gdi"), shown("user")))
        add("windows %s; open files %s. Wine does not implement GetGuiResources (it fails with"
            % (shown("windows"), shown("files")))
        add("error 120), so the test driver counts what it would: GDI objects as the used entries of")
        add("the process's GDI handle table (to which its PEB points, read from outside; the stock")
        add("objects included), USER objects as its windows (EnumWindows and their children) and the")
        add("menus, icons and cursors that `tests/wine/guiprobe.dll`, loaded into the notifier for the")
        add("count and unloaded again, finds by asking every USER handle. Open files are")
        add("/proc/PID/fd, where every file, event or thread handle in use holds one.")
    else:
        add("A long life under Wine: not measured in this run.")
    add("")
    if f.poll:
        add("The polls under Wine (`bench/wine_poll.sh`, `bench/poll_wine.cpp`, microseconds per poll,")
        add("medians of %d alternating rounds in one process): a quiet poll %.1f, two GetFileAttributesEx"
            % (f.poll.get("rounds", 7), f.poll.get("quiet_poll_us", 0)))
        add("calls %.1f; a poll that announces a mail of 50 SendTo, 20 CopyTo names and a 32 KB body"
            % f.poll.get("two_stats_us", 0))
        add("%.1f (its mark kept in notes.ini included), of which opening and closing the mail %.1f,"
            % (f.poll.get("announce_us", 0), f.poll.get("open_close_us", 0)))
        add("reading its texts %.1f and keeping the mark %.1f; the newest entry"
            % (f.poll.get("texts_us", 0), f.poll.get("mark_us", 0)))
        add("and one range query over its items with SQLite alone, the file memory-mapped, each item")
        add("%s, %.1f. The runtime %s the mail file through mapped memory"
            % ("copied, as the code page is UTF-8" if f.poll.get("code_page") == 65001
               else "copied by a plain translation into code page %d" % f.poll.get("code_page", 0),
               f.poll.get("range_mmap_us", 0),
               "reads" if f.poll.get("runtime_maps_the_file") == 1 else "does not read"))
        add("there, as the floor does.")
    else:
        add("The polls under Wine: not measured in this run.")
    add("")
    return lines


def main():
    """Reads the figures, prints the verdict, writes results.md."""
    args = parse_arguments()
    f = read_figures(args)
    targets = targets_of(f)
    # The verdict on the terminal.
    width = max(len(t.text) for t in targets)
    for t in targets:
        print("%-3s %-*s %10s  (target %s)  %s" % (t.number, width, t.text, t.shown(),
                                                   t.limit_shown(), t.verdict()))
    met = sum(1 for t in targets if t.verdict() == "met")
    print("%d of %d targets met" % (met, len(targets)))

    lines, table = results_head(f, targets, met)
    lines += native_section(f)
    lines += wine_section(f)
    with open(args.out, "w") as out:
        out.write("\n".join(lines))
    if args.readme and not write_readme_table(args.readme, table):
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
