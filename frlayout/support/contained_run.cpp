// Work that may crash or hang on damaged input, run in a child process whose end, however it comes,
// is told to the caller: a crash or a hang there never reaches the maintainer's shell.
#include "frlayout/support/contained_run.h"

#include <cstdint>
#include <cstring>

#include "platform/processes.h"

namespace {

// The child's messages: a kind ('S' a stage, 'R' the result), a length of 8 bytes, the bytes.
void sendFrame(platform::FileHandle toParent, char kind, const std::string& bytes) {
    std::string frame(1, kind);
    const uint64_t length = bytes.size();
    frame.append(reinterpret_cast<const char*>(&length), sizeof length);
    frame += bytes;
    platform::writeToParent(toParent, frame);
}

// Takes the whole frames off the front of `received`, keeping the last stage and the result.
void takeFrames(std::string& received, ContainedEnd& end) {
    constexpr size_t kHeader = 1 + sizeof(uint64_t);
    while (received.size() >= kHeader) {
        uint64_t length = 0;
        memcpy(&length, received.data() + 1, sizeof length);
        if (received.size() - kHeader < length) return;
        std::string bytes = received.substr(kHeader, length);
        if (received[0] == 'S') end.stage = std::move(bytes);
        if (received[0] == 'R') {
            end.result = std::move(bytes);
            end.finished = true;
        }
        received.erase(0, kHeader + length);
    }
}

}  // namespace

ContainedEnd runContained(const std::function<std::string(const StageTeller&)>& work, unsigned seconds) {
    ContainedEnd end;
    std::string received;
    const bool returned = platform::runForked(
        [&](platform::FileHandle toParent) {
            const std::string result = work([toParent](const std::string& stage) { sendFrame(toParent, 'S', stage); });
            sendFrame(toParent, 'R', result);
            return 0;
        },
        seconds,
        [&](const char* bytes, size_t count) {
            received.append(bytes, count);
            takeFrames(received, end);
        },
        end.how);
    if (returned && !end.finished) end.how = "it stopped without a result";
    if (!returned || !end.finished) end.finished = false;
    return end;
}
