#!/usr/bin/env python3
"""The codec libraries of the Windows build (liblzma, libFLAC, libzstd), cross-built once from
Debian's source packages with mingw-w64 into static libraries under a prefix of the build tree.

    windows_codecs.py [PREFIX]    makes them (or finds them made) and prints the prefix;
                                  PREFIX is build-deps/mingw64 of the project by default

Each package is built by its own CMake build with the project's toolchain file, library only:
libFLAC without Ogg and without the stack protector (whose libssp the programs would need), libzstd
single-threaded without its legacy formats. The prefix holds include/, lib/ and made.json, which
names the recipe and the source versions; a prefix made by another recipe is made again. Nothing
is half-made: the build happens beside the prefix and replaces it whole. Any failure exits 1 with
its reason: the Windows programs cannot be built without these libraries.
"""

import hashlib
import json
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import debian_source  # noqa: E402
from debian_source import Unavailable, run  # noqa: E402

ROOT = os.path.dirname(HERE)
TOOLCHAIN = os.path.join(ROOT, "cmake", "mingw-w64-x86_64.cmake")
DEFAULT_PREFIX = os.path.join(ROOT, "build-deps", "mingw64")
OBJDUMP = "x86_64-w64-mingw32-objdump"
JOBS = "2"

# Per source package: the folder of its CMake project, its options, the one target to build, how
# to install it (an install component, or everything the options leave), and the library it gives.
PACKAGES = {
    "xz-utils": {"project": ".", "options": [], "target": "liblzma",
                 "component": "liblzma_Development", "library": "liblzma.a"},
    "flac": {"project": ".", "target": "FLAC", "component": None, "library": "libFLAC.a",
             "options": ["-DBUILD_CXXLIBS=OFF", "-DBUILD_PROGRAMS=OFF", "-DBUILD_EXAMPLES=OFF",
                         "-DBUILD_TESTING=OFF", "-DBUILD_DOCS=OFF", "-DINSTALL_MANPAGES=OFF", "-DWITH_OGG=OFF",
                         "-DWITH_STACK_PROTECTOR=OFF", "-DWITH_FORTIFY_SOURCE=OFF"]},
    "libzstd": {"project": "build/cmake", "target": "libzstd_static", "component": None, "library": "libzstd.a",
                "options": ["-DZSTD_BUILD_PROGRAMS=OFF", "-DZSTD_BUILD_TESTS=OFF", "-DZSTD_BUILD_SHARED=OFF",
                            "-DZSTD_BUILD_STATIC=ON", "-DZSTD_MULTITHREAD_SUPPORT=OFF",
                            "-DZSTD_LEGACY_SUPPORT=OFF"]},
}


def recipe():
    """Changes with this recipe or the toolchain file (the compilers), so that what another made is
    made again."""
    digest = hashlib.sha256()
    for path in (os.path.abspath(__file__), TOOLCHAIN):
        with open(path, "rb") as text:
            digest.update(text.read())
    return digest.hexdigest()[:16]


def made(prefix):
    """True when `prefix` holds every library of this recipe."""
    try:
        with open(os.path.join(prefix, "made.json")) as record:
            if json.load(record).get("recipe") != recipe():
                return False
    except (OSError, ValueError):
        return False
    return all(os.path.isfile(os.path.join(prefix, "lib", package["library"])) for package in PACKAGES.values())


def check_library(path):
    """Raises Unavailable unless `path` is a static library of 64-bit Windows objects."""
    with open(path, "rb") as library:
        if library.read(8) != b"!<arch>\n":
            raise Unavailable("%s is not a static library" % path)
    dump = run([OBJDUMP, "-a", path], os.path.dirname(path), "%s -a %s" % (OBJDUMP, path))
    formats = {line.split("file format", 1)[1].strip() for line in dump.splitlines() if "file format" in line}
    if formats != {"pe-x86-64"}:
        raise Unavailable("%s holds objects of formats %s, not only pe-x86-64" % (path, sorted(formats)))


def build_package(name, source, work, prefix):
    """Configures, builds and installs the package `name` from `source` into `prefix`."""
    package = PACKAGES[name]
    binary = os.path.join(work, name + "-build")
    run(["cmake", "-S", os.path.join(source, package["project"]), "-B", binary,
         "-DCMAKE_TOOLCHAIN_FILE=" + TOOLCHAIN, "-DCMAKE_BUILD_TYPE=Release", "-DBUILD_SHARED_LIBS=OFF",
         "-DCMAKE_INSTALL_PREFIX=" + prefix, "-DCMAKE_INSTALL_LIBDIR=lib", "-DCMAKE_INSTALL_INCLUDEDIR=include"]
        + package["options"], work, "configuring %s" % name)
    run(["cmake", "--build", binary, "--target", package["target"], "-j", JOBS], work, "building %s" % name)
    install = ["cmake", "--install", binary]
    if package["component"]:
        install += ["--component", package["component"]]
    run(install, work, "installing %s" % name)
    library = os.path.join(prefix, "lib", package["library"])
    if not os.path.isfile(library):
        raise Unavailable("building %s gave no %s" % (name, library))
    check_library(library)


def build(prefix):
    """Makes the libraries in `prefix` unless this recipe already made them; returns `prefix`."""
    if made(prefix):
        return prefix
    for tool in ("apt-get", "dpkg-source", "cmake", OBJDUMP):
        if not shutil.which(tool):
            raise Unavailable("%s is not installed (tools/setup.sh installs it)" % tool)
    print("building the Windows codec libraries from Debian's sources into %s" % prefix, file=sys.stderr)
    building = prefix + ".building"
    shutil.rmtree(building, ignore_errors=True)
    work = os.path.join(building, "work")
    os.makedirs(work)
    started = time.monotonic()
    seconds = {}
    try:
        sources = debian_source.fetch(list(PACKAGES), work)
        for name, (source, _) in sources.items():
            began = time.monotonic()
            build_package(name, source, work, building)
            seconds[name] = round(time.monotonic() - began, 1)
    except Unavailable:
        shutil.rmtree(building, ignore_errors=True)
        raise
    shutil.rmtree(work)
    # Only the C libraries and their headers: libFLAC installs its C++ headers even unbuilt.
    for extra in ("bin", "share", os.path.join("lib", "cmake"), os.path.join("lib", "pkgconfig"),
                  os.path.join("include", "FLAC++")):
        shutil.rmtree(os.path.join(building, extra), ignore_errors=True)
    with open(os.path.join(building, "made.json"), "w") as record:
        json.dump({"recipe": recipe(), "sources": [version for _, version in sources.values()],
                   "build_seconds": seconds, "total_seconds": round(time.monotonic() - started, 1)}, record, indent=1)
    shutil.rmtree(prefix, ignore_errors=True)
    os.rename(building, prefix)
    return prefix


if __name__ == "__main__":
    if len(sys.argv) > 2:
        sys.exit("usage: windows_codecs.py [PREFIX]")
    target = os.path.abspath(sys.argv[1]) if len(sys.argv) == 2 else DEFAULT_PREFIX
    try:
        print(build(target))
    except Unavailable as reason:
        sys.exit("the Windows codec libraries could not be made: %s" % reason)
