#!/usr/bin/env python3
"""Benchmark: a US Elvane game kept as a CHD, against chdman doing the same work.

    python3 bench/bench_chd.py [--rounds N] [--program-dir build/bin] [--fixtures build/fixtures]

The CHD is chdman's, default codecs, of a dense US image whose content compresses as a game's does
(fixture gamelike-elvane-us-chd, about 65 % of the image). Each round, each piece from a cold cache:
- frpatch_elvane writing the CHD's disc out as its temporary image, timed from the line "Patchage
  du fichier ISO en cours :" to the start of the decoder, a stand-in that keeps the temporary image
  and writes no output; then `chdman extractraw` of the same CHD (one thread);
- the whole US run of frpatch_elvane from the CHD with the real decoder, to its success message;
  then its parts done by hand: `chdman extractraw`, and `xdelta3 -d -fs` on the image it wrote.
The temporary image of the first round must equal the fixture's image, and the French image of the
first whole run must be the expected one, byte for byte. Needs chdman and 6 GiB free.
"""

import os
import shlex
import sys

import harness

PATCHING = b"Patchage du fichier ISO en cours :\n"
DECODER_STARTED = b"[decoder started]"
SUCCESS = "Le patch a été appliqué avec succès !".encode()
READ_GOAL = 0.6
RUN_GOAL = 0.8
PEAK_GOAL_MIB = 150


def read_round(patcher, scratch, kept):
    harness.remove(kept, scratch.path("read", "Elvane_temp.iso"))
    harness.cold_cache()
    run = harness.run([patcher], cwd=scratch.path("read"), since=PATCHING, until=DECODER_STARTED)
    return run.seconds, run.seconds + harness.synced(kept), run.peak_kib


def extract_round(chdman, chd, extracted):
    harness.remove(extracted)
    harness.cold_cache()
    seconds = harness.timed([chdman, "extractraw", "-i", chd, "-o", extracted, "-f"], quiet=True)
    return seconds, seconds + harness.synced(extracted)


def benchmark(options):
    patcher = harness.program(options, "frpatch_elvane")
    xdelta3 = harness.decoder()
    chdman = harness.chdman()
    image = harness.fixture(options, "gamelike-elvane-us")
    made = harness.fixture(options, "gamelike-elvane-us-chd")
    delta_name = image.facts["delta"]
    with harness.Scratch(options, "chd", 6 * harness.GiB) as scratch:
        # The stand-in decoder of the read lies beside the delta, where the program looks first.
        read_chd = scratch.place(made.path("image"), "read", "Elvane.chd")
        scratch.place(image.path("delta"), "read", "patchs", delta_name)
        kept = scratch.path("kept.iso")
        stub = scratch.path("read", "patchs", "xdelta3")
        with open(stub, "w") as script:
            script.write("#!/bin/sh\n# Keeps the temporary image (argument 3) and writes no output.\n"
                         "ln \"$3\" %s\nprintf '\\n%s\\n'\nexec sleep 600\n"
                         % (shlex.quote(kept), DECODER_STARTED.decode()))
        os.chmod(stub, 0o755)
        run_chd = scratch.place(made.path("image"), "run", "Elvane.chd")
        scratch.place(image.path("delta"), "run", delta_name)
        french = scratch.path("run", "Elvane_patched.iso")
        # The baselines write outside the program's folders, where its search would find their images.
        os.makedirs(scratch.path("parts"))
        extracted, decoded = scratch.path("parts", "us.iso"), scratch.path("parts", "fr.iso")
        temporary_right, french_right = [], []

        def read():
            result = read_round(patcher, scratch, kept)
            if not temporary_right:
                temporary_right.append(harness.images.file_sha256(kept) == image.facts["image_sha256"])
            harness.remove(kept, scratch.path("read", "Elvane_temp.iso"))
            return result

        def extract():
            result = extract_round(chdman, read_chd, extracted)
            harness.remove(extracted)
            return result

        def whole_run():
            harness.remove(french)
            harness.cold_cache()
            run = harness.run([patcher], cwd=scratch.path("run"), until=SUCCESS)
            if not french_right:
                french_right.append(harness.images.file_sha256(french) == image.facts["french_sha256"])
            harness.remove(french, scratch.path("run", "Elvane_temp.iso"))
            return run

        def parts():
            harness.remove(extracted, decoded)
            harness.cold_cache()
            extraction = harness.timed([chdman, "extractraw", "-i", run_chd, "-o", extracted, "-f"], quiet=True)
            decoding = harness.timed([xdelta3, "-d", "-fs", extracted, image.path("delta"), decoded])
            harness.remove(extracted, decoded)
            return extraction, decoding

        try:
            reads, extracts, runs, pieces = harness.alternate(options.rounds, read, extract, whole_run, parts)
        except RuntimeError as failure:
            print("FAILED: %s" % failure)
            return 1
    if not temporary_right[0]:
        print("FAILED: the temporary image differs from the fixture's image; its time means nothing")
        return 1
    if not french_right[0]:
        print("FAILED: the French image is not the expected one; its time means nothing")
        return 1
    handed, on_disk = min(r[0] for r in reads), min(r[1] for r in reads)
    chdman_handed, chdman_on_disk = min(e[0] for e in extracts), min(e[1] for e in extracts)
    run_seconds = min(r.seconds for r in runs)
    extraction, decoding = (min(piece[i] for piece in pieces) for i in range(2))
    total = min(sum(piece) for piece in pieces)
    peak = max([r[2] or 0 for r in reads] + [r.peak_kib or 0 for r in runs]) or None
    harness.table("US Elvane kept as a CHD (%.1f %% of its image, chdman's default codecs), %d cores, %s, "
                  "best of %d alternating rounds" % (100 * made.facts["ratio"], os.cpu_count(), harness.cache_note(),
                                                     options.rounds), [
        ("frpatch_elvane writing the temporary image", "%.2f s" % handed, None),
        ("chdman extractraw", "%.2f s" % chdman_handed, None),
        ("whole-disc read / chdman", "%.3f" % (handed / chdman_handed), "<= %.2f (on 2 cores)" % READ_GOAL),
        ("frpatch_elvane, bytes on disk", "%.2f s" % on_disk, None),
        ("chdman extractraw, bytes on disk", "%.2f s" % chdman_on_disk, None),
        ("whole-disc read / chdman, on disk", "%.3f" % (on_disk / chdman_on_disk), None),
        ("frpatch_elvane, whole run from the CHD", "%.2f s" % run_seconds, None),
        ("chdman extractraw, then", "%.2f s" % extraction, None),
        ("bare xdelta3 -d -fs on its image", "%.2f s" % decoding, None),
        ("sum of the parts (best round)", "%.2f s" % total, None),
        ("run / parts", "%.3f" % (run_seconds / total), "<= %.2f" % RUN_GOAL),
        ("peak memory of frpatch_elvane", harness.mib(peak), "< %d MiB" % PEAK_GOAL_MIB),
        ("temporary image equals the fixture's image", "yes", None),
        ("French image right to the byte", "yes", None),
    ])
    return 0


if __name__ == "__main__":
    sys.exit(harness.main(benchmark, rounds=2))
