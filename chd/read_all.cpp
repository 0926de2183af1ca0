// The whole disc in order: this thread reads the stored bytes of batches of hunks, worker threads
// decode them (each with its own codecs; this thread too when a batch it waits for is not taken
// yet), and the batches are handed on in order and hashed.
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "chd/chd_disc.h"
#include "chd/hunk_decoding.h"
#include "chd/sha1.h"

namespace chd {

namespace {

// Decoded bytes per batch: enough to keep workers busy on small hunks, few enough to bound memory.
constexpr size_t kBatchBytes = 256u << 10;
constexpr unsigned kMaxWorkers = 8;

struct Batch {
    uint32_t firstHunk = 0;
    std::vector<std::vector<unsigned char>> stored;  // per hunk
    std::vector<unsigned char> decoded;              // hunk after hunk
    bool done = false;
    int64_t failedHunk = -1;
    std::string why;
};

// Threads decoding the batches they are given; stops and joins them when destroyed.
class DecodePool {
public:
    DecodePool(const Header& header, const std::vector<HunkEntry>& map, unsigned workers) : header_(header), map_(map) {
        for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
    }
    ~DecodePool() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& thread : threads_) thread.join();
    }
    void submit(const std::shared_ptr<Batch>& batch) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queue_.push_back(batch);
        }
        wake_.notify_one();
    }
    // Waits until `batch` is decoded; decodes it on this thread with `codecs` when no worker has
    // taken it yet, rather than sit idle.
    void finish(const std::shared_ptr<Batch>& batch, HunkCodecs& codecs) {
        std::unique_lock<std::mutex> lock(mutex_);
        auto queued = std::find(queue_.begin(), queue_.end(), batch);
        if (queued == queue_.end()) {
            finished_.wait(lock, [&] { return batch->done; });
            return;
        }
        queue_.erase(queued);
        lock.unlock();
        decode(*batch, codecs);
        batch->done = true;
    }

private:
    void work() {
        HunkCodecs codecs(header_.hunkBytes);
        for (;;) {
            std::shared_ptr<Batch> batch;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
                if (stopping_) return;
                batch = queue_.front();
                queue_.pop_front();
            }
            decode(*batch, codecs);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                batch->done = true;
            }
            finished_.notify_all();
        }
    }
    void decode(Batch& batch, HunkCodecs& codecs) const {
        for (size_t i = 0; i < batch.stored.size(); ++i) {
            const HunkEntry& entry = map_[batch.firstHunk + i];
            unsigned char* out = batch.decoded.data() + i * header_.hunkBytes;
            if (!decodeHunk(header_, entry, batch.stored[i], codecs, out, batch.why)) {
                batch.failedHunk = entry.source;
                return;
            }
        }
    }

    const Header& header_;
    const std::vector<HunkEntry>& map_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    std::deque<std::shared_ptr<Batch>> queue_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

bool fail(Problem& problem, Refusal refusal, int64_t hunk, const std::string& detail) {
    problem.refusal = refusal;
    problem.hunk = hunk;
    problem.detail = detail;
    return false;
}

// Gets `batch` ready for the hunks from `firstHunk` on: their stored bytes read from the file, room
// for their decoded bytes. False, with `problem`, when a hunk's bytes cannot be read.
bool loadBatch(ByteSource& file, const std::vector<HunkEntry>& map, uint32_t hunkBytes, uint32_t firstHunk,
               uint32_t count, Batch& batch, Problem& problem) {
    batch.done = false;
    batch.failedHunk = -1;
    batch.firstHunk = firstHunk;
    batch.stored.resize(count);
    batch.decoded.resize(size_t(count) * hunkBytes);
    for (uint32_t i = 0; i < count; ++i) {
        const HunkEntry& entry = map[firstHunk + i];
        if (!readStoredBytes(file, entry, batch.stored[i]))
            return fail(problem, Refusal::ReadFailed, entry.source, "cannot read the hunk's bytes");
    }
    return true;
}

// The disc's bytes in a decoded batch, `count` of them at `bytes`: for a CD the user bytes of each
// frame of the track, gathered in `sectors` (the padding frames after it are not the disc's); else
// the batch's bytes up to the disc's end, `discLeft` bytes away.
void discBytesOf(const Batch& batch, const DiscLayout& layout, uint32_t framesPerHunk, uint64_t discLeft,
                 std::vector<unsigned char>& sectors, const unsigned char*& bytes, size_t& count) {
    if (layout.kind != DiscKind::Cd) {
        bytes = batch.decoded.data();
        count = static_cast<size_t>(std::min<uint64_t>(batch.decoded.size(), discLeft));
        return;
    }
    sectors.clear();
    uint64_t frame = uint64_t(batch.firstHunk) * framesPerHunk;
    size_t framesHere = batch.decoded.size() / kCdFrameBytes;
    for (size_t i = 0; i < framesHere && frame + i < layout.frames; ++i) {
        const unsigned char* user = batch.decoded.data() + i * kCdFrameBytes + layout.userOffset;
        sectors.insert(sectors.end(), user, user + kSectorBytes);
    }
    bytes = sectors.data();
    count = sectors.size();
}

}  // namespace

bool ChdDisc::readAll(const std::function<bool(const unsigned char*, size_t)>& take, unsigned workers,
                      Problem& problem) {
    problem = Problem{};
    workers = std::max(1u, std::min(workers, kMaxWorkers));
    const uint32_t hunkBytes = header_.hunkBytes;
    const uint32_t hunksPerBatch = static_cast<uint32_t>(std::max<size_t>(1, kBatchBytes / hunkBytes));
    const size_t maxInFlight = 2 * workers + 1;
    const uint32_t framesPerHunk = hunkBytes / kCdFrameBytes;

    DecodePool pool(header_, map_, workers);
    std::deque<std::shared_ptr<Batch>> inFlight;
    std::vector<std::shared_ptr<Batch>> spare;
    std::vector<unsigned char> sectors;
    Sha1 sha1;
    uint64_t dataLeft = header_.logicalBytes;
    uint64_t discLeft = layout_.discBytes;
    uint32_t nextHunk = 0;
    while (nextHunk < header_.hunkCount || !inFlight.empty()) {
        while (nextHunk < header_.hunkCount && inFlight.size() < maxInFlight) {
            // Batches are reused, so their buffers are allocated once per read.
            std::shared_ptr<Batch> batch = spare.empty() ? std::make_shared<Batch>() : spare.back();
            if (!spare.empty()) spare.pop_back();
            uint32_t count = std::min(hunksPerBatch, header_.hunkCount - nextHunk);
            if (!loadBatch(*file_, map_, hunkBytes, nextHunk, count, *batch, problem)) return false;
            nextHunk += count;
            pool.submit(batch);
            inFlight.push_back(batch);
        }
        std::shared_ptr<Batch> batch = inFlight.front();
        inFlight.pop_front();
        pool.finish(batch, codecs_);
        if (batch->failedHunk >= 0) return fail(problem, Refusal::Damaged, batch->failedHunk, batch->why);

        size_t dataBytes = static_cast<size_t>(std::min<uint64_t>(batch->decoded.size(), dataLeft));
        sha1.add(batch->decoded.data(), dataBytes);
        dataLeft -= dataBytes;
        const unsigned char* discBytes = nullptr;
        size_t discCount = 0;
        discBytesOf(*batch, layout_, framesPerHunk, discLeft, sectors, discBytes, discCount);
        discLeft -= discCount;
        if (discCount > 0 && !take(discBytes, discCount))
            return fail(problem, Refusal::Stopped, -1, "the receiver of the disc's bytes stopped");
        spare.push_back(batch);
    }

    static const Sha1Digest noDigest{};
    if (header_.rawSha1 != noDigest && sha1.finish() != header_.rawSha1)
        return fail(problem, Refusal::Damaged, -1, "the data's SHA-1 differs from the header's");
    return true;
}

}  // namespace chd
