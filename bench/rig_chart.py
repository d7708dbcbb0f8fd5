#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 the Velmora authors
# SPDX-License-Identifier: MIT
"""The rig's comparison as a picture: for each crowd and list, each tool's
processor time per refresh and its main thread's longest busy stretch, with
the targets marked. Drawn from the rig's results (Report.results, the JSON the
rig writes beside its report), as an SVG.

  bench/rig_chart.py RESULTS.json CHART.svg   draws it again from a results file
"""

import json
import statistics
import sys

OURS, FLOOR, PEER, TARGET = "#1f5fa8", "#a0a0a0", "#e08a2c", "#c0282d"
CASE_NAMES = {"process": "process list", "threads": "process + thread list"}
ROW_INCHES, TOOL_INCHES = 0.75, 0.28
BAND = 0.9  # room above the top bar, in bars, for the targets' captions


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def tool_figures(tool):
    """The medians the chart shows of one tool's runs, and whether most runs fell behind."""
    runs = tool["runs"]
    return {"ms": median([r["ms"] for r in runs]),
            "longest_ms": median([r.get("longest_ms") for r in runs]),
            "behind": sum(bool(r.get("behind")) for r in runs) * 2 > len(runs)}


def colour(key):
    if key == "ours":
        return OURS
    return FLOOR if key.startswith("floor") else PEER


def panels(results):
    """(crowd size, case, tools) of every panel row, in the results' order."""
    for crowd in results["crowds"]:
        for case in ("process", "threads"):
            tools = crowd["cases"].get(case)
            if tools:
                yield crowd["size"], case, tools


def targets_of(results, size, case):
    return [t for t in results.get("targets", []) if t.get("size") == size and t.get("case") == case]


def thousands(value):
    return f"{value:,}".replace(",", " ")


def draw(results, path):
    """Writes the chart of `results` to `path` (SVG)."""
    import matplotlib
    matplotlib.use("svg")
    from matplotlib import pyplot

    # The same results draw the same file: no date, fixed ids, text kept as text.
    pyplot.rcParams.update({"svg.hashsalt": "velmora-rig", "svg.fonttype": "none", "font.size": 9,
                            "font.family": "DejaVu Sans"})
    rows = list(panels(results))
    if not rows:
        raise ValueError("no in-place case to draw")
    heights = [ROW_INCHES + TOOL_INCHES * len(tools) for _, _, tools in rows]
    inches = sum(heights) + 1.4
    # A run without the busy sampler has no second column.
    sampled = any(tool_figures(t)["longest_ms"] for _, _, tools in rows for t in tools)
    figure, axes = pyplot.subplots(len(rows), 2 if sampled else 1, figsize=(10 if sampled else 6.5, inches),
                                   squeeze=False,
                                   gridspec_kw={"height_ratios": heights, "hspace": 0.55, "wspace": 0.06})
    for row, (size, case, tools) in enumerate(rows):
        draw_row(axes[row], results, size, case, tools)
    heading(axes[0][0], "processor time per refresh (ms, median)")
    if sampled:
        heading(axes[0][1], "main thread's longest busy stretch (ms, log scale)")
    figure.text(0.01, 0.005, footnote(results), fontsize=8, color="#555555")
    figure.subplots_adjust(left=0.25 if sampled else 0.36, right=0.98, top=1 - 0.75 / inches,
                           bottom=0.6 / inches)
    figure.savefig(path, format="svg", metadata={"Date": None})
    pyplot.close(figure)


def draw_row(axes, results, size, case, tools):
    """One crowd and list: the processor times, and the busy stretches where there is a column for them."""
    figures = [tool_figures(t) for t in tools]
    positions = list(range(len(tools)))[::-1]  # the first tool on top
    targets = targets_of(results, size, case)
    time_axis = axes[0]
    time_axis.set_title(f"~{thousands(size)} processes, {CASE_NAMES.get(case, case)}", loc="left",
                        fontsize=10, fontweight="bold")
    time_axis.set_yticks(positions, [t["label"] for t in tools])
    draw_times(time_axis, tools, figures, positions, size, case)
    for order, t in enumerate(t for t in targets if t["kind"] == "ratio"):
        mark_ratio(time_axis, t, tools, figures, order)
    if len(axes) > 1:
        axes[1].set_yticks(positions, [""] * len(tools))
        draw_busy(axes[1], tools, figures, positions, targets, size, case)


def heading(axis, text):
    axis.annotate(text, (0, 1), xytext=(0, 22), xycoords="axes fraction", textcoords="offset points",
                  fontsize=10, color="#333333")


def footnote(results):
    seconds, runs = results.get("seconds"), results.get("runs")
    about = f"{thousands(round(seconds))} s a run, {runs} run{'s' if runs != 1 else ''}, " if seconds and runs else ""
    return (f"Benchmark rig, {results.get('date', '')}: every tool refreshing every {results['interval_s']} s, "
            f"{about}median;\n* fell behind the schedule. Dashed red: a target, the most ours may take "
            f"(✓ met, ✗ missed).")


def draw_times(axis, tools, figures, positions, size, case):
    for tool, f, y in zip(tools, figures, positions):
        if f["ms"] is None:
            continue
        bars = axis.barh([y], [f["ms"]], color=colour(tool["tool"]), height=0.7)
        bars.patches[0].set_gid(f"time-{size}-{case}-{tool['tool']}")
        value(axis, f"{f['ms']:.2f}{' *' if f['behind'] else ''}", f["ms"], y)
    axis.set_xlim(0, max(f["ms"] or 0 for f in figures) * 1.22)
    axis.set_ylim(-0.6, len(tools) - 0.4 + BAND)
    tidy(axis)


def draw_busy(axis, tools, figures, positions, targets, size, case):
    values = [f["longest_ms"] for f in figures if f["longest_ms"]]
    for tool, f, y in zip(tools, figures, positions):
        if not f["longest_ms"]:
            continue
        bars = axis.barh([y], [f["longest_ms"]], color=colour(tool["tool"]), height=0.7)
        bars.patches[0].set_gid(f"busy-{size}-{case}-{tool['tool']}")
        value(axis, f"{f['longest_ms']:.1f}", f["longest_ms"], y)
    axis.set_xscale("log")
    bars = [t for t in targets if t["kind"] == "busy" and t.get("figure") == "longest_ms"]
    highest = max(values + [t["most"] for t in bars] + [10])
    axis.set_xlim(1, highest * 4)
    axis.set_ylim(-0.6, len(tools) - 0.4 + BAND)
    for t in bars:
        line = axis.axvline(t["most"], color=TARGET, linestyle="--", linewidth=1.2)
        line.set_gid(f"target-{size}-{case}-busy")
        caption(axis, f"≤ {t['most']:g} ms {'✓' if t['passed'] else '✗'}", t["most"], len(tools), 0)
    tidy(axis)


def mark_ratio(axis, target, tools, figures, order):
    """A ratio target as the most ours may take: the bar times the tool it is
    weighed against; the `order`th of its panel's, its caption under the others'."""
    against = next((f["ms"] for t, f in zip(tools, figures) if t["tool"] == target["against"]), None)
    if not against:
        return
    at = target["most"] * against
    line = axis.axvline(at, color=TARGET, linestyle="--", linewidth=1.2)
    line.set_gid(f"target-{target['size']}-{target['case']}-ratio-{target['against']}")
    name = next(t["label"] for t in tools if t["tool"] == target["against"]).split(",")[0].split(" (")[0]
    caption(axis, f"≤ {target['most']:g} × {name} {'✓' if target['passed'] else '✗'}", at, len(tools), order)
    left, right = axis.get_xlim()
    axis.set_xlim(left, max(right, at * 1.35))


def value(axis, text, x, y):
    axis.annotate(text, (x, y), xytext=(3, 0), textcoords="offset points", va="center", fontsize=8,
                  bbox={"facecolor": "white", "edgecolor": "none", "pad": 0.5})


def caption(axis, text, x, tools, order):
    """A target's caption beside its line, in the band above the bars; a second one lower."""
    axis.annotate(text, (x, tools - 0.4 + BAND), xytext=(3, -2 - 10 * order), textcoords="offset points",
                  va="top", color=TARGET, fontsize=8, bbox={"facecolor": "white", "edgecolor": "none", "pad": 0.5})


def tidy(axis):
    axis.spines[["top", "right"]].set_visible(False)
    axis.tick_params(axis="y", length=0)
    axis.grid(axis="x", color="#e6e6e6", linewidth=0.6)
    axis.set_axisbelow(True)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with open(sys.argv[1], encoding="utf-8") as f:
        results = json.load(f)
    draw(results, sys.argv[2])


if __name__ == "__main__":
    main()
