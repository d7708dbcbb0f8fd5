#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 the Velmora authors
# SPDX-License-Identifier: MIT
"""catalog_test.py CATALOG QT_PREFIX LUPDATE WORK

The Polish catalog for Qt's own texts (packaging/windows/qtbase_pl.ts) is
looked up by context, source text and disambiguation exactly as Qt's code
asks: an entry whose context or source text is off by a letter is never
found and Qt shows its English silently. So each entry must be one that Qt's
source asks for, as lupdate reads Qt's source archive (the one this Qt for
Windows was built from, beside QT_PREFIX in the cache), and each must carry
a finished translation, or lrelease leaves it out.
"""

import os
import shutil
import subprocess
import sys
import tarfile
import xml.etree.ElementTree as ElementTree

# The parts of Qt that hold texts a Qt Widgets program can show; its
# documentation's snippets hold tr() calls of made-up classes.
SOURCE_FOLDERS = ("src/corelib/", "src/gui/", "src/widgets/", "src/plugins/")
SOURCE_SUFFIXES = (".cpp", ".h", ".mm")


def messages(ts_path):
    """{(context, source, disambiguation): (translation, its type)}"""
    found = {}
    for context in ElementTree.parse(ts_path).getroot().iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            key = (name, message.findtext("source"), message.findtext("comment") or "")
            translation = message.find("translation")
            found[key] = ("" if translation is None else (translation.text or ""),
                          None if translation is None else translation.get("type"))
    return found


def unpack_qt_sources(qt_prefix, folder):
    with open(os.path.join(qt_prefix, ".install-complete"), encoding="utf-8") as f:
        version = f.readline().strip()
    sources = os.path.join(os.path.dirname(os.path.abspath(qt_prefix)), "sources")
    tarball = os.path.join(sources, f"qt6-base_{version}+dfsg.orig.tar.xz")
    shutil.rmtree(folder, ignore_errors=True)
    with tarfile.open(tarball, "r:xz") as archive:
        for member in archive:
            path = member.name.split("/", 1)[-1]
            if (member.isfile() and path.startswith(SOURCE_FOLDERS)
                    and path.endswith(SOURCE_SUFFIXES) and "/doc/" not in path):
                member.name = path
                archive.extract(member, folder)
    return [os.path.join(folder, part) for part in SOURCE_FOLDERS]


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    catalog, qt_prefix, lupdate, work = sys.argv[1:]
    os.makedirs(work, exist_ok=True)
    folders = unpack_qt_sources(qt_prefix, os.path.join(work, "qtbase"))
    asked_path = os.path.join(work, "asked-by-qt.ts")
    subprocess.run([lupdate, "-silent", "-no-obsolete", "-locations", "none", *folders,
                    "-ts", asked_path], check=True, stderr=subprocess.DEVNULL)
    asked = messages(asked_path)
    ours = messages(catalog)

    failures = []
    if not ours:
        failures.append("the catalog holds no message")
    for (context, source, comment), (translation, kind) in sorted(ours.items()):
        label = f"{context} / {source!r}" + (f" ({comment[:40]}...)" if comment else "")
        if (context, source, comment) not in asked:
            failures.append(f"{label}: Qt never asks for this text under this context")
        if not translation or kind is not None:
            failures.append(f"{label}: no finished translation ({kind or 'empty'})")
    for failure in failures:
        print(f"FAIL: {failure}", file=sys.stderr)
    print(f"{len(ours)} messages, {len(failures)} wrong")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
