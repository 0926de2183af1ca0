// FLAC hunks through libFLAC's stream decoder, fed from memory: a made-up stream header first, then
// the hunk's frames.
#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cstring>

#include "chd/codec_engines.h"

namespace chd {

// The STREAMINFO the CHD encoder strips: 44.1 kHz, 2 channels, 16 bits, fixed block size, length
// and MD5 unknown.
constexpr size_t kStreamHeaderBytes = 42;

// State shared by decode() and the libFLAC callbacks through the client-data pointer. It lives on
// decode's stack for one hunk, from stream init until finish. `position` counts bytes handed to
// libFLAC across the 42-byte header and then the frames. `samplesDone` counts stereo samples, 4
// bytes each, written to `out`.
struct FlacDecoder::Feed {
    unsigned char header[kStreamHeaderBytes];
    const unsigned char* frames = nullptr;
    size_t frameBytes = 0;
    uint64_t position = 0;  // in the header followed by the frames
    unsigned char* out = nullptr;
    size_t samplesWanted = 0;
    size_t samplesDone = 0;
    bool bigEndian = false;
    // Set by writeSamples or noteError; decode checks it after every libFLAC call.
    bool damaged = false;
    std::string problem;
};

namespace {

void writeStreamHeader(unsigned char* header, uint32_t blockSize) {
    constexpr uint32_t kSampleRate = 44100;
    constexpr unsigned kChannels = 2;
    constexpr unsigned kBitsPerSample = 16;
    // Zeroing first leaves the unknown fields at 0: frame sizes, sample count and MD5.
    std::memset(header, 0, kStreamHeaderBytes);
    std::memcpy(header, "fLaC", 4);
    header[4] = 0x80;  // last metadata block, type 0 (STREAMINFO)
    header[7] = 34;    // its length
    // Minimum and maximum block size both get blockSize, high byte first, so libFLAC sees a fixed
    // block size.
    header[8] = header[10] = static_cast<unsigned char>(blockSize >> 8);
    header[9] = header[11] = static_cast<unsigned char>(blockSize);
    // Frame sizes unknown (0). Then 20 bits of sample rate, 3 of channels - 1, 5 of bits - 1, 36 of
    // sample count (0: unknown), 128 of MD5 (0: none).
    header[18] = static_cast<unsigned char>(kSampleRate >> 12);
    // 44100 is 0xAC44, so byte 18 gets 0x0A and byte 19 gets 0xC4.
    header[19] = static_cast<unsigned char>(kSampleRate >> 4);
    // The low nibble 4 of the rate shifted up is 0x40, and channels-1 gives 0x02, so this byte is
    // 0x42; the top bit of bits-1 (15) is 0.
    header[20] = static_cast<unsigned char>((kSampleRate << 4) | ((kChannels - 1) << 1) | ((kBitsPerSample - 1) >> 4));
    header[21] = static_cast<unsigned char>(((kBitsPerSample - 1) & 0x0F) << 4);
}

// Copies up to *bytes from the header and then the frames, crossing the boundary in one call: at
// position 40 with 10 wanted, it gives 2 header bytes and then 8 frame bytes. It reports end of
// stream only when nothing at all is left.
FLAC__StreamDecoderReadStatus readFeed(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* data) {
    auto& feed = *static_cast<FlacDecoder::Feed*>(data);
    const size_t wanted = *bytes;
    size_t given = 0;
    while (given < wanted) {
        const unsigned char* from = nullptr;
        size_t available = 0;
        if (feed.position < kStreamHeaderBytes) {
            from = feed.header + feed.position;
            available = kStreamHeaderBytes - static_cast<size_t>(feed.position);
        } else if (feed.position - kStreamHeaderBytes < feed.frameBytes) {
            const size_t at = static_cast<size_t>(feed.position - kStreamHeaderBytes);
            from = feed.frames + at;
            available = feed.frameBytes - at;
        } else {
            break;
        }
        const size_t count = std::min(available, wanted - given);
        std::memcpy(buffer + given, from, count);
        given += count;
        feed.position += count;
    }
    *bytes = given;
    return given == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

// Reports `position` in the header-plus-frames stream; decode later subtracts the header length
// from libFLAC's decode position to get `consumed`.
FLAC__StreamDecoderTellStatus tellFeed(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* data) {
    *offset = static_cast<FlacDecoder::Feed*>(data)->position;
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderWriteStatus writeSamples(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                            const FLAC__int32* const channels[], void* data) {
    auto& feed = *static_cast<FlacDecoder::Feed*>(data);
    // The output format is 4 bytes per sample, so any other channel count or depth stops decoding.
    if (frame->header.channels != 2 || frame->header.bits_per_sample != 16) {
        feed.damaged = true;
        feed.problem = "FLAC frame is not 16-bit stereo";
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    // Samples past the hunk's length are dropped, as the CHD encoder never makes them.
    const size_t count = std::min<size_t>(frame->header.blocksize, feed.samplesWanted - feed.samplesDone);
    // Interleaved left then right, 4 bytes per sample: after 588 samples the next one starts at
    // byte 2352.
    unsigned char* to = feed.out + feed.samplesDone * 4;
    for (size_t sample = 0; sample < count; ++sample) {
        for (unsigned channel = 0; channel < 2; ++channel) {
            // The cast keeps the low 16 bits of the signed sample in two's complement, so -1
            // becomes 0xFFFF.
            const auto value = static_cast<uint16_t>(channels[channel][sample]);
            const auto high = static_cast<unsigned char>(value >> 8);
            const auto low = static_cast<unsigned char>(value);
            *to++ = feed.bigEndian ? high : low;
            *to++ = feed.bigEndian ? low : high;
        }
    }
    feed.samplesDone += count;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

// The error callback returns nothing, so the damage is recorded here and decode stops on its next
// check.
void noteError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* data) {
    auto& feed = *static_cast<FlacDecoder::Feed*>(data);
    feed.damaged = true;
    feed.problem = std::string("FLAC data damaged: ") + FLAC__StreamDecoderErrorStatusString[status];
}

}  // namespace

// `decoder_` stays null if libFLAC cannot allocate; decode reports that rather than using it.
FlacDecoder::FlacDecoder() : decoder_(FLAC__stream_decoder_new()) {}

FlacDecoder::~FlacDecoder() {
    if (decoder_ != nullptr) FLAC__stream_decoder_delete(decoder_);
}

// Checks the arguments first. It then initialises the stream with `feed` and reads the made-up
// header as metadata. Single frames follow until the hunk is full. libFLAC's decode position, less
// the header, becomes `consumed`.
bool FlacDecoder::decode(const unsigned char* in, size_t inSize, unsigned char* out, size_t outSize,
                         uint32_t blockSize, bool bigEndian, size_t& consumed, std::string& why) {
    consumed = 0;
    if (decoder_ == nullptr) {
        why = "libFLAC could not be set up";
        return false;
    }
    if (outSize % 4 != 0) {
        why = "FLAC hunk length is not a whole number of stereo samples";
        return false;
    }
    // The header stores the block size in two bytes, so 65536 would not fit.
    if (blockSize < 16 || blockSize > 65535) {
        why = "FLAC block size out of range";
        return false;
    }
    Feed feed;
    writeStreamHeader(feed.header, blockSize);
    feed.frames = in;
    feed.frameBytes = inSize;
    feed.out = out;
    feed.samplesWanted = outSize / 4;
    feed.bigEndian = bigEndian;

    // Only the read, tell, write and error callbacks are given; there are no seek, length or EOF
    // callbacks.
    if (FLAC__stream_decoder_init_stream(decoder_, readFeed, nullptr, tellFeed, nullptr, nullptr, writeSamples,
                                         nullptr, noteError, &feed) != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
        why = "libFLAC could not be set up";
        return false;
    }
    bool ok = FLAC__stream_decoder_process_until_end_of_metadata(decoder_) && !feed.damaged;
    // Each round reads input or ends the stream, and any lost sync counts as damage: no endless loop.
    while (ok && feed.samplesDone < feed.samplesWanted) {
        // Reaching end of stream before samplesDone reaches samplesWanted fails the hunk.
        ok = FLAC__stream_decoder_process_single(decoder_) && !feed.damaged &&
             FLAC__stream_decoder_get_state(decoder_) != FLAC__STREAM_DECODER_END_OF_STREAM;
    }
    FLAC__uint64 position = 0;
    if (ok && !FLAC__stream_decoder_get_decode_position(decoder_, &position)) {
        feed.problem = "FLAC decoder lost its position";
        ok = false;
    }
    // Runs on success and failure alike, so `decoder_` can be initialised again for the next hunk.
    FLAC__stream_decoder_finish(decoder_);
    if (!ok) {
        // A recorded problem wins; otherwise, too few samples means the data ran out; otherwise a
        // libFLAC call failed.
        why = feed.damaged || !feed.problem.empty() ? feed.problem
              : feed.samplesDone < feed.samplesWanted ? "FLAC data ends before the hunk is full"
                                                       : "FLAC data damaged";
        return false;
    }
    // Checked before subtracting, so `consumed` never wraps or exceeds the input.
    if (position < kStreamHeaderBytes || position - kStreamHeaderBytes > inSize) {
        why = "FLAC decoder position outside the hunk";
        return false;
    }
    consumed = static_cast<size_t>(position - kStreamHeaderBytes);
    return true;
}

}  // namespace chd
