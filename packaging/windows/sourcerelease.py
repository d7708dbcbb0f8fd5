#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 the Velmora authors
# SPDX-License-Identifier: MIT
"""sourcerelease.py CHECKOUT QT_PREFIX OUTPUT

Writes the source release that goes with every copy of the Windows programs:
one .zip holding Velmora's own source at the commit built, Debian's source
package of the Qt the programs' folder hands on (every file checked against
the SHA-256 packaging/windows/sources.sha256 records), the options that Qt
was configured with, and a README.txt saying what is where and how it builds.

CHECKOUT is the project's checkout (or an unpacked source release); QT_PREFIX
is Qt for Windows as scripts/windows-qt builds it, whose marker holds its
version and options and beside which the cache's sources/ folder holds
Debian's files. Every entry carries the release's time (cmake/sourcedate.cmake),
so the same commit and Qt make the same bytes.
"""

import hashlib
import io
import os
import re
import subprocess
import sys
import tarfile
import time
import zipfile

# Already compressed: stored as they are.
STORED = (".xz", ".gz", ".bz2", ".png", ".ico", ".zip")


def fail(message):
    sys.exit(f"sourcerelease: {message}")


def run(args, cwd=None):
    return subprocess.run(args, cwd=cwd, check=True, capture_output=True).stdout


def project_version(checkout):
    with open(os.path.join(checkout, "CMakeLists.txt"), encoding="utf-8") as f:
        found = re.search(r"project\(velmora VERSION ([0-9.]+)", f.read())
    if not found:
        fail(f"no project version in {checkout}/CMakeLists.txt")
    return found.group(1)


def recorded_sources(checkout):
    """(file name, SHA-256) of each recorded file, in the record's order."""
    path = os.path.join(checkout, "packaging", "windows", "sources.sha256")
    entries = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                digest, name = line.split()
                entries.append((name, digest))
    return entries


def sha256(data):
    return hashlib.sha256(data).hexdigest()


class Commit:
    """What the project's source is taken from: the checkout's commit, or the
    files of an unpacked source release."""

    def __init__(self, checkout):
        self.checkout = checkout
        try:
            self.id = run(["git", "rev-parse", "HEAD"], checkout).decode().strip()
        except (subprocess.CalledProcessError, FileNotFoundError):
            self.id = None
        if self.id and run(["git", "status", "--porcelain", "--untracked-files=no"], checkout):
            print(f"sourcerelease: the checkout has changes not committed; the source release "
                  f"holds commit {self.id[:12]}, not them", file=sys.stderr)

    def files(self):
        """(path, mode, bytes) of every file, sorted by path."""
        if self.id:
            # git archive fills in the commit's time where a file asks for it
            stream = io.BytesIO(run(["git", "archive", "--format=tar", "HEAD"], self.checkout))
            with tarfile.open(fileobj=stream) as archive:
                found = [(m.name, m.mode, archive.extractfile(m).read())
                         for m in archive if m.isfile()]
        else:
            found = []
            for folder, folders, names in os.walk(self.checkout):
                folders[:] = [d for d in folders if not (folder == self.checkout and d == "build")]
                for name in names:
                    path = os.path.join(folder, name)
                    with open(path, "rb") as f:
                        found.append((os.path.relpath(path, self.checkout), os.stat(path).st_mode,
                                      f.read()))
        return sorted(found)


class Zip:
    """A .zip whose bytes depend on its entries alone."""

    def __init__(self, path, epoch):
        self.file = zipfile.ZipFile(path, "w")
        # zip times are a calendar's, two seconds apart at best
        self.time = time.gmtime(max(epoch, 315532800))[:6]

    def add(self, name, data, executable=False):
        entry = zipfile.ZipInfo(name, date_time=self.time)
        entry.create_system = 3  # Unix: the mode below counts
        entry.external_attr = (0o100755 if executable else 0o100644) << 16
        if name.endswith(STORED):
            entry.compress_type = zipfile.ZIP_STORED
            self.file.writestr(entry, data)
        else:
            entry.compress_type = zipfile.ZIP_DEFLATED
            self.file.writestr(entry, data, compresslevel=9)

    def close(self):
        self.file.close()


def readme(version, folder, commit, qt_version, package_files, options):
    made = ("commit " + commit.id) if commit.id else "the source release it was made from"
    lines = [
        f"Velmora {version} for Windows: the corresponding source",
        "",
        f"This archive goes with every copy of Velmora {version} for Windows (the folder",
        f"velmora-{version}-win64, velmora-{version}-win64.zip and velmora-{version}-win64-setup.exe):",
        "whoever hands the programs on hands it on with them.",
        "",
        f"velmora-{version}/",
        f"    Velmora's own source, {made}, under the MIT licence",
        "    (LICENSE). The programs were built from it by scripts/windows on Debian 12,",
        "    and the folder's translations/qtbase_pl.qm, the Polish for Qt's texts, from",
        "    its packaging/windows/qtbase_pl.ts.",
        "",
        "qt6-base/",
        f"    The source of the Qt {qt_version} libraries and plugins in the programs' folder",
        "    (Qt6Core.dll, Qt6Gui.dll, Qt6Widgets.dll, platforms/, styles/, imageformats/):",
        "    Debian's source package qt6-base, as Debian publishes it:",
        "",
    ]
    lines += [f"      {digest}  {name}" for name, digest in package_files]
    lines += [
        "",
        "    The build unpacked the original archive (.orig.tar.xz) and used it as it is,",
        "    without Debian's patches (.debian.tar.xz holds them, for reference).",
        "    build-options.txt holds Qt's version and every option Qt was configured with;",
        f"    velmora-{version}/scripts/windows-qt is the script that fetched and built it",
        f"    (with velmora-{version}/scripts/debian-source), and the notices",
        "    (THIRD-PARTY-NOTICES.txt) say how to put a Qt of one's own in its place.",
        "",
        "Building it all again, on Debian 12 with its apt sources, as root or with sudo:",
        "",
        f"    cd velmora-{version}",
        "    mkdir -p ~/.cache/velmora/sources",
        "    cp ../qt6-base/qt6-base_* ~/.cache/velmora/sources/",
        "    scripts/windows",
        "",
        "scripts/windows installs the tools it needs, builds Qt once into ~/.cache/velmora",
        "(about 20 minutes on two processors) and leaves the programs, the .zip, the",
        "installer and this archive in build/windows/.",
        "",
        "Qt's configure options:",
        "",
    ]
    lines += [f"    {o}" for o in options]
    return "\r\n".join(lines) + "\r\n"


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    checkout, qt_prefix, output = sys.argv[1:]
    version = project_version(checkout)
    epoch = int(run(["cmake", "-P", os.path.join(checkout, "cmake", "sourcedate.cmake")]))
    with open(os.path.join(qt_prefix, ".install-complete"), encoding="utf-8") as f:
        qt_version, *options = [line for line in f.read().split("\n") if line]
    sources = os.path.join(os.path.dirname(os.path.abspath(qt_prefix)), "sources")

    package_files = recorded_sources(checkout)
    contents = {}
    for name, digest in package_files:
        try:
            with open(os.path.join(sources, name), "rb") as f:
                data = f.read()
        except FileNotFoundError:
            fail(f"no {name} in {sources} (scripts/debian-source qt6-base fetches it)")
        if sha256(data) != digest:
            fail(f"{name} in {sources} is not the file recorded (SHA-256 {digest})")
        contents[name] = data
    if not any(name == f"qt6-base_{qt_version}+dfsg.orig.tar.xz" for name, _ in package_files):
        fail(f"the recorded source is not that of Qt {qt_version}, which {qt_prefix} holds")

    folder = f"velmora-{version}-win64-source"
    commit = Commit(checkout)
    partial = output + ".partial"
    archive = Zip(partial, epoch)
    archive.add(f"{folder}/README.txt",
                readme(version, folder, commit, qt_version, package_files, options).encode())
    for name, _ in package_files:
        archive.add(f"{folder}/qt6-base/{name}", contents[name])
    archive.add(f"{folder}/qt6-base/build-options.txt",
                "\r\n".join([f"Qt {qt_version}"] + options).encode() + b"\r\n")
    for path, mode, data in commit.files():
        archive.add(f"{folder}/velmora-{version}/{path}", data, executable=bool(mode & 0o111))
    archive.close()
    os.replace(partial, output)


if __name__ == "__main__":
    main()
