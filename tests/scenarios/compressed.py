"""Scenarios of the patchers on games kept as CHDs (made by chdman with its default codecs), with
the real decoder: the French image comes out byte for byte, and the CHD is never changed."""

import os

import messages
from fixtures import images
from fixtures.velmora import PREPATCH, TRANSLATION
from harness import GiB, also_under, check, expect_files, expect_text, scenario


def check_progress(shown, passing):
    check(shown, "no progress line")
    check(shown == sorted(shown), "progress went backwards: %s" % shown)
    check(shown[-1] == 100, "progress ended at %s" % shown[-1])
    for value in passing:
        check(value in shown, "progress never showed %d %%: %s" % (value, shown))


@scenario("elvane_us_chd", disk=6 * GiB)
def elvane_us_chd(context):
    """A folder with only the CHD and the delta: the disc is written out as a plain image for the
    decoder (the first half of the line), then patched; only the French image stays beside it."""
    folder = context.scratch(6 * GiB)
    us = context.fixture("elvane-us")
    made = context.fixture("elvane-us-chd")
    chd = context.place(made.path("image"), folder, "jeux", "Elvane.chd")
    context.place(us.path("delta"), folder, "jeux", us.facts["delta"])
    result = context.run("frpatch_elvane", folder)
    shown = expect_text(result, messages.banner("Elvane") + messages.recognised(False, context.display("jeux", "Elvane.chd"))
                        + messages.PATCHING + messages.success(context.display("jeux", "Elvane_patched.iso"))
                        + messages.CLOSING, context.runner.encoding)
    check_progress(shown, passing=(50,))
    expect_files(folder, ["jeux/Elvane.chd", "jeux/Elvane_patched.iso", "jeux/" + us.facts["delta"]])
    check(images.file_sha256(os.path.join(folder, "jeux", "Elvane_patched.iso")) == us.facts["french_sha256"],
          "the French image differs from the decoder's own")
    check(images.file_sha256(chd) == made.facts["chd_sha256"], "the player's CHD changed")


@scenario("velmora_eu_chd", disk=9 * GiB)
def velmora_eu_chd(context):
    """A European CHD is rebuilt from the CHD itself, pre-patched and translated."""
    folder = context.scratch(9 * GiB)
    velmora = context.fixture("velmora")
    made = context.fixture("velmora-eu-chd")
    chd = context.place(made.path("image"), folder, "Velmora.chd")
    for delta in (PREPATCH, TRANSLATION):
        context.place(os.path.join(velmora.folder, delta), folder, delta)
    result = context.run("frpatch_velmora", folder)
    shown = expect_text(result, messages.banner("Velmora") + messages.recognised(True, "Velmora.chd")
                        + messages.PATCHING + messages.success("Velmora_patched.iso") + messages.CLOSING,
                        context.runner.encoding)
    check_progress(shown, passing=(33, 67))
    expect_files(folder, ["Velmora.chd", "Velmora_patched.iso", PREPATCH, TRANSLATION])
    check(images.file_sha256(os.path.join(folder, "Velmora_patched.iso")) == velmora.facts["french_sha256"],
          "the French image differs from the decoder's own")
    check(images.file_sha256(chd) == made.facts["chd_sha256"], "the player's CHD changed")


# The Windows programs read the CHD through the Windows file layer, with the cross-built codecs.
also_under("wine", ["elvane_us_chd"])
