#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 the Velmora authors
# SPDX-License-Identifier: MIT
"""release_test.py RELEASE CMAKE QT_PREFIX CHECKOUT BUILD COMPILER

The Windows release scripts/windows leaves in RELEASE (build/windows), as a
distributor would check it:
- the ready-to-run folder is the .zip's: the same files with the same bytes,
  and nothing more;
- no .exe or .dll in the .zip, nor the installer itself, carries a path of
  the machine that built it (the cache folder of the Qt it was built
  against, which held Qt's source and build too, or the folders of this
  source and build), in 8-bit or UTF-16 text;
- none carries the time it was linked in its PE header: the stamp is none
  (0) or the commit's (cmake/sourcedate.cmake, run by CMAKE), but for the
  compiler's runtime DLLs, which keep the stamp of the DLLs Debian ships
  (COMPILER finds them), and the installer, which keeps that of the NSIS
  stub Debian ships (makensis says where).
"""

import glob
import os
import re
import struct
import subprocess
import sys
import zipfile

RUNTIME = ("libstdc++-6.dll", "libgcc_s_seh-1.dll", "libwinpthread-1.dll")
failures = []


def pe_stamp(data):
    """The TimeDateStamp of a PE file's COFF header."""
    (header,) = struct.unpack_from("<I", data, 0x3C)
    if data[header:header + 4] != b"PE\0\0":
        raise ValueError("not a PE file")
    (stamp,) = struct.unpack_from("<I", data, header + 8)
    return stamp


def shipped_stamp(compiler, name):
    found = subprocess.run([compiler, f"-print-file-name={name}"], check=True,
                           capture_output=True, text=True).stdout.strip()
    with open(found, "rb") as f:
        return pe_stamp(f.read())


def stub_stamp():
    """The stamp of the NSIS stub an LZMA-compressed 64-bit installer starts with."""
    info = subprocess.run(["makensis", "-HDRINFO"], check=True, capture_output=True,
                          text=True).stdout
    folder = re.search(r"\bNSISDIR=([^,\s]+)", info).group(1)
    with open(os.path.join(folder, "Stubs", "lzma-amd64-unicode"), "rb") as f:
        return pe_stamp(f.read())


def check_same_as_zip(folder, archive):
    names = {n for n in archive.namelist() if not n.endswith("/")}
    top = os.path.basename(folder)
    on_disk = set()
    for root, _, files in os.walk(folder):
        for name in files:
            on_disk.add(os.path.relpath(os.path.join(root, name), os.path.dirname(folder)))
    for extra in sorted(on_disk - names):
        failures.append(f"the folder holds {extra}, the .zip does not")
    for name in sorted(names):
        if not name.startswith(top + "/"):
            failures.append(f"the .zip's {name} lies outside its folder {top}/")
            continue
        path = os.path.join(os.path.dirname(folder), name)
        if not os.path.isfile(path):
            failures.append(f"the folder lacks the .zip's {name}")
        else:
            with open(path, "rb") as f:
                if f.read() != archive.read(name):
                    failures.append(f"{name} differs between the folder and the .zip")


def check_program_file(name, data, epoch, paths, compiler, shipped=None):
    for path in paths:
        for form in (path.encode(), path.encode("utf-16-le")):
            if form in data:
                failures.append(f"{name} carries the build path {path}")
    try:
        stamp = pe_stamp(data)
    except (ValueError, struct.error) as error:
        failures.append(f"{name}: {error}")
        return
    base = os.path.basename(name)
    if base in RUNTIME:
        shipped = shipped_stamp(compiler, base)
    if shipped is not None:
        if stamp != shipped:
            failures.append(f"{name} stamped {stamp}, not {shipped} as Debian ships it")
    elif stamp not in (0, epoch):
        failures.append(f"{name} stamped with the time {stamp}, neither none nor the commit's "
                        f"{epoch} (a release of another commit? scripts/windows makes it anew)")


def main():
    release, cmake, qt_prefix, checkout, build, compiler = sys.argv[1:]
    epoch = int(subprocess.run([cmake, "-P", os.path.join(checkout, "cmake", "sourcedate.cmake")],
                               check=True, capture_output=True, text=True).stdout)
    zips = [z for z in glob.glob(os.path.join(release, "velmora-*-win64.zip"))]
    setups = glob.glob(os.path.join(release, "velmora-*-win64-setup.exe"))
    if len(zips) != 1 or len(setups) != 1:
        print(f"FAIL: no single .zip and installer in {release}: run scripts/windows", file=sys.stderr)
        return 1
    folder = zips[0][:-len(".zip")]
    # Qt's cache folder held its source and build folders too
    paths = [os.path.dirname(os.path.realpath(qt_prefix)), os.path.realpath(checkout),
             os.path.realpath(build)]
    with zipfile.ZipFile(zips[0]) as archive:
        check_same_as_zip(folder, archive)
        checked = 0
        for name in archive.namelist():
            if name.lower().endswith((".exe", ".dll")):
                check_program_file(name, archive.read(name), epoch, paths, compiler)
                checked += 1
        if checked < 8:
            failures.append(f"only {checked} programs and DLLs in the .zip")
    with open(setups[0], "rb") as f:
        check_program_file(os.path.basename(setups[0]), f.read(), epoch, paths, compiler,
                           stub_stamp())
    for failure in failures:
        print("FAIL:", failure, file=sys.stderr)
    if not failures:
        print(f"{folder}: the .zip's files; no build path nor link time in the release")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
