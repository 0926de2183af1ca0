"""Fetches and unpacks a Debian source package, for the set-up's Windows cross-builds.

The source package comes from the Debian archive that the machine's own packages come from:
apt-get reads a private copy of the machine's Debian entries with their type set to deb-src, and
keeps its lists and downloads in a folder of its own, so no archive address is written here and
the machine's apt configuration stays as it is.
"""

import functools
import glob
import os
import pwd
import re
import subprocess

APT_SOURCES = "/etc/apt/sources.list"
APT_SOURCE_PARTS = "/etc/apt/sources.list.d"


class Unavailable(Exception):
    """The source could not be fetched or a step on it failed; the message says why."""


def run(command, cwd, what):
    """Runs `command` in `cwd`; returns its output, or raises Unavailable with its last lines."""
    completed = subprocess.run(command, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT)
    if completed.returncode != 0:
        tail = completed.stdout.decode(errors="replace").strip().splitlines()[-6:]
        raise Unavailable("%s failed (exit %d): %s" % (what, completed.returncode, " | ".join(tail)))
    return completed.stdout.decode(errors="replace")


def source_entries(into):
    """Writes the machine's Debian entries, turned into source entries, to the folder `into`."""
    count = 0
    for path in sorted(glob.glob(os.path.join(APT_SOURCE_PARTS, "*.sources"))):
        with open(path) as entries:
            text = entries.read()
        text, found = re.subn(r"(?im)^Types:.*$", "Types: deb-src", text)
        count += found
        with open(os.path.join(into, os.path.basename(path)), "w") as copy:
            copy.write(text)
    one_line = sorted(glob.glob(os.path.join(APT_SOURCE_PARTS, "*.list")))
    if os.path.exists(APT_SOURCES):
        one_line.insert(0, APT_SOURCES)
    lines = []
    for path in one_line:
        with open(path) as entries:
            lines += [re.sub(r"^deb\s", "deb-src ", line) for line in entries.read().splitlines()
                      if re.match(r"^deb\s", line)]
    if lines:
        with open(os.path.join(into, "machine.list"), "w") as copy:
            copy.write("\n".join(lines) + "\n")
    if count + len(lines) == 0:
        raise Unavailable("no Debian entries in %s or %s" % (APT_SOURCES, APT_SOURCE_PARTS))


def fetch(packages, work):
    """Downloads and unpacks each source package of `packages` in the empty folder `work`, with one
    apt-get update for all; returns {package: (its unpacked folder, its name_version)}."""
    parts = os.path.join(work, "sources.list.d")
    for folder in (parts, os.path.join(work, "lists", "partial"), os.path.join(work, "cache", "archives", "partial")):
        os.makedirs(folder)
    open(os.path.join(work, "sources.list"), "w").close()
    source_entries(parts)
    apt = ["apt-get", "-q", "-o", "Dir::Etc::sourcelist=" + os.path.join(work, "sources.list"),
           "-o", "Dir::Etc::sourceparts=" + parts, "-o", "Dir::State::Lists=" + os.path.join(work, "lists"),
           "-o", "Dir::Cache=" + os.path.join(work, "cache"),
           "-o", "APT::Sandbox::User=" + pwd.getpwuid(os.geteuid()).pw_name]
    # An entry of another archive without sources may fail the update; the download below says
    # whether the Debian one gave what is needed, and the update's complaints tell why not.
    updated = subprocess.run(apt + ["update"], cwd=work, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT)
    unpacked = {}
    for package in packages:
        description = download(apt, package, work, updated.stdout.decode(errors="replace"))
        folder = os.path.join(work, package)
        run(["dpkg-source", "-x", description, folder], work, "dpkg-source -x %s" % package)
        unpacked[package] = (folder, os.path.basename(description)[:-len(".dsc")])
    return unpacked


def download(apt, package, work, update_output):
    """Downloads the newest version of `package` that the archive gives whole (a mirror may list an
    update whose files it does not hold) into `work`; returns its .dsc path."""
    listing = subprocess.run(["apt-cache"] + apt[2:] + ["showsrc", package], cwd=work, stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout.decode(errors="replace")
    versions = sorted(set(re.findall(r"(?m)^Version: (\S+)$", listing)), key=functools.cmp_to_key(compare_versions),
                      reverse=True)
    failures = []
    for version in versions or [None]:
        wanted = package if version is None else "%s=%s" % (package, version)
        try:
            run(apt + ["source", "--download-only", wanted], work, "apt-get source %s" % wanted)
        except Unavailable as reason:
            failures.append(str(reason)[:400])
            continue
        descriptions = glob.glob(os.path.join(work, "%s_%s.dsc" % (package, re.sub(r"^\d+:", "", version or "*"))))
        if len(descriptions) != 1:
            raise Unavailable("apt-get source %s gave %d source descriptions" % (wanted, len(descriptions)))
        return descriptions[0]
    complaints = [line for line in update_output.splitlines() if line.startswith(("E:", "W:", "Err:"))]
    raise Unavailable(" | ".join(failures + complaints[-4:]))


def compare_versions(first, second):
    """Debian's order of two versions (dpkg's own comparison): negative, zero or positive."""
    if subprocess.run(["dpkg", "--compare-versions", first, "lt", second]).returncode == 0:
        return -1
    return 0 if first == second else 1
