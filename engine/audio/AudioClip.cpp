/*
 * Recognises WAV and Ogg Vorbis by their first bytes, reads format and length from the headers and
 * builds clips from the result. FromBytes keeps the whole sound at once. FromHeader can build a
 * WAV clip from its first bytes and a loader, which Bytes runs on first use, checking the sound
 * against the header values already taken. Both factories log one error line and return null on
 * failure. A clip also holds one device's decoded data, marked with that device's serial.
 */
#include "engine/audio/AudioClip.h"

#include <algorithm>
#include <cstring>

#include "engine/audio/AudioDevice.h"
#include "engine/core/Log.h"

namespace eng {

namespace {

// These put bytes together low byte first, whatever the machine's own order or alignment: 0x44
// 0xAC reads as 0xAC44, which is 44100.
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint64_t U64(const uint8_t* p) { return uint64_t(U32(p)) | uint64_t(U32(p + 4)) << 32; }

// Returns false so that a parser can set the reason and leave in one statement; error may be null.
bool Fail(std::string* error, std::string why) {
    if (error) *error = std::move(why);
    return false;
}

constexpr int kMaxChannels = 8;
// What a header-only inspection says when the answer lies beyond the bytes it was given.
constexpr const char* kNeedMore = "the header runs past the bytes read";
constexpr int kMaxRate = 384000;

// b may be only the first bytes of a sound whose whole size is total: chunk headers are walked
// within b, the data chunk's extent is measured against total.
bool InspectWav(const std::vector<uint8_t>& b, uint64_t total, AudioClip::Info& info, std::string* error) {
    const size_t n = b.size();
    bool haveFmt = false, haveData = false;
    int format = 0, blockAlign = 0;
    // Skips "RIFF", the size and "WAVE", 12 bytes that the callers have already checked are there.
    size_t pos = 12;
    // Chunks may come in any order; each is padded to an even length. A size running past the
    // end (a cut-off file) keeps the whole frames that are there.
    while (pos + 8 <= n && !(haveFmt && haveData)) {
        const uint8_t* id = &b[pos];
        const uint64_t size = U32(&b[pos + 4]);
        const size_t body = pos + 8;
        // Cannot wrap: the loop condition keeps body within n, and b must not be longer than
        // total.
        const uint64_t avail = total - body;
        if (!std::memcmp(id, "fmt ", 4)) {
            if (size < 16 || avail < 16) return Fail(error, "WAV fmt chunk too short");
            if (n - body < 16) return Fail(error, kNeedMore);
            format = U16(&b[body]);
            info.channels = U16(&b[body + 2]);
            // Capped just above the limit, so a huge rate cannot turn negative as an int and still
            // fails the range check below: 4000000000 becomes 384001.
            info.rate = int(std::min<uint32_t>(U32(&b[body + 4]), uint32_t(kMaxRate) + 1));
            blockAlign = U16(&b[body + 12]);
            info.bits = U16(&b[body + 14]);
            if (format == 0xFFFE) {  // extensible: the real encoding is the first word of the subformat
                if (size < 40 || avail < 40) return Fail(error, "WAV extensible fmt chunk too short");
                if (n - body < 40) return Fail(error, kNeedMore);
                format = U16(&b[body + 24]);
            }
            haveFmt = true;
        } else if (!std::memcmp(id, "data", 4)) {
            info.dataOffset = body;
            // A data chunk that claims 1000 bytes where only 600 remain in the whole sound gets
            // 600.
            info.dataSize = size_t(std::min<uint64_t>(size, avail));
            haveData = true;
        }
        if (size > avail) break;
        // Added up in 64 bits, so a large size cannot wrap. With body at 20 and a size of 5, the
        // pad byte puts the next chunk at 26.
        const uint64_t next = uint64_t(body) + size + (size & 1);
        if (next > n) {
            pos = n;  // the next chunk lies beyond the bytes at hand
            // Usual for a head that ends inside the data chunk: with fmt already seen the walk is
            // done. Otherwise, if another chunk header could still fit in the sound, more bytes
            // are needed to decide.
            if (!(haveFmt && haveData) && next + 8 <= total) return Fail(error, kNeedMore);
            break;
        }
        pos = size_t(next);
    }
    // The head may also end in the middle of a chunk header. While part of the sound is unread, a
    // chunk not found yet is not reported as absent.
    if ((!haveFmt || !haveData) && n < total) return Fail(error, kNeedMore);
    if (!haveFmt) return Fail(error, "WAV without a fmt chunk");
    if (!haveData) return Fail(error, "WAV without a data chunk");
    // Format 1 is integer PCM and 3 is floating point.
    const bool pcm = format == 1 && (info.bits == 8 || info.bits == 16 || info.bits == 24 || info.bits == 32);
    const bool flt = format == 3 && (info.bits == 32 || info.bits == 64);
    if (!pcm && !flt)
        return Fail(error, "unsupported WAV encoding (format " + std::to_string(format) + ", " + std::to_string(info.bits) + " bits)");
    if (info.channels < 1 || info.channels > kMaxChannels) return Fail(error, "WAV with " + std::to_string(info.channels) + " channels");
    if (info.rate < 1 || info.rate > kMaxRate) return Fail(error, "WAV sample rate out of range");
    const int block = info.channels * info.bits / 8;
    if (blockAlign != block) return Fail(error, "WAV block size " + std::to_string(blockAlign) + " does not match its format");
    info.format = AudioClip::Format::Wav;
    // Drops a partial frame at the end: stereo 16-bit has a block of 4, so 10 data bytes give 2
    // frames and a dataSize of 8. The checks above keep block from being zero.
    info.frames = info.dataSize / size_t(block);
    info.dataSize = size_t(info.frames) * size_t(block);
    return true;
}

bool InspectOgg(const std::vector<uint8_t>& b, AudioClip::Info& info, std::string* error) {
    const size_t n = b.size();
    size_t pos = 0;
    bool first = true;
    uint32_t serial = 0;
    int64_t lastGranule = -1;
    // Walks the page headers only; a cut-off last page is ignored. The stream's length is the
    // granule position (frames decoded so far) of its last complete page.
    while (pos + 27 <= n) {
        const uint8_t* p = &b[pos];
        if (std::memcmp(p, "OggS", 4) != 0 || p[4] != 0) {
            // Only a bad first page is an error; later on, bytes that are not a page end the walk
            // and the length found so far stands.
            if (first) return Fail(error, "not an Ogg stream");
            break;
        }
        const int segments = p[26];
        if (pos + 27 + size_t(segments) > n) break;
        size_t payload = 0;
        // The segment table holds one length byte per segment, and their sum is the page's
        // payload: 255, 255 and 10 make 520.
        for (int i = 0; i < segments; ++i) payload += p[27 + i];
        const size_t body = pos + 27 + size_t(segments);
        if (body + payload > n) break;
        const int64_t granule = int64_t(U64(p + 6));
        const uint32_t pageSerial = U32(p + 14);
        if (first) {
            if (!(p[5] & 0x02)) return Fail(error, "Ogg stream does not begin with a first page");
            const uint8_t* h = &b[body];
            // The first packet must be the 30-byte Vorbis identification header: type 1, then the
            // name, then version, channels and rate.
            if (payload < 30 || h[0] != 1 || std::memcmp(h + 1, "vorbis", 6) != 0) return Fail(error, "Ogg stream is not Vorbis");
            if (U32(h + 7) != 0) return Fail(error, "unsupported Vorbis version");
            info.channels = h[11];
            const uint32_t rate = U32(h + 12);
            if (info.channels < 1 || info.channels > kMaxChannels) return Fail(error, "Vorbis stream with " + std::to_string(info.channels) + " channels");
            if (rate < 1 || rate > uint32_t(kMaxRate)) return Fail(error, "Vorbis sample rate out of range");
            info.rate = int(rate);
            serial = pageSerial;
            first = false;
        } else if (pageSerial == serial && granule >= 0) {
            // Pages of other streams in the file are passed over, and so are those with granule
            // -1, on which no packet ends.
            lastGranule = granule;
        }
        pos = body + payload;
    }
    if (first) return Fail(error, "not an Ogg stream");
    info.format = AudioClip::Format::OggVorbis;
    info.bits = 0;
    // A stream with no usable granule is still accepted, with a length of 0.
    info.frames = lastGranule > 0 ? uint64_t(lastGranule) : 0;
    info.dataOffset = 0;
    info.dataSize = n;
    return true;
}

}  // namespace

bool AudioClip::Inspect(const std::vector<uint8_t>& bytes, Info& info, std::string* error) {
    // Clears what an earlier call left; after a failure info may be partly filled and should not
    // be used.
    info = Info{};
    // With total equal to the bytes held, InspectWav cannot answer kNeedMore, so a failure here is
    // final.
    if (bytes.size() >= 12 && !std::memcmp(bytes.data(), "RIFF", 4) && !std::memcmp(bytes.data() + 8, "WAVE", 4))
        return InspectWav(bytes, bytes.size(), info, error);
    if (bytes.size() >= 4 && !std::memcmp(bytes.data(), "OggS", 4)) return InspectOgg(bytes, info, error);
    return Fail(error, "not a WAV or Ogg Vorbis sound");
}

void* AudioClip::DeviceData(const AudioDevice& device) const {
    // Compared by serial, not address, so a new device placed where an old one was does not get
    // its data. Serials start at 1, so a fresh clip's 0 matches none.
    return device.Serial() == m_deviceSerial ? m_deviceData.get() : nullptr;
}

void AudioClip::SetDeviceData(const AudioDevice& device, std::shared_ptr<void> data) const {
    // There is one slot: storing for a second device lets go of the first one's data.
    m_deviceSerial = device.Serial();
    m_deviceData = std::move(data);
}

std::shared_ptr<AudioClip> AudioClip::Make(std::string tag, std::string name, const Info& info) {
    // The constructor is private, which rules out make_shared.
    std::shared_ptr<AudioClip> c(new AudioClip());
    c->m_tag = std::move(tag);
    c->m_name = std::move(name);
    c->m_format = info.format;
    c->m_rate = info.rate;
    c->m_channels = info.channels;
    c->m_bits = info.bits;
    c->m_frames = info.frames;
    c->m_dataOffset = info.dataOffset;
    c->m_dataSize = info.dataSize;
    return c;
}

std::shared_ptr<AudioClip> AudioClip::FromBytes(std::string tag, std::string name, std::vector<uint8_t> bytes) {
    Info info;
    std::string why;
    if (!Inspect(bytes, info, &why)) {
        Log::Error("AudioClip error: " + (tag.empty() ? name : tag + ":" + name) + " " + why);
        return nullptr;
    }
    auto c = Make(std::move(tag), std::move(name), info);
    c->m_bytes = std::move(bytes);
    // Marks the bytes as present, so Bytes never looks for a loader on this clip.
    c->m_loaded = true;
    return c;
}

std::shared_ptr<AudioClip> AudioClip::FromHeader(std::string tag, std::string name, std::vector<uint8_t> head, uint64_t totalSize,
                                                 Loader load) {
    Info info;
    std::string why;
    const bool wav = head.size() >= 12 && !std::memcmp(head.data(), "RIFF", 4) && !std::memcmp(head.data() + 8, "WAVE", 4);
    if (head.size() >= totalSize || !wav || !load) {
        // All there is, or a format whose length needs the whole stream (Ogg: its last page).
        if (head.size() < totalSize) {
            // The loader fills head again with the whole sound, which FromBytes then checks as
            // usual.
            if (!load || !load(head)) {
                Log::Error("AudioClip error: " + (tag.empty() ? name : tag + ":" + name) + " cannot be read");
                return nullptr;
            }
        }
        return FromBytes(std::move(tag), std::move(name), std::move(head));
    }
    if (!InspectWav(head, totalSize, info, &why)) {
        // Recognised by its text, so InspectWav must pass kNeedMore on unchanged. The tag and name
        // have not been moved yet and can still go to FromBytes.
        if (why == kNeedMore) {
            std::vector<uint8_t> whole;
            if (load(whole)) return FromBytes(std::move(tag), std::move(name), std::move(whole));
            why = "cannot be read";
        }
        Log::Error("AudioClip error: " + (tag.empty() ? name : tag + ":" + name) + " " + why);
        return nullptr;
    }
    info.format = Format::Wav;
    auto c = Make(std::move(tag), std::move(name), info);
    // m_loaded stays false, which is what makes Bytes call this loader later.
    c->m_load = std::move(load);
    return c;
}

const std::vector<uint8_t>& AudioClip::Bytes() const {
    if (!m_loaded) {
        // Set before the attempt, so a failed read is logged once and not tried again; BytesLoaded
        // then says true although the bytes are empty.
        m_loaded = true;
        std::vector<uint8_t> whole;
        Info info;
        std::string why;
        // The whole sound must still be the one the header described.
        if (!m_load || !m_load(whole)) {
            Log::Error("AudioClip error: " + Ref() + " cannot be read");
        } else if (!Inspect(whole, info, &why) || info.frames != m_frames || info.dataOffset != m_dataOffset) {
            Log::Error("AudioClip error: " + Ref() + " changed since its header was read" + (why.empty() ? "" : " (" + why + ")"));
        } else {
            // Kept only after the checks, because the data offset and size already handed out
            // index into these bytes.
            m_bytes = std::move(whole);
        }
        m_load = nullptr;  // what it held (the package) is let go
    }
    return m_bytes;
}

}  // namespace eng
