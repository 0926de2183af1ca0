// Making a game's delta files from the team's US, European and French images, and proving them
// with the game's own patcher before they are written.
#include "frlayout/deltas/delta_making.h"

#include <algorithm>
#include <filesystem>

#include "frlayout/support/data_folder.h"
#include "frlayout/deltas/delta_proof.h"
#include "frlayout/deltas/image_rebuild.h"
#include "frlayout/support/scratch_area.h"
#include "platform/platform.h"

namespace {

// The scratch names of the proof: the US release gets "us", and every other release gets "eu".
const char* proofImage(Release release) {
    return release == US ? "us.iso" : "eu.iso";
}
const char* proofFolder(Release release) {
    return release == US ? "us" : "eu";
}

// The room the scratch folder needs: the largest of the releases' runs.
uint64_t scratchNeeded(const Game& game) {
    // The maximum, not the sum: the runs take turns in one scratch folder, and the rebuilt image
    // and each proof's French image are removed before the next step needs room.
    uint64_t needed = 0;
    for (int release = 0; release < game.releaseCount; ++release) needed = std::max(needed, bytesNeeded(game.releases[release]));
    return needed;
}

// The one run of the making: each part in turn, the first that does not end Done ends it.
class DeltaMaking {
public:
    DeltaMaking(const DeltaRequest& request, DeltaProgress& progress, DeltaReport& report)
        : request_(request), title_(*request.title), report_(report), clock_(progress, report.steps), images_(request),
          tool_(request.decoder) {}

    // Each step runs only while every step before it has ended Done, so the first failure skips
    // the rest. The clock is still finished, and the scratch folder is still released when the
    // object ends. The jobs are worked out even when the check failed; they are used only if it
    // passed.
    Outcome run() {
        clock_.begin("checking the three images");
        Outcome outcome = images_.check();
        const std::vector<DeltaJob> jobs = deltaJobs(*title_.game, request_.version);
        if (outcome.ok() && jobs.empty()) {
            outcome = Outcome::failed(std::string("the game data of ") + title_.displayName + " names one delta file for two pairs of images");
        }
        std::string error;
        if (outcome.ok() && !staged_.open(request_.outFolder, error)) outcome = Outcome::failed(error);
        if (outcome.ok()) outcome = scratch_.make(request_.scratchParent, scratchNeeded(*title_.game));
        // The player's images go into the scratch folder under fixed names, one subfolder per
        // release, before any time is spent on rebuilding or encoding.
        for (Release release : {US, European}) {
            const std::string& image = release == US ? request_.usImage : request_.europeanImage;
            if (outcome.ok()) outcome = scratch_.linkInto(proofFolder(release), image, proofImage(release));
        }
        if (outcome.ok()) outcome = images_.readCrc32s(clock_, report_.notes, report_.warnings);
        // The European entry is the player's file. Only `rebuiltEuropean`, inside the scratch
        // folder, can be a delta's source.
        const DeltaImages paths{request_.usImage, request_.europeanImage, scratch_.path() + "/rebuilt.iso", request_.frenchImage};
        // The rebuild must come before the encoding, because a rebuilt release's first delta
        // decodes from this file.
        if (outcome.ok()) outcome = rebuild(paths.rebuiltEuropean);
        if (outcome.ok()) outcome = makeAll(jobs, paths);
        // The proofs run only once every delta has been staged, because each run is given all the
        // deltas.
        for (Release release : {US, European}) {
            if (outcome.ok()) outcome = prove(release);
        }
        // This check comes after the proofs and before the commit, so an image that changed during
        // the long run writes nothing.
        if (outcome.ok()) outcome = images_.unchanged();
        if (outcome.ok()) outcome = commit();
        clock_.finish();
        // While an interruption is pending, any failure is reported as the interruption, since the
        // steps cut short by it fail in their own words.
        if (!outcome.ok() && platform::interrupted()) return Outcome::interrupted();
        return outcome;
    }

private:
    // The encoder writes into the staged folder. The first failure stops the loop, and only deltas
    // that were fully made are in the report.
    Outcome makeAll(const std::vector<DeltaJob>& jobs, const DeltaImages& paths) {
        DeltaEncoder encoder(tool_, paths, staged_.path(), clock_);
        for (const DeltaJob& job : jobs) {
            MadeDelta made{job, 0};
            const Outcome outcome = encoder.make(job, made);
            if (!outcome.ok()) return outcome;
            report_.deltas.push_back(made);
        }
        // The proof's runs rebuild the European image themselves, from the player's image: room for them.
        std::error_code ignored;
        // Failure to remove the file is ignored: it lies in the scratch folder, which goes anyway.
        std::filesystem::remove(paths.rebuiltEuropean, ignored);
        return Outcome::done();
    }

    Outcome rebuild(const std::string& rebuilt) {
        clock_.begin("rebuilding the European image into the US layout");
        // The rebuild reports percent, and the clock takes a share from 0 to 1: 50 becomes 0.5.
        return rebuildEuropeanImage(title_, request_.europeanImage, rebuilt, [&](double percent) { clock_.share(percent / 100); });
    }

    Outcome prove(Release release) {
        // Every staged delta is handed to both releases. The proof's check for leftover files
        // relies on the patcher removing whatever it decodes in between.
        ProofSetting setting{&title_, images_.patcher(), request_.decoder, request_.frenchImage, {}};
        for (const MadeDelta& made : report_.deltas) setting.deltas.push_back(staged_.path() + "/" + made.job.name);
        std::string line;
        const Outcome proved = proveRelease(setting, release, scratch_.path() + "/" + proofFolder(release), proofImage(release), clock_, line);
        if (proved.ok()) report_.proof.push_back(line);
        return proved;
    }

    Outcome commit() {
        clock_.begin("writing " + request_.outFolder);
        std::string error;
        std::vector<std::string> replaced;
        // The callback returns true to keep an existing file of the old folder. Older deltas of
        // this game return false, so they are left out and reported in notes once the commit
        // succeeds.
        const bool committed = staged_.commit(error, [&](const std::string& name) {
            if (!isDeltaOfGame(*title_.game, name)) return true;
            replaced.push_back(name);
            return false;
        });
        if (!committed) return Outcome::failed(error);
        for (const std::string& name : replaced) report_.notes.push_back(name + ", an older delta of " + title_.displayName + ", was replaced");
        return Outcome::done();
    }

    const DeltaRequest& request_;
    const Title& title_;
    DeltaReport& report_;
    StepClock clock_;
    CheckedImages images_;
    DeltaToolProgram tool_;
    StagedFolder staged_;
    ScratchArea scratch_;
};

}  // namespace

// The inner block ends the making, and the lives of its scratch and staged folders, while
// interruptions are still caught, before they are released.
void makeDeltas(const DeltaRequest& request, DeltaProgress& progress, DeltaReport& report) {
    platform::catchInterruptions();
    {
        DeltaMaking making(request, progress, report);
        report.outcome = making.run();
    }
    platform::releaseInterruptions();
}
