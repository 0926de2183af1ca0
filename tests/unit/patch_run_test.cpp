// A patcher run, played against a system in memory: which files exist after each outcome and in
// which order they came and went, what the player is told, and the room a run needs.
#include "patchers/common/patch_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "patchers/common/image_crc.h"
#include "patchers/elvane/elvane_releases.h"
#include "patchers/velmora/velmora_releases.h"
#include "tests/support/fake_run_system.h"

namespace {

// Collapses the outcome of deriveArtefacts into one list: a refused derivation becomes the single
// entry "refused", so a test can compare the whole result with one vector.
std::vector<std::string> artefactsOf(const Game& game, Release release, const std::string& image) {
    Artefacts artefacts;
    if (!deriveArtefacts(game, game.releases[release], image.c_str(), artefacts)) return {"refused"};
    return std::vector<std::string>(artefacts.paths, artefacts.paths + artefacts.count);
}

// The artefacts come probe first, then temporary, pre-patched and French images, each in the order
// the run makes them. A US release names neither a temporary nor a pre-patched image, and only
// Velmora's European release adds the pre-patched one.
TEST(RunArtefacts, EachReleaseDerivesOnlyTheNamesItWritesInTheOrderItMakesThem) {
    EXPECT_EQ(artefactsOf(kElvane, US, "D:\\games\\cv.iso"),
              (std::vector<std::string>{"D:\\games\\cv_probe.tmp", "D:\\games\\cv_patched.iso"}));
    EXPECT_EQ(artefactsOf(kElvane, European, "D:\\games\\cv.iso"),
              (std::vector<std::string>{"D:\\games\\cv_probe.tmp", "D:\\games\\cv_temp.iso", "D:\\games\\cv_patched.iso"}));
    EXPECT_EQ(artefactsOf(kVelmora, US, "vl.iso"), (std::vector<std::string>{"vl_probe.tmp", "vl_patched.iso"}));
    EXPECT_EQ(artefactsOf(kVelmora, European, "vl.iso"),
              (std::vector<std::string>{"vl_probe.tmp", "vl_temp.iso", "vl_prepatched.iso", "vl_patched.iso"}));

    // At 245 characters "_patched.iso" still fits the 254 of the path buffers; "_prepatched.iso",
    // which only a European run writes, does not.
    const std::string stem = "/" + std::string(240, 'v');
    // The stem is 241 characters, so stem + "_patched.iso" is 253 and stem + "_probe.tmp" 251,
    // both within 254. Stem + "_prepatched.iso" is 256, so the whole European derivation is
    // refused rather than cut short.
    ASSERT_EQ((stem + ".iso").size(), 245u);
    EXPECT_EQ(artefactsOf(kVelmora, US, stem + ".iso"),
              (std::vector<std::string>{stem + "_probe.tmp", stem + "_patched.iso"}));
    EXPECT_EQ(artefactsOf(kVelmora, European, stem + ".iso"), std::vector<std::string>{"refused"});
}

TEST(RunSpace, TheMostARunHoldsIsAStageOutputBesideTheSourceTheRunMade) {
    // The European figure is twice the US one, 2 × 2599682048 = 5199364096, because the temporary
    // image stands beside the French output.
    EXPECT_EQ(bytesNeeded(kElvane.releases[US]), 2599682048u);       // the French image alone
    EXPECT_EQ(bytesNeeded(kElvane.releases[European]), 5199364096u); // the temporary image beside it
    EXPECT_EQ(bytesNeeded(kVelmora.releases[US]), 2802745344u);
    // The pre-patched image beside the French one; the temporary image has gone by then.
    EXPECT_EQ(bytesNeeded(kVelmora.releases[European]), 5604704256u);  // 2801958912 + 2802745344
}

// The files of an earlier run that this one replaces are room, but only from the moment the run
// replaces them: an old French image goes when its stage starts, after the rebuild.
TEST(RunSpace, FilesOfAnEarlierRunCountAsRoomOnceTheRunReplacesThem) {
    // Sizes of the real French and US images that the expected values below are built from.
    const uint64_t frenchElvane = 2599682048u, frenchVelmora = 2802745344u, usVelmora = 2801958912u;
    // probe, French image
    EXPECT_EQ(bytesNeeded(kElvane.releases[US], {0, frenchElvane}), 0u);
    // A 1000-byte old French image is replaced when the stage starts, so the run needs 1000 bytes
    // fewer than the full French size.
    EXPECT_EQ(bytesNeeded(kElvane.releases[US], {0, 1000}), frenchElvane - 1000);
    // probe, temporary image, French image
    EXPECT_EQ(bytesNeeded(kElvane.releases[European], {0, 0, frenchElvane}), 2599682048u);
    // An old temporary image of full length is replaced when the rebuild starts, so the rebuild
    // takes no new room and neither does the French stage.
    EXPECT_EQ(bytesNeeded(kElvane.releases[European], {0, 2599682048u, frenchElvane}), 0u);
    // probe, temporary, pre-patched and French images
    EXPECT_EQ(bytesNeeded(kVelmora.releases[European], {0, 0, 0, frenchVelmora}), usVelmora + usVelmora);
    // The old pre-patched image is room from the pre-patch stage on. The pre-patch stage then
    // needs usVelmora, the French stage usVelmora + frenchVelmora − usVelmora, and the larger of
    // the two is the answer.
    EXPECT_EQ(bytesNeeded(kVelmora.releases[European], {0, 0, usVelmora, 0}), usVelmora + frenchVelmora - usVelmora);
}

// ---- The run, in memory -----------------------------------------------------------------------

// A game of tiny images, shaped as the real ones: its US release is patched at once from a delta
// found by its prefix, its European one is rebuilt, pre-patched and translated with delta files of
// fixed names beside the image.
struct TinyGame {
    // The sizes are distinct, so each figure in a message or a free-space check can be traced to
    // the image it comes from.
    static constexpr uint64_t kUsSize = 4096, kEuSize = 6144, kFrenchSize = 5000;
    // The two bytes the US signature expects at offset 200 of the US image.
    static constexpr unsigned char kMarker[2] = {'U', 'S'};

    // Each image is its fill byte throughout, with its boot path written at 64 (US) or 96
    // (European).
    Bytes us = image(kUsSize, 64, "cdrom0:\\TEST_US;1", 'u');
    Bytes european = image(kEuSize, 96, "cdrom0:\\TEST_EU;1", 'e');
    // Each signature lists the size, the boot path's offset and text, the marker's offset, bytes
    // and length, and a CRC32 from crcOf. The European one carries no marker.
    ReleaseSignature signatures[2] = {
        {kUsSize, 64, "cdrom0:\\TEST_US;1", 200, kMarker, 2, crcOf(us)},
        {kEuSize, 96, "cdrom0:\\TEST_EU;1", 0, nullptr, 0, crcOf(european)},
    };
    // One copy step and one zero step, each given 2048; the same plan is put in place of a real
    // game's rebuild in the progress test.
    RebuildStep steps[2] = {{StepKind::Copy, 0, 0, 2048, nullptr, nullptr}, {StepKind::Zeros, 0, 0, 2048, nullptr, nullptr}};
    RebuildPlan plan = {steps, 2};
    // The US stage names no delta file, since the US release finds its delta by prefix. The two
    // numbers are what later place each stage on the progress line.
    StagePlan usStages[1] = {{nullptr, "_patched.iso", kFrenchSize, 1.0, 0.0}};
    StagePlan euStages[2] = {{"TST_Pre.xdelta", "_prepatched.iso", kUsSize, 3.0, 33.0},
                             {"TST_Fr.xdelta", "_patched.iso", kFrenchSize, 3.0, 67.0}};
    // The US release has no rebuild plan and carries the delta prefix with its message for a
    // missing delta. The European release has the rebuild plan and two stages whose delta files
    // have fixed names.
    ReleasePlan releases[2] = {{nullptr, 0, 1, "TST_US-FR_", "Unable to find the US->FR test patch.", usStages, 1},
                               {&plan, kFrenchSize, 3, nullptr, nullptr, euStages, 2}};
    // The last field is the suffix from which the temporary image's name, game_temp.iso, is
    // derived.
    Game game = {"\n**** Test %c ****\n", signatures, releases, 2, "Impossible de trouver le fichier ISO de Test.\n",
                 "_temp.iso"};

    // Writes the marker into the US image in the constructor body, after all members are
    // initialised.
    TinyGame() { us[200] = 'U', us[201] = 'S'; }

    // Writes the boot path with its terminating zero; bootOffset + strlen(bootPath) + 1 must not
    // exceed size.
    static Bytes image(uint64_t size, size_t bootOffset, const char* bootPath, unsigned char fill) {
        Bytes bytes(size, fill);
        memcpy(bytes.data() + bootOffset, bootPath, strlen(bootPath) + 1);
        return bytes;
    }
    // Runs the image CRC over the bytes in memory with a progress callback that always answers
    // true, so the pass is never stopped.
    static uint32_t crcOf(const Bytes& bytes) {
        MemorySource source(bytes);
        uint32_t crc = 0;
        imageCrc32(source, crc, [](double) { return true; });
        return crc;
    }
    // The player's folder: the image of `release` with the delta files of its run.
    void place(FakeRunSystem& system, Release release) {
        // Copies the image, so whatever a case's setUp does to the system's file leaves this
        // TinyGame untouched.
        Bytes image = release == US ? us : european;
        if (release == US) image[200] = 'U', image[201] = 'S';
        system.files["/jeux/game.iso"] = image;
        // A US run gets the first delta under its prefix; a European run gets both fixed-name
        // deltas. Each is ten bytes of 'd'.
        for (const char* delta : release == US ? std::vector<const char*>{"TST_US-FR_1.xdelta"}
                                               : std::vector<const char*>{"TST_Pre.xdelta", "TST_Fr.xdelta"}) {
            system.files[std::string("/jeux/") + delta] = Bytes(10, 'd');
        }
    }
};

// The player's image kept as a CHD instead, damaged from `damagedFrom` on.
void keepAsChd(FakeRunSystem& system, uint64_t damagedFrom = UINT64_MAX) {
    // The disc the run should find in the CHD is kept in system.chds with the offset its damage
    // starts from; UINT64_MAX means undamaged. The .iso is removed, so the CHD is the only image
    // left.
    system.chds["/jeux/game.chd"] = {system.files["/jeux/game.iso"], {}, damagedFrom};
    system.files.erase("/jeux/game.iso");
    system.files["/jeux/game.chd"] = Bytes(16, 'c');
}

// What a run printed, its progress lines left out.
std::string withoutProgress(const std::string& printed) {
    // Progress lines end in a carriage return, not a newline, so removing them leaves the messages
    // on their own lines.
    return std::regex_replace(printed, std::regex("Progression : \\d+ %\r"), "");
}

// One outcome of a run: how to prepare the fake system, and what must follow from it.
struct RunCase {
    const char* what;
    Release release;
    std::function<void(FakeRunSystem&)> setUp;
    std::vector<std::string> log;    // what the run did to the files, in order, and the key wait
    std::vector<std::string> files;  // the files left, beside the image and the deltas
    std::vector<std::string> told;   // what the player reads, in this order
};

// Each case is played on a fresh TinyGame and system. The loop below checks the file log exactly,
// the files left, and the told lines in order.
TEST(PatchRun, EachOutcomeLeavesItsFilesAndSaysWhatHappened) {
    using Outcome = StageOutcome;
    const std::string interrupted = "Le patchage a \u00e9t\u00e9 interrompu.";
    const std::string success = "Le patch a \u00e9t\u00e9 appliqu\u00e9 avec succ\u00e8s !";
    const std::string failure = "Le patchage a \u00e9chou\u00e9";
    const std::string rightImage = "Votre fichier ISO est le bon";
    const RunCase cases[] = {
        {"a US image patched", US, [](FakeRunSystem&) {},
         {"create game_probe.tmp", "remove game_probe.tmp", "stage game_patched.iso", "key"}, {"game_patched.iso"},
         {"Version US d\u00e9tect\u00e9e : game.iso", success, "\"game_patched.iso\""}},
        {"a European image rebuilt, pre-patched and translated", European, [](FakeRunSystem&) {},
         {"create game_probe.tmp", "remove game_probe.tmp", "create game_temp.iso", "stage game_prepatched.iso",
          "remove game_temp.iso", "stage game_patched.iso", "remove game_prepatched.iso", "key"},
         {"game_patched.iso"}, {"Version europ\u00e9enne", success}},
        {"a failed pre-patch: the image is right, its own release's CRC32 says", European,
         [](FakeRunSystem& system) { system.stageOutcomes = {Outcome::Failed}; },
         {"create game_probe.tmp", "remove game_probe.tmp", "create game_temp.iso", "stage game_prepatched.iso",
          "remove game_temp.iso", "remove game_prepatched.iso", "key"},
         {}, {failure, "CRC32 attendu pour la version EU", rightImage, "TST_Pre.xdelta"}},
        {"a failed translation after the pre-patch", European,
         [](FakeRunSystem& system) { system.stageOutcomes = {Outcome::Done, Outcome::Failed}; },
         {"create game_probe.tmp", "remove game_probe.tmp", "create game_temp.iso", "stage game_prepatched.iso",
          "remove game_temp.iso", "stage game_patched.iso", "remove game_prepatched.iso", "remove game_patched.iso", "key"},
         {}, {failure, rightImage, "TST_Fr.xdelta"}},
        {"an image that is another dump", US,
         [](FakeRunSystem& system) {
             // One flipped byte makes the image another dump; its failed stage then points to the
             // US CRC32.
             system.files["/jeux/game.iso"][300] ^= 1;
             system.stageOutcomes = {Outcome::Failed};
         },
         {"create game_probe.tmp", "remove game_probe.tmp", "stage game_patched.iso", "remove game_patched.iso", "key"},
         {}, {failure, "CRC32 attendu pour la version US"}},
        {"Ctrl-C during the rebuild", European, [](FakeRunSystem& system) { system.interruptAtAppend = 1; },
         {"create game_probe.tmp", "remove game_probe.tmp", "create game_temp.iso", "remove game_temp.iso", "key"}, {},
         {interrupted}},
        {"the program told to end during a stage: no one answers a prompt", US,
         [](FakeRunSystem& system) {
             // An Ended interruption means no one is there to answer, so the log has no "key" wait
             // after the patched image is removed.
             system.stageOutcomes = {Outcome::Interrupted};
             system.interruptAs = platform::Interruption::Ended;
         },
         {"create game_probe.tmp", "remove game_probe.tmp", "stage game_patched.iso", "remove game_patched.iso"}, {},
         {interrupted}},
        {"no decoder", European, [](FakeRunSystem& system) { system.decoder = false; }, {"key"}, {},
         {"Impossible de trouver le programme"}},
        {"a rebuilt release's second delta file missing: named before anything is written", European,
         [](FakeRunSystem& system) { system.files.erase("/jeux/TST_Fr.xdelta"); }, {"key"}, {},
         {"Impossible de trouver le fichier du patch TST_Fr.xdelta.",
          "Placez-le dans le dossier \"/jeux\", \u00e0 c\u00f4t\u00e9 du fichier ISO"}},
        {"no delta file", US, [](FakeRunSystem& system) { system.files.erase("/jeux/TST_US-FR_1.xdelta"); }, {"key"}, {},
         {"Unable to find the US->FR test patch."}},
        {"too little room", European,
         [](FakeRunSystem& system) {
             system.knowsFreeSpace = true;
             // The message names 9 096 bytes, kUsSize + kFrenchSize = 4096 + 5000, against the 9
             // 095 that are free.
             system.free = 9095;  // a byte short of the temporary image beside the pre-patched one
         },
         {"key"}, {}, {"Pas assez d'espace libre", "9 096 octets", "9 095"}},
        {"a re-run beside its old French image on a nearly full disk", US,
         [](FakeRunSystem& system) {
             // An old French image of the same 5000 bytes is room once its stage starts, so 10
             // free bytes are enough. The log shows it removed just before the new one is staged.
             system.files["/jeux/game_patched.iso"] = Bytes(TinyGame::kFrenchSize, 'o');
             system.knowsFreeSpace = true;
             system.free = 10;
         },
         {"create game_probe.tmp", "remove game_probe.tmp", "remove game_patched.iso", "stage game_patched.iso", "key"},
         {"game_patched.iso"},
         {success}},
        {"a folder that refuses new files", US, [](FakeRunSystem& system) { system.folderWritable = false; }, {"key"}, {},
         {"prot\u00e9g\u00e9 en \u00e9criture"}},
        {"a file of the player's under the probe's name", US,
         [](FakeRunSystem& system) { system.files["/jeux/game_probe.tmp"] = Bytes(3, 'p'); },
         {"stage game_patched.iso", "key"}, {"game_patched.iso", "game_probe.tmp"}, {success}},
        {"a US CHD written out as a plain image for the decoder", US, [](FakeRunSystem& system) { keepAsChd(system); },
         {"create game_probe.tmp", "remove game_probe.tmp", "create game_temp.iso", "stage game_patched.iso",
          "remove game_temp.iso", "key"},
         {"game_patched.iso"}, {"Version US d\u00e9tect\u00e9e : game.chd", success, "\"game_patched.iso\""}},
        {"a European CHD rebuilt from the CHD itself", European, [](FakeRunSystem& system) { keepAsChd(system); },
         {"create game_probe.tmp", "remove game_probe.tmp", "create game_temp.iso", "stage game_prepatched.iso",
          "remove game_temp.iso", "stage game_patched.iso", "remove game_prepatched.iso", "key"},
         {"game_patched.iso"}, {"Version europ\u00e9enne d\u00e9tect\u00e9e : game.chd", success}},
        {"a US CHD damaged past its first hunk", US, [](FakeRunSystem& system) { keepAsChd(system, 2048); },
         {"create game_probe.tmp", "remove game_probe.tmp", "create game_temp.iso", "remove game_temp.iso", "key"}, {},
         {"Le fichier CHD \"game.chd\" est endommag\u00e9 (bloc 2) : refaites le CHD", "relancez le patcheur"}},
        {"a European CHD damaged where the rebuild reads", European, [](FakeRunSystem& system) { keepAsChd(system, 1024); },
         {"create game_probe.tmp", "remove game_probe.tmp", "create game_temp.iso", "remove game_temp.iso", "key"}, {},
         {"Le fichier CHD \"game.chd\" est endommag\u00e9 (bloc 1)"}},
        {"Ctrl-C while a CHD is written out", US,
         [](FakeRunSystem& system) {
             keepAsChd(system);
             system.interruptAtAppend = 2;
         },
         {"create game_probe.tmp", "remove game_probe.tmp", "create game_temp.iso", "remove game_temp.iso", "key"}, {},
         {interrupted}},
        {"too little room for a US CHD's plain image beside the French one", US,
         [](FakeRunSystem& system) {
             keepAsChd(system);
             system.knowsFreeSpace = true;
             // The CHD's plain image of 4096 bytes beside the French image of 5000 needs 9096, one
             // byte more than is free.
             system.free = TinyGame::kUsSize + TinyGame::kFrenchSize - 1;
         },
         {"key"}, {}, {"Pas assez d'espace libre", "9 096 octets"}},
        {"a pipe named like an image is passed over", US,
         [](FakeRunSystem& system) { system.pipes.insert("/jeux/a.iso"); },
         {"create game_probe.tmp", "remove game_probe.tmp", "stage game_patched.iso", "key"}, {"game_patched.iso"},
         {success}},
    };
    for (const RunCase& c : cases) {
        TinyGame tiny;
        FakeRunSystem system;
        tiny.place(system, c.release);
        c.setUp(system);
        // The names present before the run; any name not among them after the run was made by the
        // run.
        std::set<std::string> inputs;
        for (const std::string& name : system.names()) inputs.insert(name);
        testing::internal::CaptureStdout();
        runPatcher(tiny.game, system);
        const std::string told = withoutProgress(testing::internal::GetCapturedStdout());
        EXPECT_EQ(system.log, c.log) << c.what;
        std::vector<std::string> left;
        for (const std::string& name : system.names()) {
            // game_patched.iso and game_probe.tmp are always reported when present, even when they
            // existed before the run. This lets the re-run and probe-name cases show that the file
            // is still there.
            if (!inputs.count(name) || name == "game_patched.iso" || name == "game_probe.tmp") left.push_back(name);
        }
        EXPECT_EQ(left, c.files) << c.what;
        // The player's image is closed while the prompt waits: on Windows it can then be moved.
        if (!c.log.empty() && c.log.back() == "key") {
            EXPECT_EQ(system.openImagesAtKey, 0) << c.what;
        }
        // Each expected line must be found after the end of the previous match, so the order of
        // the messages is checked as well as their presence.
        size_t at = 0;
        for (const std::string& line : c.told) {
            const size_t found = told.find(line, at);
            EXPECT_NE(found, std::string::npos) << c.what << ": not told \"" << line << "\" in order:\n" << told;
            if (found != std::string::npos) at = found + line.size();
        }
        // Every case lists at least one told line. Unless a case expects the interruption message
        // first, that message must not appear anywhere.
        if (c.told.front() != interrupted) {
            EXPECT_EQ(told.find(interrupted), std::string::npos) << c.what;
        }
    }
}

// The whole not-found message stands as it is; what players most often meet follows it: the
// program started from inside an archive, or the game kept in another form.
TEST(PatchRun, HintsFollowTheWholeNotFoundMessage) {
    TinyGame tiny;
    // The CRC lines are formatted from the signatures, as eight upper-case hex digits.
    char crcs[64];
    snprintf(crcs, sizeof crcs, "%08X pour la version US.\n%08X pour la version EU.\n", tiny.signatures[US].crc32,
             tiny.signatures[European].crc32);
    // The header, the not-found message, the sizes with spaces between thousands and the CRC lines
    // are compared exactly.
    const std::string notFound = "\n**** Test \u00e7 ****\nImpossible de trouver le fichier ISO de Test.\n\n"
                                 "La taille du fichier doit \u00eatre la suivante :\n4 096 octets pour la version US.\n"
                                 "6 144 octets pour la version EU.\n\nLe CRC32 doit \u00eatre le suivant :\n" +
                                 std::string(crcs);
    const std::string closing = "\nAppuyez sur n'importe quelle touche pour quitter le programme.";
    const std::string zipView =
        "\nLe programme a \u00e9t\u00e9 lanc\u00e9 depuis l'int\u00e9rieur d'une archive (\"Temp1_frpatch-1.0.0-windows-x64.zip\").\n"
        "Extrayez d'abord toute l'archive (clic droit sur le fichier, \u00ab Extraire tout \u00bb), puis lancez le programme "
        "depuis le dossier extrait.\n";
    const std::string otherFormats =
        "\nAucune image .iso n'a \u00e9t\u00e9 trouv\u00e9e, mais ces fichiers peuvent contenir votre jeu :\n"
        "- \"Elvane (USA).7z\" est une archive : extrayez-en l'image .iso dans ce dossier.\n"
        "- \"Elvane.cso\" est une image compress\u00e9e : reconvertissez-la en .iso avec l'outil qui l'a faite.\n"
        "- \"sub/disc.bin\" est une image d'un autre format, qui n'est pas accept\u00e9e : refaites une copie .iso de "
        "votre disque.\nVoyez la partie 3 de LISEZMOI.txt.\n";
    struct Case {
        const char* what;
        std::string start;
        std::vector<std::string> files;
        std::string hints;
    };
    // Each case adds its own hints after the same not-found message. A folder of plain notes adds
    // none, and at most three files are named in a list, so zz.img and d.chd go unmentioned.
    const Case cases[] = {
        {"nothing but notes", "/jeux", {"notes.txt", "readme"}, ""},
        {"Windows' zip view", "/tmp/Temp1_frpatch-1.0.0-windows-x64.zip/frpatch-1.0.0-windows-x64", {}, zipView},
        {"the game kept in other forms, the first three named", "/jeux",
         {"Elvane (USA).7z", "Elvane.cso", "notes.txt", "sub/disc.bin", "zz.img"}, otherFormats},
        {"CHDs tried and not taken, with why, before the other forms", "/jeux",
         {"a.chd", "b.CHD", "c.chd", "d.chd", "e.bin"},
         "\nCes fichiers CHD ont \u00e9t\u00e9 essay\u00e9s :\n"
         "- \"a.chd\" n'est pas un fichier CHD.\n"
         "- \"b.CHD\" a besoin d'un autre CHD (son parent) : refaites le CHD \u00e0 partir de votre disque ou de votre "
         "fichier ISO.\n"
         "- \"c.chd\" n'est pas une image d'une version accept\u00e9e du jeu.\n"
         "\nAucune image .iso n'a \u00e9t\u00e9 trouv\u00e9e, mais ces fichiers peuvent contenir votre jeu :\n"
         "- \"e.bin\" est une image d'un autre format, qui n'est pas accept\u00e9e : refaites une copie .iso de votre "
         "disque.\nVoyez la partie 3 de LISEZMOI.txt.\n"},
    };
    for (const Case& c : cases) {
        FakeRunSystem system;
        system.start = c.start;
        for (const std::string& name : c.files) system.files[c.start + "/" + name] = Bytes(16, 'x');
        // These entries are set in every case but only matter where a file of that name is listed.
        // a.chd has no entry and is reported as no CHD at all.
        system.chds[c.start + "/b.CHD"].refusal = {chd::Refusal::NeedsParent, -1, "parent"};
        system.chds[c.start + "/c.chd"].disc = Bytes(4096, 'o');
        testing::internal::CaptureStdout();
        runPatcher(tiny.game, system);
        // The whole output must match exactly, the closing prompt included.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), notFound + c.hints + closing) << c.what;
    }
}

// A CHD of the US release: the decoder reads the plain image written from it, in the second half of
// the progress line.
TEST(PatchRun, AUsChdsDecoderReadsItsDiscWrittenOutInTheSecondHalfOfTheLine) {
    TinyGame tiny;
    FakeRunSystem system;
    tiny.place(system, US);
    keepAsChd(system);
    testing::internal::CaptureStdout();
    runPatcher(tiny.game, system);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(system.stages.size(), 1u);
    // The decoder is given the temporary image written out from the CHD, and its bytes must equal
    // the US disc.
    EXPECT_EQ(system.stageSourceNames[0], "game_temp.iso");
    EXPECT_TRUE(system.stageSources[0] == tiny.us) << "the decoder's source is not the CHD's disc";
    const DeltaStage& stage = system.stages[0];  // its numbers only: its paths were the run's
    // Maps a stage's own percent onto the line: 0 must show as 50 and 100 as 100, leaving the
    // first half to the writing out.
    const auto shown = [&](double percent) { return percent / stage.shownDivisor + stage.shownOffset; };
    EXPECT_EQ(shown(0), 50.0);
    EXPECT_EQ(shown(100), 100.0);
    // The writing's readings come first, up to its half of the line.
    const auto writing = std::find_if(system.progress.begin(), system.progress.end(), [](double p) { return p >= 50; });
    ASSERT_NE(writing, system.progress.end());
    EXPECT_EQ(*writing, 50.0) << "the writing went past its half";
}

// What the player sees of the line (whole percentages) climbs to 100 % and never goes back,
// in a run of each release of each game: the rebuild's share first, then each stage's, as the
// game's own plan places them (played on the tiny images, with the plan's shares and delta files).
TEST(PatchRun, EachReleasesProgressLineClimbsToAHundredPercentWithoutGoingBack) {
    // Rounds to a whole percent as the player sees it: "%0.f" has precision zero, then stoi reads
    // the number back.
    const auto shown = [](double percent) {
        char text[32];
        snprintf(text, sizeof text, "%0.f", percent);
        return std::stoi(text);
    };
    for (const Game* game : {&kElvane, &kVelmora}) {
        for (const Release release : {US, European}) {
            const ReleasePlan& plan = game->releases[release];
            const std::string what = std::string(game == &kElvane ? "Elvane" : "Velmora") + (release == US ? " US" : " EU");
            ASSERT_LE(plan.stageCount, kMostStages) << what;
            TinyGame tiny;
            // Copies of the real plan's stages, with tiny expected sizes: the last stage gives the
            // French size, every earlier one the US size.
            StagePlan stages[kMostStages];
            FakeRunSystem system;
            system.files["/jeux/game.iso"] = release == US ? tiny.us : tiny.european;
            if (plan.deltaPrefix) system.files["/jeux/" + std::string(plan.deltaPrefix) + "1.xdelta"] = Bytes(10, 'd');
            for (int stage = 0; stage < plan.stageCount; ++stage) {
                stages[stage] = plan.stages[stage];
                stages[stage].expectedSize = stage + 1 == plan.stageCount ? TinyGame::kFrenchSize : TinyGame::kUsSize;
                // operator[] leaves an empty file under each fixed delta name, enough for the run
                // to find it.
                if (plan.stages[stage].deltaName) system.files["/jeux/" + std::string(plan.stages[stage].deltaName)];
            }
            ReleasePlan& played = tiny.releases[release];
            played = plan;
            played.stages = stages;
            // The real rebuild plan would read far past the tiny image, so the tiny plan takes its
            // place, with a progress total equal to its rebuilt size.
            if (plan.rebuild) {
                played.rebuild = &tiny.plan;
                played.rebuildProgressTotal = static_cast<uint32_t>(rebuiltSize(tiny.plan));
            }
            testing::internal::CaptureStdout();
            runPatcher(tiny.game, system);
            const std::string printed = testing::internal::GetCapturedStdout();
            // One stage per planned stage shows that the run went to its end; the last reading
            // must show 100 and no reading may show less than the one before.
            ASSERT_EQ(system.stages.size(), static_cast<size_t>(plan.stageCount)) << what << printed;
            ASSERT_FALSE(system.progress.empty()) << what;
            EXPECT_EQ(shown(system.progress.back()), 100) << what;
            for (size_t at = 1; at < system.progress.size(); ++at) {
                EXPECT_GE(shown(system.progress[at]), shown(system.progress[at - 1])) << what << " at reading " << at;
            }
        }
    }
}

}  // namespace
