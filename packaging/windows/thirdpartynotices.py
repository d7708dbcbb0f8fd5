#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 the Velmora authors
# SPDX-License-Identifier: MIT
"""thirdpartynotices.py QT_PREFIX OUTPUT

Writes the notices of everything the Windows folder, its .zip and its
installer hand on besides Velmora's own files (the programs, and the Polish
for Qt's texts built from packaging/windows/qtbase_pl.ts, both under
Velmora's licence): Qt's libraries and plugins (LGPL-3.0,
with the source they were built from and how, so that a user can build them
again and put theirs in place), the compiler's runtime libraries, and the
third-party code built into Qt's libraries, as Qt's own attribution files
list it, with every licence text.

QT_PREFIX is Qt for Windows as scripts/windows-qt builds it: its options are
in the folder's marker, and the source archive it was built from lies in the
cache's sources/ folder beside it, as sources.sha256 records it. The runtime
libraries' licences come from their Debian packages on this machine. The
notices name the source release (sourcerelease.py) that goes with every copy:
Velmora's own source and Qt's. The result is kept in the repository
(packaging/windows/THIRD-PARTY-NOTICES.txt) and read by every build; the
Windows tests make it again and compare, so that it cannot fall behind what
is shipped:

    scripts/windows-qt   # prints QT_PREFIX
    packaging/windows/thirdpartynotices.py QT_PREFIX packaging/windows/THIRD-PARTY-NOTICES.txt
"""

import hashlib
import json
import os
import posixpath
import re
import subprocess
import sys
import tarfile
import textwrap

# What the folder holds of Qt: the libraries and the plugins they load. The
# Polish for Qt's texts beside them is Velmora's own, built from its catalog.
QT_FILES = [
    "Qt6Core.dll", "Qt6Gui.dll", "Qt6Widgets.dll", "platforms/qwindows.dll",
    "styles/qwindowsvistastyle.dll", "imageformats/qico.dll",
]
OWN_TRANSLATIONS = ("translations/qtbase_pl.qm", "packaging/windows/qtbase_pl.ts")

# Every third-party component qtbase's attribution files name, and whether
# its code is in the libraries and plugins above as this build configures
# them. Decided from what the build compiles into Qt6Core, Qt6Gui, Qt6Widgets
# and the three plugins: each component below "built in" had files of its own
# among their sources or the headers they include. A Qt version whose files
# name a component not listed here stops the script until it is placed.
BUILT_IN = {
    "aglfn": "Qt6Gui.dll (PDF output)",
    "blake2": "Qt6Core.dll (QCryptographicHash)",
    "doubleconversion": "Qt6Core.dll",
    "easing": "Qt6Core.dll (QEasingCurve)",
    "freetype": "Qt6Gui.dll (bundled FreeType)",
    "freetype-bdf": "Qt6Gui.dll (bundled FreeType)",
    "freetype-pcf": "Qt6Gui.dll (bundled FreeType)",
    "freetype-zlib": "Qt6Gui.dll (bundled FreeType)",
    "grayraster": "Qt6Gui.dll",
    "harfbuzz-ng": "Qt6Gui.dll (bundled HarfBuzz)",
    "icc-sRGB-color-profile": "Qt6Gui.dll (PDF output)",
    "libpng": "Qt6Gui.dll (bundled libpng: PNG images)",
    "md4": "Qt6Core.dll (QCryptographicHash)",
    "md4c": "Qt6Gui.dll (Markdown in QTextDocument)",
    "md5": "Qt6Core.dll (QCryptographicHash)",
    "pcre2": "Qt6Core.dll (bundled PCRE2: QRegularExpression)",
    "pcre2-sljit": "Qt6Core.dll (bundled PCRE2: QRegularExpression)",
    "rfc6234": "Qt6Core.dll (QCryptographicHash)",
    "sha1": "Qt6Core.dll (QCryptographicHash)",
    "sha3_endian": "Qt6Core.dll (QCryptographicHash)",
    "sha3_keccak": "Qt6Core.dll (QCryptographicHash)",
    "siphash": "Qt6Core.dll (QHash)",
    "smooth-scaling-algorithm": "Qt6Gui.dll (QImage)",
    "tinycbor": "Qt6Core.dll (CBOR)",
    "unicode-character-database": "Qt6Core.dll",
    "unicode-cldr": "Qt6Core.dll (QLocale, QTimeZone)",
    "webgradients": "Qt6Gui.dll (QGradient's presets)",
    "xserverhelper": "Qt6Gui.dll (QRegion)",
    "zlib": "Qt6Core.dll (bundled zlib)",
}
LEFT_OUT = {
    "android-gradle-wrapper": "Android only",
    "android-native-style": "Android only",
    "catch2": "Qt's own tests",
    "cocoa-platform-plugin": "macOS only",
    "cycle": "Qt Test, which the folder does not hold",
    "dejayvu": "WebAssembly only",
    "extra-cmake-modules": "Qt's build scripts",
    "forkfd": "Unix only",
    "kwin": "Qt's build scripts",
    "libdbus-1-headers": "Qt D-Bus: off",
    "libjpeg": "JPEG: off",
    "libpsl": "Qt Network: off",
    "linuxperf": "Qt Test, Linux only",
    "opengl-es2-headers": "OpenGL: off",
    "opengl-headers": "OpenGL: off",
    "pixman": "ARM NEON only",
    "psl": "Qt Network: off",
    "qeventdispatcher_cf": "macOS only",
    "valgrind": "Qt Test, Linux and macOS only",
    "vera_font": "WebAssembly only",
    "VulkanMemoryAllocator": "Vulkan: off",
    "vulkan-xml-spec": "Vulkan: off",
    "xcb-xinput": "X11 only",
}

# The runtime libraries: each file, the Debian package it comes from here.
RUNTIME = [
    ("libstdc++-6.dll", "gcc-mingw-w64-x86-64-posix-runtime"),
    ("libgcc_s_seh-1.dll", "gcc-mingw-w64-x86-64-posix-runtime"),
    ("libwinpthread-1.dll", "mingw-w64-x86-64-dev"),
]
HERE = os.path.dirname(os.path.abspath(__file__))
GCC_COPYRIGHT = "/usr/share/doc/gcc-mingw-w64-x86-64-posix-runtime/copyright"
MINGW_COPYRIGHT = "/usr/share/doc/mingw-w64-x86-64-dev/copyright"

RULE = "=" * 78
THIN = "-" * 78


def fail(message):
    sys.exit(f"thirdpartynotices: {message}")


def wrap(text):
    """Each line of text filled to 78 columns, its further lines indented as
    it is, and a numbered item's under its text."""
    filled = []
    for line in text.split("\n"):
        body = line.lstrip()
        indent = line[:len(line) - len(body)]
        marker = body.split(" ", 1)[0]
        if marker.rstrip(".").isdigit():
            indent += " " * (len(marker) + 1)
        filled.append(textwrap.fill(line, 78, subsequent_indent=indent,
                                    break_on_hyphens=False, break_long_words=False))
    return "\n".join(filled)


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def package_version(package, field="${Version}"):
    return subprocess.run(["dpkg-query", "-W", "-f", field, package], check=True,
                          capture_output=True, text=True).stdout.strip()


def sha256_of(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def recorded_sources(sources):
    """(file name, SHA-256) of each file of Qt's source package, as
    sources.sha256 records them; each must be in `sources` as recorded."""
    entries = []
    with open(os.path.join(HERE, "sources.sha256"), encoding="utf-8") as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                digest, name = line.split()
                path = os.path.join(sources, name)
                if not os.path.isfile(path) or sha256_of(path) != digest:
                    fail(f"{path} is not the file sources.sha256 records "
                         "(scripts/debian-source qt6-base fetches it)")
                entries.append((name, digest))
    return entries


def source_release_name():
    """The source release's file name, by the project's version."""
    with open(os.path.join(HERE, "..", "..", "CMakeLists.txt"), encoding="utf-8") as f:
        found = re.search(r"project\(velmora VERSION ([0-9.]+)", f.read())
    if not found:
        fail("no project version in CMakeLists.txt")
    return f"velmora-{found.group(1)}-win64-source.zip"


class QtSource:
    """The attribution files and licence texts of Qt's source archive."""

    def __init__(self, tarball):
        self.attributions = []  # (folder inside the source, entry)
        self.texts = {}
        with tarfile.open(tarball, "r:xz") as archive:
            for member in archive:
                path = member.name.split("/", 1)[-1]
                if path.endswith("qt_attribution.json") or path.startswith("LICENSES/"):
                    self.texts[path] = archive.extractfile(member).read().decode("utf-8")
        for path, text in sorted(self.texts.items()):
            if not path.endswith("qt_attribution.json"):
                continue
            # the files hold line breaks inside strings, and some keys twice:
            # the last one counts, as for Qt's own scanner
            entries = json.loads(text, strict=False)
            for entry in entries if isinstance(entries, list) else [entries]:
                self.attributions.append((posixpath.dirname(path), entry))
        # the licence files the attributions name, in a second pass
        wanted = {self.licence_path(folder, entry) for folder, entry in self.attributions}
        wanted.discard(None)
        with tarfile.open(tarball, "r:xz") as archive:
            for member in archive:
                path = member.name.split("/", 1)[-1]
                if path in wanted:
                    self.texts[path] = archive.extractfile(member).read().decode("utf-8")

    @staticmethod
    def licence_path(folder, entry):
        name = entry.get("LicenseFile")
        return posixpath.normpath(posixpath.join(folder, name)) if name else None


def shown_option(option, version):
    """An option as typed in the folder that holds Qt's source and build
    folders: scripts/windows-qt puts the folders of the source, the build and
    the install in for its placeholders (QT is the install folder, as below),
    and an option with spaces is quoted."""
    option = (option.replace("@SOURCE@", f"$PWD/qtbase-everywhere-src-{version}")
              .replace("@BUILD@", "$PWD/build").replace("@PREFIX@", "QT"))
    return f'"{option}"' if " " in option else option


def section_qt(version, options, package_files, dsc_version, bsd_3_clause):
    archive = source_release_name()
    lines = [
        RULE,
        f"1. Qt {version}",
        RULE,
        "",
        wrap("These files are Qt's, from its base module (qtbase), used under the "
             "GNU Lesser General Public License version 3 (LGPL-3.0-only), whose text "
             "and that of the GNU General Public License version 3 it builds on are "
             "at the end of this file:"),
        "",
    ]
    lines += [f"    {f}" for f in QT_FILES]
    lines += [
        "",
        "Copyright (C) The Qt Company Ltd. and other contributors.",
        "",
        wrap("Source. They were built, unchanged, from Debian's source package "
             f"qt6-base, version {dsc_version}: its original archive unpacked as it "
             "is, without Debian's patches. The package's files are in "
             f"{archive}, folder qt6-base/, as Debian publishes them, with "
             "build-options.txt (the options below):"),
        "",
    ]
    lines += [f"    {name}" + "\n" + f"      SHA-256 {digest}" for name, digest in package_files]
    lines += [
        "",
        wrap("Build. For 64-bit Windows with Debian's MinGW-w64 cross compilers "
             "(POSIX threads) and Qt's own tools from the Debian package "
             f"qt6-base-dev {version}, as shared libraries, configured with:"),
        "",
        "    cmake -S qtbase-everywhere-src-" + version + " -B build -G Ninja \\",
    ]
    shown = [shown_option(option, version) for option in options]
    lines += [f"      {option} \\" for option in shown[:-1]] + [f"      {shown[-1]}"]
    lines += [
        "    cmake --build build",
        "    cmake --install build --prefix QT",
        "",
        wrap("Replacing them. The programs load Qt's libraries and plugins from the "
             "folder they are in. A Qt built as above, or any Qt "
             f"{version.rsplit('.', 1)[0]} built for MinGW-w64 (x86-64, POSIX "
             "threads, shared) whose interface is compatible, takes their place: copy "
             "its bin/Qt6Core.dll, bin/Qt6Gui.dll, bin/Qt6Widgets.dll and "
             "plugins/platforms, plugins/styles and plugins/imageformats files over "
             "those of the same names. The programs' own source, with the script that "
             f"makes this build (scripts/windows-qt), is in {archive} too, folder "
             f"{archive[:-len('-win64-source.zip')]}/."),
        "",
        wrap("top.exe and pagetimer.exe themselves hold Qt's small entry point for "
             "Windows programs (src/entrypoint/qtentrypoint_win.cpp of the same "
             "source), under the BSD 3-Clause licence:"),
        "",
        "    Copyright (C) 2019 The Qt Company Ltd.",
        "",
        textwrap.indent(bsd_3_clause, "    "),
        "",
    ]
    return lines


def gcc_runtime_exception():
    text = read(GCC_COPYRIGHT)
    start = text.find("GCC RUNTIME LIBRARY EXCEPTION")
    end_marker = "requirements of the license of GCC."
    end = text.find(end_marker, start)
    if start < 0 or end < 0:
        fail(f"no GCC Runtime Library Exception in {GCC_COPYRIGHT}")
    return text[start:end + len(end_marker)]


def deb822_stanzas(path):
    """The stanzas of a machine-readable Debian copyright file, as dicts of
    field to value (continuation lines kept, their leading space cut)."""
    stanzas = []
    for block in read(path).split("\n\n"):
        fields, key = {}, None
        for line in block.split("\n"):
            if line.startswith((" ", "\t")) and key:
                fields[key] += "\n" + (line[1:] if line[1:] != "." else "")
            elif ":" in line:
                key, value = line.split(":", 1)
                fields[key] = value.strip()
        if fields:
            stanzas.append(fields)
    return stanzas


def winpthreads_notices():
    """winpthreads' files in the DLL (its tests are not), each with its
    copyright and licence text, from the Debian package's copyright file."""
    stanzas = deb822_stanzas(MINGW_COPYRIGHT)
    standalone = {s["License"].split("\n")[0]: s["License"] for s in stanzas
                  if "License" in s and "Files" not in s}
    lines = []
    for stanza in stanzas:
        files = stanza.get("Files", "")
        if "winpthreads/" not in files or "tests_pthread" in files:
            continue
        name, _, text = stanza["License"].partition("\n")
        if not text:
            text = standalone.get(name, "").partition("\n")[2]
        if not text and name != "public-domain":
            fail(f"no text for the licence {name} in {MINGW_COPYRIGHT}")
        lines += [
            "Files: " + " ".join(files.split()).replace("mingw-w64-libraries/", ""),
            "Copyright: " + stanza.get("Copyright", "").replace("\n", "; "),
            f"License: {name}",
        ]
        if text:
            lines += ["", textwrap.indent(text.strip("\n"), "    "), ""]
        else:
            lines += [""]
    return lines


def built_using(package):
    """The source packages whose source `package` was built from besides its
    own, as its Built-Using field records them: "gcc-12 12.2.0-14", ..."""
    field = package_version(package, "${Built-Using}")
    found = re.findall(r"([a-z0-9][a-z0-9+.-]*) \(= ([^)]+)\)", field)
    if not found:
        fail(f"{package} records no source it was built from (Built-Using)")
    return [f"{name} {version}" for name, version in found]


def section_runtime():
    gcc_version = package_version(RUNTIME[0][1])
    mingw_version = package_version(RUNTIME[2][1])
    gcc_source = package_version(RUNTIME[0][1], "${source:Package} ${source:Version}")
    gcc_built_from = " and ".join(built_using(RUNTIME[0][1]))
    mingw_source = package_version(RUNTIME[2][1], "${source:Package} ${source:Version}")
    lines = [
        RULE,
        "2. The compiler's runtime libraries (MinGW-w64)",
        RULE,
        "",
        wrap("libstdc++-6.dll and libgcc_s_seh-1.dll are GCC's C++ and support "
             "libraries, from Debian's package gcc-mingw-w64-x86-64-posix-runtime "
             f"{gcc_version}, built from Debian's source packages {gcc_source} and "
             f"{gcc_built_from} (GCC's own source, which the first builds). "
             "Copyright (C) Free "
             "Software Foundation, Inc. They are covered by the GNU General Public "
             "License version 3 (its text is at the end of this file) with the GCC "
             "Runtime Library Exception, version 3.1:"),
        "",
        textwrap.indent(gcc_runtime_exception(), "    "),
        "",
        wrap("libwinpthread-1.dll is the MinGW-w64 project's POSIX threads library "
             f"(winpthreads), from Debian's package mingw-w64-x86-64-dev "
             f"{mingw_version} (source package {mingw_source}). Its files and their "
             "licences:"),
        "",
    ]
    return lines + winpthreads_notices()


def section_components(source):
    named = {entry["Id"] for _, entry in source.attributions}
    unplaced = named - BUILT_IN.keys() - LEFT_OUT.keys()
    if unplaced:
        fail("Qt's attribution files name components not yet placed as built in "
             f"or left out: {', '.join(sorted(unplaced))}")
    gone = (BUILT_IN.keys() | LEFT_OUT.keys()) - named
    if gone:
        fail(f"components no longer named by Qt's attribution files: {', '.join(sorted(gone))}")
    lines = [
        RULE,
        "3. Third-party code built into Qt's libraries",
        RULE,
        "",
        wrap("Qt's libraries and plugins above carry code of these projects, as "
             "Qt's attribution files (qt_attribution.json) in its source name them "
             "for what this build includes:"),
        "",
    ]
    shown = {}
    number = 0
    for folder, entry in sorted(source.attributions, key=lambda a: a[1]["Name"].lower()):
        if entry["Id"] not in BUILT_IN:
            continue
        number += 1
        lines += [THIN, f"3.{number}. {entry['Name']}", THIN, ""]
        lines.append(f"In: {BUILT_IN[entry['Id']]}")
        if entry.get("Version"):
            lines.append(f"Version: {entry['Version']}")
        lines.append(f"License: {entry.get('LicenseId') or entry.get('License')}")
        lines += ["", wrap(entry.get("Copyright", "").strip()), ""]
        path = source.licence_path(folder, entry)
        if path is None:
            continue
        if path in shown:
            lines += [f"The licence's text is that of {shown[path]} above.", ""]
            continue
        if path not in source.texts:
            fail(f"{entry['Id']}: no {path} in the source archive")
        shown[path] = f"3.{number}"
        lines += [textwrap.indent(source.texts[path].strip("\n"), "    "), ""]
    return lines


def section_licences(source):
    lines = []
    for title, path in (("GNU Lesser General Public License, version 3", "LICENSES/LGPL-3.0-only.txt"),
                        ("GNU General Public License, version 3", "LICENSES/GPL-3.0-only.txt")):
        lines += [RULE, title, RULE, "", source.texts[path].strip("\n"), ""]
    return lines


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    prefix, output = sys.argv[1:]
    marker = os.path.join(prefix, ".install-complete")
    if not os.path.isfile(marker):
        fail(f"{prefix} holds no finished Qt build (no .install-complete)")
    version, *options = read(marker).split("\n")
    options = [o for o in options if o]
    sources = os.path.join(os.path.dirname(os.path.abspath(prefix)), "sources")
    package_files = recorded_sources(sources)
    tarball = f"qt6-base_{version}+dfsg.orig.tar.xz"
    dscs = [name for name, _ in package_files if name.endswith(".dsc")]
    if tarball not in [name for name, _ in package_files] or len(dscs) != 1:
        fail(f"sources.sha256 records no source package of Qt {version}")
    dsc_version = dscs[0][len("qt6-base_"):-len(".dsc")]
    source = QtSource(os.path.join(sources, tarball))

    lines = [
        "Velmora for Windows: third-party notices",
        "",
        wrap("Besides Velmora's own files, under the MIT licence in LICENSE.txt (the "
             f"programs top.exe and pagetimer.exe, and {OWN_TRANSLATIONS[0]}, the "
             "Polish for the texts Qt draws in their windows, written for Velmora and "
             f"built from {OWN_TRANSLATIONS[1]} of its source), this folder, its .zip "
             "and its installer hand on the following, each under its own licence."),
        "",
        wrap(f"{source_release_name()} goes with every copy of this folder, its .zip "
             "and its installer, and whoever hands them on hands it on with them: it "
             "holds the programs' own source at the commit they were built from, with "
             "the Polish texts' catalog, and the source of Qt's libraries and plugins "
             "with the options they were built with (1. below)."),
        "",
    ]
    # Qt's BSD 3-Clause text, without its line for the holder
    bsd = source.texts["LICENSES/BSD-3-Clause.txt"].split("\n\n", 1)[1]
    bsd = wrap(bsd.strip())
    lines += section_qt(version, options, package_files, dsc_version, bsd)
    lines += section_runtime()
    lines += section_components(source)
    lines += section_licences(source)
    text = "\n".join(line.rstrip() for line in "\n".join(lines).split("\n")).rstrip("\n") + "\n"
    with open(output, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
