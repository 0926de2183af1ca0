// The patcher run's system: the platform layer, the suspended search and the delta stage.
#include <memory>

#include "patchers/common/console_conventions.h"
#include "patchers/common/decoder.h"
#include "patchers/common/run_system.h"
#include "patchers/common/suspended_search.h"

namespace {

class PlatformRunSystem final : public RunSystem {
public:
    PlatformRunSystem() = default;
    PlatformRunSystem(const PlatformRunSystem&) = delete;
    PlatformRunSystem& operator=(const PlatformRunSystem&) = delete;
    ~PlatformRunSystem() override {
        closeOutput();
        stopDecoder();
    }

    bool currentDirectory(char* folder, size_t size) override { return platform::getCurrentDirectory(folder, size); }
    bool nextFile(char* path, const char* extension) override { return findNextFile(path, extension) == 1; }
    // Run to its end, the walk leaves the start directory current and starts anew at the next call.
    void endSearch() override {
        char rest[kSearchDirectorySize];
        while (findNextFile(rest, "*") == 1) {
        }
    }

    std::unique_ptr<ImageSource> openImage(const char* path, platform::FileError& error) override {
        auto image = std::make_unique<FileImageSource>();
        error = image->open(path);
        if (error != platform::FileError::None) return nullptr;
        return image;
    }
    std::unique_ptr<CompressedImage> openCompressedImage(const char* path, platform::FileError& error,
                                                         chd::Problem& problem) override {
        return openChdImage(path, error, problem);
    }
    std::unique_ptr<ImageSink> createImage(const char* path) override {
        auto image = std::make_unique<FileImageSink>(path);
        if (!image->isOpen()) return nullptr;
        return image;
    }
    platform::FileError createNewFile(const char* path) override {
        platform::FileHandle file = platform::kNoFile;
        const platform::FileError error = platform::openFile(path, platform::FileAccess::Write, platform::FileCreation::New,
                                                             platform::FileSharing::Exclusive, false, file);
        platform::closeFile(file);
        return error;
    }
    bool removeFile(const char* path) override { return removeWhenReleased(path); }
    bool fileSize(const char* path, uint64_t& size) override {
        platform::FileHandle file = platform::kNoFile;
        if (!openForMeasure(path, file)) return false;
        const bool measured = platform::fileSize(file, size);
        platform::closeFile(file);
        return measured;
    }
    bool freeSpace(const char* folder, uint64_t& bytes) override { return platform::freeSpace(folder, bytes); }

    bool decoderPresent(const char* folder) override { return !platform::findProgram(kDecoderName, folder).empty(); }
    void startDecoder(const DeltaStage& stage) override {
        const platform::ProgramArgument arguments[] = {
            {"-d", false}, {"-fs", false}, {stage.source, true}, stage.delta, {stage.output, true}};
        decoder_ = platform::startInBackground(kDecoderName, arguments, 5, stage.folder);
        // Each stage's line starts afresh: its first reading is shown even when it repeats the last.
        progress_ = ProgressLine();
    }
    bool decoderEnded() override { return platform::processEnded(decoder_); }
    void stopDecoder() override { platform::stopProcess(decoder_, kDecoderStopGraceMilliseconds); }
    bool openOutput(const char* path) override {
        closeOutput();
        return openForMeasure(path, output_);
    }
    bool outputSize(uint64_t& size) override { return platform::fileSize(output_, size); }
    void closeOutput() override { platform::closeFile(output_); }
    void pause(unsigned milliseconds) override { platform::sleepMilliseconds(milliseconds); }
    void showProgress(double percent) override { progress_.show(percent); }

    void catchInterruptions() override { platform::catchInterruptions(); }
    platform::Interruption interruption() override { return platform::interruption(); }
    void releaseInterruptions() override { platform::releaseInterruptions(); }
    void waitForKey() override { ::waitForKey(); }

private:
    // Opened shared, as a decoder still writes it.
    static bool openForMeasure(const char* path, platform::FileHandle& file) {
        return platform::openFile(path, platform::FileAccess::Read, platform::FileCreation::OpenExisting,
                                  platform::FileSharing::Shared, false, file) == platform::FileError::None;
    }

    platform::Process decoder_ = platform::kNoProcess;
    platform::FileHandle output_ = platform::kNoFile;
    ProgressLine progress_;
};

}  // namespace

std::unique_ptr<RunSystem> makePlatformRunSystem() {
    return std::make_unique<PlatformRunSystem>();
}
