/*
 * Builds WAV and Ogg bytes in memory and provides an audio device that keeps a log in place of
 * making sound. The Put functions append fields to a byte vector, and MakeWav and PutOggPage lay
 * out whole files and pages with them. WavShape can make a header disagree with its data, for
 * tests of malformed input. RecordingDevice keeps two records: each request in order, and the
 * voices started but not yet stopped.
 */
#pragma once
// Small generated sounds and a device that records what it is asked to do.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioDevice.h"

namespace audiotest {

// Low byte first, and bits above 16 are dropped: 0x1234 becomes 34 12.
inline void Put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void Put32(std::vector<uint8_t>& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
// Reads exactly four characters, so a shorter id must be padded with spaces, as "fmt " is.
inline void PutId(std::vector<uint8_t>& b, const char* id) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(id[i]));
}

// The defaults give a valid file: 800 frames at 8000 Hz are 0.1 s, or 1600 data bytes. A test
// changes just the field it is about.
struct WavShape {
    int format = 1;  // 1 PCM, 3 float, 0xFFFE extensible
    int subFormat = 1;
    int channels = 1;
    int rate = 8000;
    int bits = 16;
    int frames = 800;
    // Negative means computed, so that 0 can be given as a deliberately wrong value.
    int blockAlign = -1;          // -1: channels * bits / 8
    int declaredData = -1;        // -1: the real size
    bool fmtChunk = true, dataChunk = true;
    std::string extraChunk;       // an odd-sized chunk placed before fmt, to check padding
};

inline std::vector<uint8_t> MakeWav(const WavShape& s) {
    std::vector<uint8_t> b;
    PutId(b, "RIFF");
    // Placeholder for the size, filled in once everything has been appended.
    Put32(b, 0);
    PutId(b, "WAVE");
    if (!s.extraChunk.empty()) {
        PutId(b, "LIST");
        // The size leaves out the pad byte: 3 bytes are declared as 3 but take up 4.
        Put32(b, uint32_t(s.extraChunk.size()));
        b.insert(b.end(), s.extraChunk.begin(), s.extraChunk.end());
        if (s.extraChunk.size() & 1) b.push_back(0);
    }
    const int block = s.blockAlign >= 0 ? s.blockAlign : s.channels * s.bits / 8;
    if (s.fmtChunk) {
        const bool ext = s.format == 0xFFFE;
        PutId(b, "fmt ");
        Put32(b, ext ? 40 : 16);
        Put16(b, uint32_t(s.format));
        Put16(b, uint32_t(s.channels));
        Put32(b, uint32_t(s.rate));
        Put32(b, uint32_t(s.rate * block));
        Put16(b, uint32_t(block));
        Put16(b, uint32_t(s.bits));
        if (ext) {
            // Bytes that follow in the extension: 2 + 4 + 2 + 14. With this 2-byte field and the
            // basic 16 they make the 40 declared above.
            Put16(b, 22);
            Put16(b, uint32_t(s.bits));
            Put32(b, 0);
            Put16(b, uint32_t(s.subFormat));
            const uint8_t guidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
            b.insert(b.end(), guidTail, guidTail + 14);
        }
    }
    if (s.dataChunk) {
        // Worked out from channels and bits, so overriding blockAlign or declaredData changes the
        // header but not the bytes written.
        const uint32_t real = uint32_t(s.frames * s.channels * s.bits / 8);
        PutId(b, "data");
        Put32(b, s.declaredData >= 0 ? uint32_t(s.declaredData) : real);
        // A quiet square wave, so the data is not all zeros.
        for (uint32_t i = 0; i < real; ++i) b.push_back(uint8_t((i / 40) % 2 ? 0x10 : 0xF0));
    }
    // The size does not count the 8 bytes of the id and the size field itself.
    const uint32_t riff = uint32_t(b.size() - 8);
    std::memcpy(&b[4], &riff, 4);
    return b;
}

// A 16-bit mono clip of the given length at 8 kHz.
inline std::vector<uint8_t> WavOfSeconds(float seconds) {
    WavShape s;
    // Adding a half rounds to the nearest frame, where a plain cast would cut a product just under
    // a whole number down by one.
    s.frames = int(seconds * s.rate + 0.5f);
    return MakeWav(s);
}

// One Ogg page (checksum left 0: only the page layout is read here).
inline void PutOggPage(std::vector<uint8_t>& b, uint8_t type, int64_t granule, uint32_t serial, uint32_t seq,
                       const std::vector<uint8_t>& payload) {
    PutId(b, "OggS");
    b.push_back(0);
    b.push_back(type);
    // Made unsigned before the shift, so a granule of -1 is written as all one bits.
    Put32(b, uint32_t(uint64_t(granule)));
    Put32(b, uint32_t(uint64_t(granule) >> 32));
    Put32(b, serial);
    Put32(b, seq);
    Put32(b, 0);
    // Splits the length into 255s and a rest below 255 that ends the packet: 600 gives 255, 255,
    // 90, while 255 gives 255, 0 and an empty payload gives 0.
    std::vector<uint8_t> lacing;
    size_t left = payload.size();
    while (left >= 255) {
        lacing.push_back(255);
        left -= 255;
    }
    lacing.push_back(uint8_t(left));
    // The count is one byte, so a payload must stay below 255 x 255 = 65025 bytes.
    b.push_back(uint8_t(lacing.size()));
    b.insert(b.end(), lacing.begin(), lacing.end());
    b.insert(b.end(), payload.begin(), payload.end());
}

// Returns the bare 30-byte packet. It still has to go through PutOggPage to become part of a
// stream.
inline std::vector<uint8_t> VorbisIdHeader(int channels, uint32_t rate) {
    std::vector<uint8_t> h = {1, 'v', 'o', 'r', 'b', 'i', 's'};
    Put32(h, 0);
    h.push_back(uint8_t(channels));
    Put32(h, rate);
    Put32(h, 0);
    Put32(h, 128000);
    Put32(h, 0);
    h.push_back(0xB8);
    h.push_back(1);
    return h;
}

// Device that plays nothing and writes down every request: "play Btn 0.7 once", "stop 3", ...
class RecordingDevice : public eng::AudioDevice {
public:
    struct Call {
        std::string what;  // "play", "stop", "volume"
        std::string clip;
        float volume = 0;
        bool loop = false;
        uint32_t voice = 0;
    };
    std::vector<Call> calls;
    // A voice leaves this list only through Stop, so a sound that does not loop also counts as
    // playing until then.
    std::vector<uint32_t> live;

    std::string_view Name() const override { return "recording"; }
    uint32_t Play(const eng::AudioClip& clip, float volume, bool loop) override {
        // Incremented before use, so the first voice is 1 and 0 can stand for no voice.
        const uint32_t v = ++m_next;
        calls.push_back({"play", clip.Name(), volume, loop, v});
        live.push_back(v);
        return v;
    }
    void Stop(uint32_t voice) override {
        // Logged even if the voice is unknown or already stopped, in which case the erase removes
        // nothing.
        calls.push_back({"stop", "", 0, false, voice});
        std::erase(live, voice);
    }
    void SetVolume(uint32_t voice, float volume) override { calls.push_back({"volume", "", volume, false, voice}); }
    bool IsPlaying(uint32_t voice) const override { return std::find(live.begin(), live.end(), voice) != live.end(); }

    std::vector<std::string> Plays() const {
        std::vector<std::string> out;
        for (auto& c : calls)
            if (c.what == "play") out.push_back(c.clip);
        return out;
    }

private:
    uint32_t m_next = 0;
};

}  // namespace audiotest
