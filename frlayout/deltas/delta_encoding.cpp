// Making each delta with the delta tool, and decoding it back to its target before it is believed.
#include "frlayout/deltas/delta_encoding.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "frlayout/support/child_process.h"
#include "frlayout/deltas/delta_header.h"
#include "frlayout/support/image_compare.h"
#include "platform/processes.h"

namespace {

// Enough bytes for the VCDIFF file header and the first window indicator; a shorter delta is read
// only as far as it goes, and the parser is told how many bytes it got.
constexpr size_t kHeaderBytes = 512;

// How a run of the tool ended, for a message that goes on "the delta tool could not ...: ".
Outcome toolEnd(const ChildEnd& end) {
    // The interrupted case is tested before the generic failure, so a run stopped by the user is
    // reported as an interruption and never as a tool failure.
    if (end.succeeded()) return Outcome::done();
    if (end.interrupted) return Outcome::interrupted();
    return Outcome::failed("it " + end.describe() + (end.errors.empty() ? "" : "; it said: " + end.errors));
}

}  // namespace

// The tool reads the target on its standard input, a file it shares with us, so that how far it has
// come is that file's position; it writes the delta on its standard output, into the new file.
Outcome DeltaToolProgram::encode(const std::string& source, const std::string& target, const std::string& deltaPath,
                                 const std::function<void(double share)>& share) {
    platform::FileHandle input = platform::kNoFile, output = platform::kNoFile;
    using platform::FileAccess, platform::FileCreation, platform::FileSharing;
    // The target is opened shared so that sharedFilePosition can read how far the child has read
    // it while the child owns it as standard input.
    if (platform::openFile(target.c_str(), FileAccess::Read, FileCreation::OpenExisting, FileSharing::Shared, true, input) !=
        platform::FileError::None) {
        return Outcome::failed("cannot open " + target);
    }
    // The delta is opened as a new, exclusive file before the tool starts, so a path that cannot
    // be created fails early; the target handle, already open, is closed on that path.
    if (platform::openFile(deltaPath.c_str(), FileAccess::Write, FileCreation::New, FileSharing::Exclusive, false, output) !=
        platform::FileError::None) {
        platform::closeFile(input);
        return Outcome::failed("cannot create " + deltaPath);
    }
    uint64_t size = 0;
    // An unknown or empty size becomes 1 so the tick never divides by zero; an empty target then
    // reports its position over 1.
    if (!platform::fileSize(input, size) || size == 0) size = 1;
    ChildRun run;
    run.argv = {path_};
    // The order is the program, the fixed encoder options, then -s with the source; no file names
    // follow, because target and delta pass through the redirected input and output.
    run.argv.insert(run.argv.end(), kEncoderOptions, kEncoderOptions + kEncoderOptionCount);
    run.argv.insert(run.argv.end(), {"-s", source});
    run.input = input;
    run.output = output;
    // Progress is the shared read position over the target size: 300 MB read of a 600 MB target
    // gives 0.5. The lambda captures the locals by reference, which holds because runChild returns
    // before they go out of scope.
    run.onTick = [&] {
        uint64_t position = 0;
        if (platform::sharedFilePosition(input, position)) share(static_cast<double>(position) / static_cast<double>(size));
    };
    const ChildEnd end = runChild(run);
    // Both handles are closed after the child has ended, whatever its outcome, and before the
    // outcome is turned into a message.
    platform::closeFile(input);
    platform::closeFile(output);
    return toolEnd(end);
}

Outcome DeltaToolProgram::decode(const std::string& source, const std::string& deltaPath,
                                 const std::function<void(const char* bytes, size_t count)>& take, const std::function<void()>& tick) {
    ChildRun run;
    // The decoded bytes go to the child's standard output and are handed to `take` as they arrive,
    // so no decoded file is written.
    run.argv = {path_, "-d", "-c", "-s", source, deltaPath};
    run.onOutput = take;
    run.onTick = tick;
    return toolEnd(runChild(run));
}

Outcome DeltaEncoder::make(const DeltaJob& job, MadeDelta& made) {
    const Outcome encoded = encode(job, made);
    // The decode-back runs only when encoding succeeded; a failed, refused or interrupted encode
    // is returned unchanged.
    return encoded.ok() ? decodeBack(job) : encoded;
}

Outcome DeltaEncoder::encode(const DeltaJob& job, MadeDelta& made) {
    clock_.begin("making " + job.name + " from " + deltaImageName(job.from) + " to " + deltaImageName(job.to));
    const std::string deltaPath = folder_ + "/" + job.name;
    Outcome end = tool_.encode(images_.pathOf(job.from), images_.pathOf(job.to), deltaPath, [&](double share) { clock_.share(share); });
    // Only failures gain the job's prefix; an interruption passes through with its own message.
    if (end.kind == OutcomeKind::Failed) end.message = "the delta tool could not make " + job.name + ": " + end.message;
    if (!end.ok()) return end;
    unsigned char header[kHeaderBytes];
    std::ifstream delta(deltaPath, std::ios::binary);
    delta.read(reinterpret_cast<char*>(header), sizeof header);
    const std::string problem = deltaHeaderProblem(readDeltaHeader(header, static_cast<size_t>(delta.gcount())));
    // A delta the tool made but whose header is unfit is refused rather than failed: the tool
    // worked, the delta must not ship.
    if (!problem.empty()) return Outcome::refused(job.name + " cannot be shipped: " + problem);
    std::error_code failure;
    // The size is recorded only after the header has been accepted, so `made` is filled only for
    // deltas that pass that check.
    made = {job, static_cast<uint64_t>(std::filesystem::file_size(deltaPath, failure))};
    return Outcome::done();
}

Outcome DeltaEncoder::decodeBack(const DeltaJob& job) {
    clock_.begin("decoding " + job.name + " back to " + deltaImageName(job.to));
    StreamComparison comparison;
    std::string error;
    // The target is opened for comparison before the tool runs, so an unreadable target fails
    // without any decoding.
    if (!comparison.open(images_.pathOf(job.to), error)) return Outcome::failed(error);
    Outcome end = tool_.decode(
        images_.pathOf(job.from), folder_ + "/" + job.name, [&](const char* bytes, size_t count) { comparison.take(bytes, count); },
        [&] { clock_.share(static_cast<double>(comparison.compared()) / static_cast<double>(std::max<uint64_t>(comparison.fileSize(), 1))); });
    if (end.kind == OutcomeKind::Failed) {
        end.message = "the delta tool cannot decode " + job.name + " against " + deltaImageName(job.from) + ": " + end.message;
    }
    if (!end.ok()) return end;
    // A clean exit of the tool is not enough: the decoded stream must match the target byte for
    // byte.
    if (!comparison.equal()) {
        return Outcome::failed(job.name + " does not turn " + deltaImageName(job.from) + " into " + deltaImageName(job.to) +
                               ": what it decodes to " + comparison.difference());
    }
    return Outcome::done();
}
