#!/usr/bin/python3
"""as_markdown.py < BENCH-OUTPUT: the figures tools/bench.sh printed, as the tables of
docs/performance.md show them, row for row (the footprint table bench.sh prints itself)."""
import re
import sys

# wine_bench's label, and how docs/performance.md shows the row: its label, the unit it
# gives the times in, and the decimals of the plugin's time and of the limit's.
WINE_ROWS = [
    ("50x50 fragments: generator alone vs SendMessage loop to a do-nothing window",
     "50 x 50 generator alone vs `SendMessage` loop to a window that does nothing", "us", (1, 0)),
    ("50x50 InsertTable vs the same messages precomputed, recording view",
     "50 x 50 `InsertTable` vs the same messages precomputed, view that only records", "us", (0, 0)),
    ("50x50 InsertTable vs precomputed fragments, hidden Scintilla view",
     "50 x 50 `InsertTable` vs precomputed fragments, real Scintilla view (hidden)", "ms", (0, 0)),
    ("start-up: load, getName, setInfo, getFuncsArray, toolbar notification, vs the same work in C",
     "start-up vs the same work in a C DLL without the C++ runtime", "ms", (2, 2)),
    ("  the same, vs a DLL that does nothing", "start-up vs a DLL that does nothing (information)", "ms", (2, 2)),
]
SHOWN_ROWS = [
    ("10x10 InsertTable vs painting at every fragment, shown Scintilla view", "10 x 10 into a shown view", "ms", (0, 0)),
    ("50x50 InsertTable vs painting at every fragment, shown Scintilla view", "50 x 50 into a shown view", "ms", (0, 0)),
]
LARGEST = [("200x100", "200 x 100", "60,402"), ("141x141", "141 x 141", "59,927 (19,881 cells)"),
           ("20000x1", "20,000 x 1", "100,002")]
FIGURE = re.compile(r"^(?P<label>.*?) \((?P<unit>us|ms)\)\s+(?P<plugin>[\d.]+)\s+(?P<limit>[\d.]+)\s+(?P<ratio>[\d.]+)"
                    r"\s+(?P<aa>[\d.]+)\s+(?P<spread>[\d.]+)\s+(?P<goal>[\d.]+)\s+(?P<verdict>\S.*?)\s*$")
ONCE = re.compile(r"^(?P<shape>\d+x\d+) InsertTable into the shown view, once \(ms\)\s+(?P<ms>[\d.]+)\s*$")


def time(value, unit, shown_unit, decimals):
    v = float(value) / (1000.0 if unit == "us" and shown_unit == "ms" else 1.0)
    return "{:,.{}f} {}".format(v, decimals, shown_unit)


def sections(text, heading):
    """(architecture, line) for each line under a '== ' heading that `heading` matches, its
    group 1 the architecture, up to the next heading."""
    arch = None
    for line in text.splitlines():
        if line.startswith("== "):
            m = re.match(heading, line)
            arch = m.group(1) if m else None
        elif arch is not None:
            yield arch, line


def parse(text):
    """Per architecture: the figures by label, and the once-only tables by shape."""
    figures, once = {}, {}
    for arch, line in sections(text, r"^== under Wine, (x86|x64)"):
        m = FIGURE.match(line)
        if m:
            figures[(arch, m.group("label"))] = m.groupdict()
        m = ONCE.match(line)
        if m:
            once[(arch, m.group("shape"))] = float(m.group("ms"))
    return figures, once


def table(rows, figures, plugin="plugin", limit="limit"):
    out = ["| figure | arch | %s | %s | ratio | A/A control | spread | goal | verdict |" % (plugin, limit),
           "| --- | --- | --- | --- | --- | --- | --- | --- | --- |"]
    for label, shown, unit, decimals in rows:
        for n, arch in enumerate(("x86", "x64")):
            f = figures.get((arch, label))
            if f is None:
                out.append("| %s | %s | (not in the output) | | | | | | |" % (shown if n == 0 else "", arch))
                continue
            info = f["verdict"] == "info"
            # 0.05 and 0.2 as they are, 1.02 and 1.10 with two decimals.
            goal = "" if info else ("%g" % float(f["goal"]) if float(f["goal"]) < 1 else "%.2f" % float(f["goal"]))
            verdict = "" if info else f["verdict"].lower()
            cells = [shown if n == 0 else "", arch, time(f["plugin"], f["unit"], unit, decimals[0]),
                     time(f["limit"], f["unit"], unit, decimals[1]), f["ratio"], f["aa"], f["spread"], goal, verdict]
            line = "| " + " | ".join(cells) + " |"
            while "|  |" in line:
                line = line.replace("|  |", "| |")  # an empty cell, as the docs write it
            out.append(line)
    return out


def editor_rows(text):
    """The real editor's table, from real_editor_bench's lines for each architecture."""
    found = {}
    for arch, line in sections(text, r"^== in Notepad\+\+ \(.*\), (x86|x64)$"):
        m = re.match(r"^\s+Create \(7,602 fragments\)\s+([\d.]+) ms", line)
        if m:
            found[(arch, "create")] = "{:,.0f} ms".format(float(m.group(1)))
        m = re.match(r"^\s+one SCI_REPLACESEL\s+([\d.]+) ms", line)
        if m:
            found[(arch, "once")] = "%s ms" % m.group(1)
        m = re.match(r"^141 x 141 table .*once: ([\d.]+) s; IsHungAppWindow TRUE in (\d+) of (\d+) samples", line)
        if m:
            found[(arch, "largest")] = "%s s" % m.group(1)
            found[(arch, "hung")] = "%s of %s" % (m.group(2), m.group(3))
    out = ["| | x86 | x64 |", "| --- | --- | --- |"]
    for key, label in (("create", "Create 50 x 50 (7,602 fragments)"),
                       ("once", "one `SCI_REPLACESEL` with the whole 50 x 50 table"),
                       ("largest", "Create 141 x 141 (59,927 fragments), once"),
                       ("hung", "`IsHungAppWindow` TRUE, of the samples taken meanwhile")):
        out.append("| %s | %s | %s |" % (label, found.get(("x86", key), "(not in the output)"),
                                         found.get(("x64", key), "(not in the output)")))
    return out


def main():
    text = sys.stdin.read()
    figures, once = parse(text)
    lines = ["Under Wine:", ""] + table(WINE_ROWS, figures) + ["", "A shown view:", ""]
    lines += table(SHOWN_ROWS, figures, "suspended", "painting at every fragment")
    lines += ["", "| table | fragments | x86 | x64 |", "| --- | --- | --- | --- |"]
    for shape, shown, fragments in LARGEST:
        cells = ["%.1f s" % (once[(a, shape)] / 1000.0) if (a, shape) in once else "(not in the output)"
                 for a in ("x86", "x64")]
        lines.append("| %s | %s | %s | %s |" % (shown, fragments, cells[0], cells[1]))
    lines += ["", "In Notepad++ itself:", ""] + editor_rows(text)
    print("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
