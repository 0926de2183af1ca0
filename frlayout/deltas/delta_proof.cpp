// The proof of new deltas: the built patcher, run on a release's image, must give the French image.
#include "frlayout/deltas/delta_proof.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>

#include "frlayout/support/child_process.h"
#include "frlayout/tables/disc_identity.h"
#include "frlayout/support/image_compare.h"
#include "frlayout/deltas/image_rebuild.h"
#include "patchers/common/format_text.h"
#include "patchers/common/paths.h"
#include "platform/processes.h"

namespace fs = std::filesystem;

namespace {

// A symbolic link of this name beside the image points at Debian's decoder.
constexpr const char* kDecoderLink = "xdelta3";  // where the POSIX patcher looks first

// The bytes a release's run writes, all told: its rebuilt image, then each stage's output.
uint64_t bytesWritten(const Title& title, Release release) {
    // A rebuilt release counts its rebuilt image and every stage's output: a rebuild of R bytes
    // with stages of A and B bytes gives R + A + B. At least 1 is returned, so the share computed
    // from it never divides by zero.
    const ReleasePlan& plan = title.game->releases[release];
    uint64_t total = plan.rebuild ? rebuiltSize(*plan.rebuild) : 0;
    for (int stage = 0; stage < plan.stageCount; ++stage) total += plan.stages[stage].expectedSize;
    return std::max<uint64_t>(total, 1);
}

// The size of the files in `folder` that are not among `inputs`: what the run has written so far.
uint64_t sizeOfNewFiles(const std::string& folder, const std::set<std::string>& inputs) {
    // If the folder cannot be listed, nothing is counted and 0 is returned. A file whose size
    // cannot be read, for example one removed mid-listing, is skipped.
    uint64_t size = 0;
    std::error_code failure;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, failure)) {
        if (inputs.count(entry.path().filename().string())) continue;
        const uintmax_t bytes = entry.file_size(failure);
        if (!failure) size += bytes;
    }
    return size;
}

// Puts the deltas and the decoder beside the image; the names of everything that was there.
Outcome setUpFolder(const ProofSetting& setting, const std::string& folder, const std::string& image, std::set<std::string>& inputs) {
    // Only bare names are stored, because sizeOfNewFiles and the leftover check compare them with
    // the entries' file names.
    inputs = {image, kDecoderLink};
    std::error_code failure;
    for (const std::string& delta : setting.deltas) {
        const std::string name = baseName(delta), to = folder + "/" + name;
        // A hard link costs no room. When it fails, for example across file systems, the delta is
        // copied instead.
        fs::create_hard_link(delta, to, failure);
        if (failure && !fs::copy_file(delta, to, failure)) {
            return Outcome::failed("cannot put " + name + " into " + folder + ": " + failure.message());
        }
        inputs.insert(name);
    }
    fs::create_symlink(setting.decoder, folder + "/" + kDecoderLink, failure);
    if (failure) return Outcome::failed("cannot link the decoder into " + folder + ": " + failure.message());
    return Outcome::done();
}

}  // namespace

// Progress lines are redrawn with carriage returns, so only the text after a line's last '\r' is
// kept, and lines left blank are dropped. For example, "10%\r20%\rDone" becomes "\n    Done".
std::string patcherWords(const std::string& output) {
    std::string words;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t cut = line.rfind('\r');
        if (cut != std::string::npos) line = line.substr(cut + 1);
        if (line.find_first_not_of(' ') == std::string::npos) continue;
        words += "\n    " + line;
    }
    return words;
}

Outcome proveRelease(const ProofSetting& setting, Release release, const std::string& folder, const std::string& image, StepClock& clock,
                     std::string& proof) {
    const Title& title = *setting.title;
    const std::string runName = std::string("the ") + releaseName(release) + " run of frpatch_" + title.name;
    clock.begin("proving the deltas: frpatch_" + std::string(title.name) + " on the " + releaseName(release) + " image");
    std::set<std::string> inputs;
    const Outcome ready = setUpFolder(setting, folder, image, inputs);
    if (!ready.ok()) return ready;
    const ReleasePlan& plan = title.game->releases[release];
    // The last four characters of the image name are cut, taken to be ".iso", and the last stage's
    // suffix is added: "eu.iso" becomes "eu" plus that suffix.
    const std::string output = image.substr(0, image.size() - 4) + plan.stages[plan.stageCount - 1].outputSuffix;

    std::string said;
    double shown = 0;
    const double toWrite = static_cast<double>(bytesWritten(title, release));
    ChildRun run;
    run.argv = {setting.patcher};
    run.folder = folder;
    run.onOutput = [&](const char* bytes, size_t count) { said.append(bytes, count); };
    // The progress is read from the file sizes, not from the patcher's own output. It is capped at
    // 1 because the outputs can outgrow the estimate.
    run.onTick = [&] {
        // Files come and go as the run moves from stage to stage: the share never goes back.
        shown = std::max(shown, static_cast<double>(sizeOfNewFiles(folder, inputs)) / toWrite);
        clock.share(std::min(shown, 1.0));
    };
    const double started = platform::monotonicSeconds();
    const ChildEnd end = runChild(run);
    if (end.interrupted) return Outcome::interrupted();
    // A run that never started, or that did not end by exiting, fails with the child's own
    // account. The output is checked below even when the exit was not a success.
    if (!end.started || !end.exited) return Outcome::failed(runName + " " + end.describe());
    const double seconds = platform::monotonicSeconds() - started;
    const std::string written = folder + "/" + output;
    std::error_code failure;
    if (!fs::exists(written, failure)) return Outcome::failed(runName + " wrote no French image; it said:" + patcherWords(said));

    clock.begin("comparing the French image of the " + std::string(releaseName(release)) + " run with " + baseName(setting.frenchImage));
    bool stopped = false;
    // The comparison's callback returns false to stop it once an interruption is pending.
    // `stopped` then tells that case apart from a difference.
    const std::string difference = compareFiles(written, setting.frenchImage, [&](double share) {
        clock.share(share);
        return !platform::interrupted();
    }, stopped);
    if (stopped) return Outcome::interrupted();
    if (!difference.empty()) return Outcome::failed(runName + " gave a French image that " + difference + "; it said:" + patcherWords(said));
    // The French image is the only new name allowed. Any intermediate stage output still present
    // makes the run fail on the next lines.
    inputs.insert(output);
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, failure)) {
        const std::string name = entry.path().filename().string();
        if (!inputs.count(name)) return Outcome::failed(runName + " left " + name + " behind beside the image");
    }
    fs::remove(written, failure);  // room for the next run
    // The time given covers the patcher's run alone, not the comparison.
    proof = formatText("frpatch_%s on the %s image gave %s byte for byte (%.0f s)", title.name, releaseName(release),
                       baseName(setting.frenchImage).c_str(), seconds);
    return Outcome::done();
}
