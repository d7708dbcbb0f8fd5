#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 the Velmora authors
# SPDX-License-Identifier: MIT
"""docs_test.py ROOT: the README and the pages of docs/ stay true to the tree.

- Every relative link (and image) leads to a file that exists, and an anchor
  to a heading of its page.
- Every path of the repository named in backticks or in a code block exists
  (a `*` or `{a,b}` in it matches at least one file). A path counts as the
  repository's when it starts with one of its top-level folders or files;
  build/ is what a build makes, never kept.
- The README links every page of docs/.
- The README's first code block names the newcomer's command (scripts/start)
  and the script CI runs (.ci/run runs it), and both are there to run.
"""

import glob
import os
import re
import sys

NEWCOMER = "scripts/start"
CI = ".ci/run"
NOT_KEPT = {"build", ".git"}  # what a build or git makes, named but never in the tree

LINK = re.compile(r"!?\[(?:[^\]]|\][^(])*\]\(([^)\s]+)(?:\s+\"[^\"]*\")?\)")
FENCE = re.compile(r"^```[^\n]*\n(.*?)^```", re.S | re.M)
INLINE = re.compile(r"`([^`]+)`")
HEADING = re.compile(r"^#{1,6}\s+(.*?)\s*#*\s*$", re.M)


def pages(root):
    docs = os.path.join(root, "docs")
    found = [os.path.join(root, "README.md")]
    found += sorted(os.path.join(docs, name) for name in os.listdir(docs) if name.endswith(".md"))
    return found


def anchors(text):
    """The anchors a Markdown renderer gives the headings of `text`, as GitHub makes them."""
    seen, result = {}, set()
    for heading in HEADING.findall(FENCE.sub("", text)):
        heading = re.sub(r"[`*_]|\[([^\]]*)\]\([^)]*\)", r"\1", heading)
        slug = re.sub(r"[^\w\- ]", "", heading.lower()).replace(" ", "-")
        count = seen.get(slug, 0)
        seen[slug] = count + 1
        result.add(slug if count == 0 else f"{slug}-{count}")
    return result


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def link_faults(root, page, text):
    faults = []
    for target in LINK.findall(FENCE.sub("", text)):
        if re.match(r"[a-z]+:", target):
            continue  # an address outside the repository
        path, _, anchor = target.partition("#")
        whole = os.path.normpath(os.path.join(os.path.dirname(page), path)) if path else page
        if not os.path.exists(whole):
            faults.append(f"link to {target}: no {os.path.relpath(whole, root)}")
        elif anchor and whole.endswith(".md") and anchor not in anchors(read(whole)):
            faults.append(f"link to {target}: no heading '{anchor}' in {os.path.relpath(whole, root)}")
    return faults


def expand(path):
    """`a.{h,cpp}` as `a.h` and `a.cpp`."""
    brace = re.search(r"\{([^{}]*)\}", path)
    if not brace:
        return [path]
    return [p for option in brace.group(1).split(",")
            for p in expand(path[:brace.start()] + option + path[brace.end():])]


def named_paths(root, text):
    """The words of code spans and blocks that name a path of the repository."""
    top = set(os.listdir(root)) - NOT_KEPT
    spans = FENCE.findall(text) + INLINE.findall(FENCE.sub("", text))
    for span in spans:
        for word in span.split():
            word = word.strip("\"'`$(),;:")
            if word.split("/")[0] in top and ("/" in word or word in top):
                yield word


def path_faults(root, text):
    faults = []
    for word in named_paths(root, text):
        if not any(glob.glob(os.path.join(root, p)) for p in expand(word)):
            faults.append(f"`{word}` names no file of the repository")
    return faults


def first_block_faults(root, readme):
    faults = []
    blocks = FENCE.findall(readme)
    commands = {line.split()[0] for line in blocks[0].splitlines() if line.split()} if blocks else set()
    ci = read(os.path.join(root, CI))
    ci_scripts = set(re.findall(r"scripts/[\w-]+", ci))
    if not ci_scripts:
        faults.append(f"{CI} runs none of scripts/")
    for script in sorted({NEWCOMER} | ci_scripts):
        if script not in commands:
            faults.append(f"the README's first code block does not name {script}")
        if not os.access(os.path.join(root, script), os.X_OK):
            faults.append(f"{script} is not there to run")
    return faults


def faults(root):
    found = []
    readme = read(os.path.join(root, "README.md"))
    for page in pages(root):
        text = read(page)
        name = os.path.relpath(page, root)
        found += [f"{name}: {fault}" for fault in link_faults(root, page, text) + path_faults(root, text)]
    for page in pages(root)[1:]:
        if f"(docs/{os.path.basename(page)})" not in readme:
            found.append(f"README.md: no link to docs/{os.path.basename(page)}")
    found += [f"README.md: {fault}" for fault in first_block_faults(root, readme)]
    # A reader that finds nothing would pass anything.
    if not LINK.search(readme) or not any(True for _ in named_paths(root, readme)):
        found.append("README.md: no link or path found: the reader is broken")
    return found


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    found = faults(os.path.abspath(sys.argv[1]))
    for fault in found:
        print(fault, file=sys.stderr)
    sys.exit(1 if found else 0)


if __name__ == "__main__":
    main()
