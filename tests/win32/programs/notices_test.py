#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 the Velmora authors
# SPDX-License-Identifier: MIT
"""notices_test.py CHECKOUT QT_PREFIX SOURCE_RELEASE WORK

The notices the Windows folder carries say what it hands on and where the
source is; both must stay true:
- THIRD-PARTY-NOTICES.txt made again from this Qt (its source, its options)
  and this machine's runtime packages is the one kept in the repository;
- the source release the notices name is the one the build wrote, and holds
  what they say: each file of Qt's source package they list, with the
  SHA-256 they give; the options this Qt was built with; Velmora's own
  source at the commit built, file for file, with the catalog the notices
  name as the source of the Polish for Qt's texts; and a README.txt.
"""

import difflib
import hashlib
import io
import os
import re
import subprocess
import sys
import tarfile
import zipfile

failures = []


def fail(message):
    failures.append(message)


def main():
    checkout, qt_prefix, release, work = sys.argv[1:]
    os.makedirs(work, exist_ok=True)
    kept = os.path.join(checkout, "packaging", "windows", "THIRD-PARTY-NOTICES.txt")
    made = os.path.join(work, "THIRD-PARTY-NOTICES.txt")
    subprocess.run([sys.executable, os.path.join(checkout, "packaging", "windows",
                                                 "thirdpartynotices.py"), qt_prefix, made],
                   check=True)
    with open(kept, encoding="utf-8") as f:
        kept_text = f.read()
    with open(made, encoding="utf-8") as f:
        made_text = f.read()
    if kept_text != made_text:
        fail("THIRD-PARTY-NOTICES.txt no longer says what this build hands on:\n" +
             "".join(difflib.unified_diff(kept_text.splitlines(True), made_text.splitlines(True),
                                          kept, made)))

    named = set(re.findall(r"velmora-[0-9.]+-win64-source\.zip", kept_text))
    if named != {os.path.basename(release)}:
        fail(f"the notices name {sorted(named)} as the source release; the build writes "
             f"{os.path.basename(release)}")
    if not os.path.isfile(release):
        fail(f"no source release at {release}")
        return
    listed = re.findall(r"^    (qt6-base_\S+)\n      SHA-256 ([0-9a-f]{64})$", kept_text, re.M)
    if not listed:
        fail("the notices list no file of Qt's source")

    with zipfile.ZipFile(release) as archive:
        names = archive.namelist()
        top = {name.split("/", 1)[0] for name in names}
        if len(top) != 1:
            fail(f"the source release holds more than one folder: {sorted(top)}")
        folder = top.pop()
        if f"{folder}/README.txt" not in names:
            fail("the source release has no README.txt")
        for name, digest in listed:
            path = f"{folder}/qt6-base/{name}"
            if path not in names:
                fail(f"the source release lacks {name}")
            elif hashlib.sha256(archive.read(path)).hexdigest() != digest:
                fail(f"{name} in the source release is not the file the notices name")
        with open(os.path.join(qt_prefix, ".install-complete"), encoding="utf-8") as f:
            built_with = [line for line in f.read().split("\n") if line][1:]
        options = archive.read(f"{folder}/qt6-base/build-options.txt").decode().split("\r\n")
        if [o for o in options if o.startswith("-D")] != built_with:
            fail(f"build-options.txt says {options}; Qt was built with {built_with}")

        # Velmora's source: the commit's files, byte for byte
        version = re.search(r"velmora-([0-9.]+)-win64", folder).group(1)
        prefix = f"{folder}/velmora-{version}/"
        shipped = {n[len(prefix):]: n for n in names if n.startswith(prefix)}
        tar = subprocess.run(["git", "archive", "--format=tar", "HEAD"], cwd=checkout,
                             check=True, capture_output=True).stdout
        with tarfile.open(fileobj=io.BytesIO(tar)) as commit:
            files = {m.name: commit.extractfile(m).read() for m in commit if m.isfile()}
        if set(files) != set(shipped):
            fail(f"Velmora's source in the release differs from the commit's files: missing "
                 f"{sorted(set(files) - set(shipped))[:5]}, extra "
                 f"{sorted(set(shipped) - set(files))[:5]}")
        for path in sorted(set(files) & set(shipped)):
            if archive.read(shipped[path]) != files[path]:
                fail(f"{path} in the source release differs from the commit's")

        # the folder's Polish for Qt's texts is Velmora's own: its catalog
        catalogs = re.findall(r"packaging/windows/[\w./-]+\.ts", kept_text)
        if not catalogs:
            fail("the notices name no catalog for translations/qtbase_pl.qm")
        for path in catalogs:
            if path not in shipped:
                fail(f"the notices name {path}, which the source release lacks")


if __name__ == "__main__":
    main()
    for failure in failures:
        print(f"FAIL: {failure}", file=sys.stderr)
    sys.exit(1 if failures else 0)
