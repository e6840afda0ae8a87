#!/usr/bin/python3
"""check_results.py: the benchmark figures that the tree carries stand for
code it holds, and every target not met says why.

Usage: check_results.py [REPO_DIR]

bench/results.md must name the commit it measured ("Measured at commit
`SHA`."), a commit that is HEAD or an ancestor of it, measured without
uncommitted changes; each target marked "not met" must have its reason in
the section "Not met, and why"; and the README's table of the targets must
be the one of results.md, as bench/report.py writes it (never copied by
hand). Prints one line per check; exits 1 at the first failure.
"""
import os
import re
import subprocess
import sys

REPO = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                       os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, os.path.join(REPO, "bench"))
from report import NO_REASON, README_BEGIN, README_END  # noqa: E402


def fail(text):
    print("FAILED: " + text)
    sys.exit(1)


results = open(os.path.join(REPO, "bench", "results.md"), encoding="utf-8").read()
found = re.search(r"^Measured at commit `([0-9a-f]{40})( and changes)?`\.$", results, re.M)
if not found:
    fail("bench/results.md names no commit it measured (run ./bench.sh)")
commit, changes = found.group(1), found.group(2)
if changes:
    fail("bench/results.md measured %s with uncommitted changes" % commit[:12])
head = subprocess.run(["git", "-C", REPO, "rev-parse", "HEAD"], capture_output=True, text=True)
if head.returncode != 0:
    print("ok: not a git checkout: the commit %s is not checked" % commit[:12])
else:
    ancestor = subprocess.run(["git", "-C", REPO, "merge-base", "--is-ancestor", commit, "HEAD"])
    if ancestor.returncode != 0:
        fail("bench/results.md measured %s, which is not HEAD or an ancestor of it" % commit[:12])
    print("ok: bench/results.md measured commit %s, an ancestor of HEAD" % commit[:12])

lines = results.splitlines()
table = []
for i, line in enumerate(lines):
    if line.startswith("| # | Target |"):
        table = lines[i:i + 2]
        for row in lines[i + 2:]:
            if not row.startswith("|"):
                break
            table.append(row)
        break
rows = table[2:]
if not rows:
    fail("bench/results.md holds no table of the targets")
not_met = [row.split("|")[1].strip() for row in rows if row.rstrip().endswith("| not met |")]
section = results.split("## Not met, and why", 1)[1] if "## Not met, and why" in results else ""
for number in not_met:
    reason = re.search(r"^- %s: (.+)$" % re.escape(number), section, re.M)
    if not reason or reason.group(1).strip() == NO_REASON:
        fail("target %s is not met and says not why (bench/reasons.txt)" % number)
print("ok: %d targets, %d not met, each with its reason" % (len(rows), len(not_met)))

readme = open(os.path.join(REPO, "README.md"), encoding="utf-8").read()
begin, end = readme.find(README_BEGIN), readme.find(README_END)
if begin < 0 or end < begin:
    fail("README.md has no table of the targets between the results markers")
shown = readme[begin + len(README_BEGIN):end].strip("\n").splitlines()
if shown != table:
    fail("README.md's table of the targets is not the one of bench/results.md "
         "(bench/report.py writes it: run ./bench.sh)")
print("ok: README.md shows the targets of bench/results.md")
