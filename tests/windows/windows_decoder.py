#!/usr/bin/env python3
"""The delta decoder of the wine scenarios: Debian's xdelta3 source package, cross-built once with
mingw-w64 into a static xdelta.exe and kept beside the fixtures.

    windows_decoder.py FIXTURE_ROOT    makes it (or finds it made) and prints its path

The source package comes from the Debian archive that the machine's own packages come from, by
the set-up's fetch (tools/debian_source.py, which writes no archive address). The decoder is built
without LZMA (the fixtures make their deltas with DJW), and it must import Windows DLLs only. A
fetch or build that fails leaves its reason beside the fixtures, where the wine runner shows it
when it skips.
"""

import hashlib
import json
import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))

import check_executable  # noqa: E402
import debian_source  # noqa: E402
from debian_source import Unavailable, run  # noqa: E402,F401  (Unavailable: what the wine runner catches)

NAME = "windows-decoder"
PACKAGE = "xdelta3"
COMPILER = "x86_64-w64-mingw32-gcc"
# What Debian's own build of the tool sets, with the Windows file layer in place of the POSIX one
# and no LZMA or external compressors (neither is there to link statically).
DEFINES = ["XD3_MAIN=1", "XD3_WIN32=1", "XD3_POSIX=0", "XD3_STDIO=0", "XD3_USE_LARGEFILE64=1", "XD3_DEBUG=0",
           "REGRESSION_TEST=0", "SECONDARY_DJW=1", "SECONDARY_FGK=1", "SECONDARY_LZMA=0",
           "EXTERNAL_COMPRESSION=0", "SIZEOF_SIZE_T=8", "SIZEOF_UNSIGNED_LONG_LONG=8",
           "WINVER=0x0601", "_WIN32_WINNT=0x0601"]


def recipe():
    """Changes whenever this recipe does, so that a decoder made by another one is made again."""
    with open(os.path.abspath(__file__), "rb") as source:
        return hashlib.sha256(source.read()).hexdigest()[:16]


def paths(root):
    folder = os.path.join(root, NAME)
    return folder, os.path.join(folder, "xdelta.exe"), os.path.join(folder, "made.json"), folder + ".failed"


def get(root):
    """The path of xdelta.exe below the fixture root `root`; Unavailable when it is not made."""
    folder, decoder, stamp, failed = paths(root)
    if os.path.exists(stamp):
        with open(stamp) as record:
            if json.load(record).get("recipe") == recipe() and os.path.isfile(decoder):
                return decoder
        raise Unavailable("the Windows decoder in %s was made by another recipe (bash tools/setup.sh makes it again)"
                          % folder)
    if os.path.exists(failed):
        with open(failed) as reason:
            raise Unavailable("the Windows decoder could not be made: %s" % reason.read().strip())
    raise Unavailable("no Windows decoder in %s (bash tools/setup.sh makes it)" % folder)


def build(root):
    """Makes xdelta.exe below `root` unless this recipe already made it; returns its path."""
    try:
        return get(root)
    except Unavailable:
        pass
    folder, decoder, stamp, failed = paths(root)
    building = folder + ".building"
    shutil.rmtree(building, ignore_errors=True)
    os.makedirs(building)
    try:
        for tool in ("apt-get", "dpkg-source", COMPILER):
            if not shutil.which(tool):
                raise Unavailable("%s is not installed (tools/setup.sh installs it)" % tool)
        work = os.path.join(building, "work")
        os.makedirs(work)
        source, version = debian_source.fetch([PACKAGE], work)[PACKAGE]
        executable = os.path.join(building, "xdelta.exe")
        run([COMPILER, "-O2", "-static", "-o", executable] + ["-D" + define for define in DEFINES] + ["xdelta3.c"],
            source, "building xdelta.exe")
        try:
            dlls = check_executable.check_imports(executable)
        except (check_executable.Failure, check_executable.Skip) as failure:
            raise Unavailable(str(failure))
        shutil.rmtree(work)
        with open(os.path.join(building, "made.json"), "w") as record:
            json.dump({"recipe": recipe(), "source": version, "imports": dlls}, record, indent=1)
    except Unavailable as reason:
        with open(failed, "w") as record:
            record.write("%s\n" % reason)
        shutil.rmtree(building, ignore_errors=True)
        shutil.rmtree(folder, ignore_errors=True)  # made by another recipe: not to be used either
        raise
    shutil.rmtree(folder, ignore_errors=True)
    os.rename(building, folder)
    if os.path.exists(failed):
        os.remove(failed)
    return decoder


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: windows_decoder.py FIXTURE_ROOT")
    try:
        print(build(os.path.abspath(sys.argv[1])))
    except Unavailable as reason:
        sys.exit("the Windows decoder could not be made: %s" % reason)
