#!/usr/bin/env python3
"""Benchmark: the European Elvane rebuild on a dense image against a cp of the same bytes, on the
machine's disk and on XFS with shared blocks.

    python3 bench/bench_rebuild.py [--rounds N] [--program-dir build/bin] [--fixtures build/fixtures]

Each round, from a cold cache: frpatch_elvane rebuilds the dense European fixture image (timed from
the line "Patchage du fichier ISO en cours :" to the start of the decoder, a stand-in that keeps the
temporary image and writes no output), then cp copies the fixture's expected temporary image (the
same 2599682048 bytes, dense too) on the same disk. Times are given when the last byte has been
handed to the system and when it is also on disk, with the new space each took. The temporary
image of the first round must equal the expected one, byte for byte.

On the machine's disk cp copies as it does by default (inside the kernel where it can). Then, as
root, the same on XFS file systems with shared blocks (reflink) made for the purpose on a loop
device over a sparse file beside the scratch folder (Debian's xfsprogs), against
`cp --reflink=never`: one with XFS's usual 4 KiB blocks, and one with blocks of a sector (2 KiB),
on which every range the rebuild copies as it is can be shared. Everything is undone at the end,
and that part says SKIPPED with the reason when it cannot be made. Needs 6 GiB free beside the
fixtures, and 11 more for the XFS part.

Beside the new space, each volume's table gives the least that any writer of these bytes can take
there, reckoned from the layout alone: a block is shared only when it lies whole in a range taken
from the same place within a block of the European image, and a range that the layout moves by an
odd number of sectors has no such block on a volume of 4 KiB blocks.
"""

import os
import shlex
import shutil
import subprocess
import sys

import harness
from fixtures import plan
from fixtures.layouts import ELVANE

PATCHING = b"Patchage du fichier ISO en cours :\n"
DECODER_STARTED = b"[decoder started]"
GOAL = 1.05          # rebuild / cp on the machine's disk
XFS_TIME_GOAL = 0.3  # rebuild / cp --reflink=never on XFS with shared blocks
XFS_SPACE_GOAL = 0.25  # the temporary image's new space / its size there
XFS_VOLUME = 16 * harness.GiB  # the image, the expected one, a copy, and room for the patcher's own check
XFS_HOST = 11 * harness.GiB   # what the sparse file behind it may come to
XFS_BLOCKS = (4096, 2048)      # XFS's usual block, and a block of one sector


def used_bytes(folder):
    """What the volume holding `folder` has in use, once everything written is on it."""
    subprocess.run(["sync", "-f", folder], check=True)
    volume = os.statvfs(folder)
    return (volume.f_blocks - volume.f_bfree) * volume.f_frsize


def rebuild_round(patcher, scratch, kept):
    harness.remove(kept, scratch.path("game_temp.iso"))
    before = used_bytes(scratch.folder)
    harness.cold_cache()
    run = harness.run([patcher], cwd=scratch.folder, since=PATCHING, until=DECODER_STARTED)
    on_disk = run.seconds + harness.synced(kept)
    return run.seconds, on_disk, run.peak_kib, used_bytes(scratch.folder) - before


def cp_round(cp, expected, copy, folder):
    harness.remove(copy)
    before = used_bytes(folder)
    harness.cold_cache()
    seconds = harness.timed(cp + [expected, copy])
    on_disk = seconds + harness.synced(copy)
    return seconds, on_disk, used_bytes(folder) - before


def measure(options, patcher, fixture, scratch, cp, place):
    """Alternating rounds of the rebuild and of `cp` in `scratch`; the best of each, the new space
    of the first ones, and whether the first temporary image was the expected one."""
    place(fixture.path("image"), scratch.path("game.iso"))
    place(fixture.path("delta"), scratch.path("patchs", fixture.facts["delta"]))
    expected = scratch.path("expected.iso")
    place(fixture.path("expected_temporary"), expected)
    kept = scratch.path("kept.iso")
    stub = scratch.path("patchs", "xdelta3")
    with open(stub, "w") as script:
        script.write("#!/bin/sh\n# Keeps the temporary image (argument 3) and writes no output.\n"
                     "ln \"$3\" %s\nprintf '\\n%s\\n'\nexec sleep 600\n" % (shlex.quote(kept), DECODER_STARTED.decode()))
    os.chmod(stub, 0o755)
    copy = scratch.path("copy.iso")
    first = []

    def rebuild():
        result = rebuild_round(patcher, scratch, kept)
        if not first:
            first.append(harness.images.file_sha256(kept) == fixture.facts["temporary_sha256"])
        return result

    rebuilds, copies = harness.alternate(options.rounds, rebuild,
                                         lambda: cp_round(cp, expected, copy, scratch.folder))
    return {"right": first[0], "handed": min(r[0] for r in rebuilds), "on_disk": min(r[1] for r in rebuilds),
            "peak": max(r[2] or 0 for r in rebuilds) or None, "space": rebuilds[0][3],
            "cp_handed": min(c[0] for c in copies), "cp_on_disk": min(c[1] for c in copies),
            "cp_space": copies[0][2], "size": os.path.getsize(expected)}


def link_or_copy(source, target):
    """A second link to the fixture's file (never written there), or a copy on another volume."""
    os.makedirs(os.path.dirname(target), exist_ok=True)
    try:
        os.link(source, target)
    except OSError:
        harness.images.copy_sparse(source, target)


def dense_copy(source, target):
    """A copy with every block of its own, as a player's image copied onto the volume has."""
    os.makedirs(os.path.dirname(target), exist_ok=True)
    subprocess.run(["cp", "--reflink=never", "--sparse=never", source, target], check=True)


def file_system(folder):
    found = subprocess.run(["stat", "-f", "-c", "%T", folder], stdout=subprocess.PIPE, text=True)
    return found.stdout.strip() or "unknown"


def run_quietly(command):
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return done.returncode == 0, done.stdout.strip()


class XfsVolume:
    """An XFS file system with shared blocks on a loop device over a sparse file in `parent`,
    mounted for the benchmark and undone afterwards; harness.Skip when it cannot be made."""

    def __init__(self, parent, block):
        self.block = block
        self.backing = os.path.join(parent, "xfs-volume.img")
        self.folder = os.path.join(parent, "xfs")
        self.device = None
        self.mounted = False

    def __enter__(self):
        if os.geteuid() != 0:
            raise harness.Skip("the XFS loop volume is made as root")
        if not shutil.which("mkfs.xfs"):
            raise harness.Skip("no mkfs.xfs (Debian's xfsprogs; tools/setup.sh installs it)")
        os.makedirs(self.folder, exist_ok=True)
        try:
            with open(self.backing, "wb") as volume:
                volume.truncate(XFS_VOLUME)
            made, said = run_quietly(["mkfs.xfs", "-q", "-f", "-b", "size=%d" % self.block, "-m", "reflink=1",
                                       self.backing])
            if not made:
                raise harness.Skip("mkfs.xfs failed: %s" % said)
            attached, device = run_quietly(["losetup", "--find", "--show", self.backing])
            if not attached:
                raise harness.Skip("no loop device: %s" % device)
            self.device = device
            mounted, said = run_quietly(["mount", "-t", "xfs", self.device, self.folder])
            if not mounted:
                raise harness.Skip("cannot mount the XFS volume: %s" % said)
            self.mounted = True
        except BaseException:
            self.__exit__()
            raise
        return self

    def __exit__(self, *failure):
        if self.mounted:
            subprocess.run(["umount", self.folder])
        if self.device:
            subprocess.run(["losetup", "-d", self.device])
        harness.remove(self.backing)
        shutil.rmtree(self.folder, ignore_errors=True)


class Folder:
    """A scratch folder at a given place, as harness.Scratch gives one."""

    def __init__(self, folder):
        self.folder = folder

    def path(self, *names):
        return os.path.join(self.folder, *names)


def ratio(numerator, denominator):
    return "%.2f" % (numerator / denominator)


def gb(count):
    return "%.2f GB" % (count / 1e9)


def disk_rows(figures, baseline, block=None):
    least = None if block is None else plan.least_new_space(plan.pieces(ELVANE, ELVANE.tables()), ELVANE.us_size, block)
    floor = [] if least is None else [("least new space any writer of these bytes can take here / its size",
                                       "%s (%s)" % (ratio(least, figures["size"]), gb(least)), None)]
    return [
        ("rebuild, bytes handed to the system", "%.2f s" % figures["handed"], None),
        ("%s of the same bytes" % baseline, "%.2f s" % figures["cp_handed"], None),
        ("rebuild / %s" % baseline, ratio(figures["handed"], figures["cp_handed"]), None),
        ("rebuild, bytes on disk", "%.2f s" % figures["on_disk"], None),
        ("%s, bytes on disk" % baseline, "%.2f s" % figures["cp_on_disk"], None),
        ("rebuild / %s, on disk" % baseline, ratio(figures["on_disk"], figures["cp_on_disk"]), None),
        ("new space of the temporary image / its size", "%s (%s)" % (ratio(figures["space"], figures["size"]),
                                                                     gb(figures["space"])), None),
    ] + floor + [
        ("new space of the copy / its size", ratio(figures["cp_space"], figures["size"]), None),
    ]


def benchmark(options):
    patcher = harness.program(options, "frpatch_elvane")
    fixture = harness.dense(options, "elvane-eu")
    with harness.Scratch(options, "rebuild", 6 * harness.GiB) as scratch:
        figures = measure(options, patcher, fixture, scratch, ["cp", "--sparse=never"], link_or_copy)
        kind = file_system(scratch.folder)
    if not figures["right"]:
        print("FAILED: the temporary image differs from the expected one; its time means nothing")
        return 1
    rows = disk_rows(figures, "cp")
    for what in ("rebuild / cp", "rebuild / cp, on disk"):
        rows = [(n, f, "<= %.2f" % GOAL if n == what else g) for n, f, g in rows]
    rows.append(("peak memory of frpatch_elvane", harness.mib(figures["peak"]), "< 100 MiB"))
    rows.append(("temporary image equals the expected one", "yes", None))
    harness.table("European Elvane rebuild of a dense image on the machine's disk (%s), %s, best of %d "
                  "alternating rounds" % (kind, harness.cache_note(), options.rounds), rows)
    return xfs_benchmark(options, patcher, fixture)


def xfs_benchmark(options, patcher, fixture):
    for block in XFS_BLOCKS:
        failed = xfs_volume_benchmark(options, patcher, fixture, block)
        if failed:
            return failed
    return 0


def xfs_volume_benchmark(options, patcher, fixture, block):
    print()
    title = "The same on XFS with shared blocks (reflink) of %d bytes, on a loop device" % block
    os.makedirs(options.scratch, exist_ok=True)
    if harness.images.free_bytes(options.scratch) < XFS_HOST:
        print("%s: SKIPPED: needs %d GiB free in %s" % (title, XFS_HOST // harness.GiB, options.scratch))
        return 0
    try:
        with XfsVolume(options.scratch, block) as volume:
            figures = measure(options, patcher, fixture, Folder(volume.folder), ["cp", "--reflink=never"], dense_copy)
    except harness.Skip as reason:
        print("%s: SKIPPED: %s" % (title, reason))
        return 0
    if not figures["right"]:
        print("FAILED: on XFS the temporary image differs from the expected one; its time means nothing")
        return 1
    baseline = "cp --reflink=never"
    rows = disk_rows(figures, baseline, block)
    rows = [(n, f, "<= %.2f" % XFS_TIME_GOAL if n in ("rebuild / %s" % baseline, "rebuild / %s, on disk" % baseline)
             else "<= %.2f" % XFS_SPACE_GOAL if n.startswith("new space of the temporary") else g)
            for n, f, g in rows]
    rows.append(("temporary image equals the expected one", "yes", None))
    harness.table("%s, %s, best of %d alternating rounds" % (title, harness.cache_note(), options.rounds), rows)
    return 0


if __name__ == "__main__":
    sys.exit(harness.main(benchmark, rounds=3))
