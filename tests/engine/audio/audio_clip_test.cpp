/*
 * Checks how sound bytes become clips and how clips are looked up by reference. The first tests
 * build WAV or Ogg data in memory, pass it to AudioClip::FromBytes, and compare the format and
 * length read or the single error line logged. The later ones install a callback in AudioClips, so
 * that Get reaches the test's own data and the number of reads can be counted. That callback and
 * the current audio device are static state, while the lambdas and the device live on the test's
 * stack, so a test that sets them resets them to null before it returns.
 */
#include <gtest/gtest.h>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioClips.h"
#include "engine/audio/AudioDevice.h"
#include "engine/audio/AudioSource.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "engine/core/Log.h"
#include "tests/engine/audio/AudioFixtures.h"

using namespace eng;
using audiotest::MakeWav;
using audiotest::WavShape;

namespace {

TEST(AudioClipTest, WavHeadersGiveFormatAndLength) {
    struct Case {
        const char* what;
        WavShape spec;
        int channels, rate, bits;
        uint64_t frames;
        float seconds;
    };
    WavShape mono;  // 800 frames of 16-bit mono at 8 kHz
    WavShape stereo24;
    stereo24.channels = 2, stereo24.bits = 24, stereo24.rate = 22050, stereo24.frames = 22050;
    stereo24.extraChunk = "INFOabc";  // odd length: the next chunk starts after a pad byte
    WavShape floatExt;
    // In an extensible WAV the format tag 0xFFFE only says that the real encoding is in the
    // sub-format, here 3 for float, so the parser has to read both.
    floatExt.format = 0xFFFE, floatExt.subFormat = 3, floatExt.bits = 32, floatExt.rate = 44100, floatExt.frames = 441;
    WavShape cut = mono;
    // The chunk header claims 100000 bytes, but 800 mono frames of 2 bytes are only 1600, so the
    // frame count must come from the bytes present.
    cut.declaredData = 100000;  // a file cut short keeps the frames it has
    WavShape unsigned8 = mono;
    unsigned8.bits = 8, unsigned8.frames = 4000;
    const Case cases[] = {
        {"16-bit mono", mono, 1, 8000, 16, 800, 0.1f},
        {"24-bit stereo after a padded chunk", stereo24, 2, 22050, 24, 22050, 1.0f},
        {"extensible float", floatExt, 1, 44100, 32, 441, 0.01f},
        {"data size past the end", cut, 1, 8000, 16, 800, 0.1f},
        {"8-bit", unsigned8, 1, 8000, 8, 4000, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture cap;
        auto clip = AudioClip::FromBytes("sound", "Btn", MakeWav(c.spec));
        ASSERT_TRUE(clip);
        EXPECT_TRUE(cap.Errors().empty());
        EXPECT_EQ(clip->GetFormat(), AudioClip::Format::Wav);
        EXPECT_EQ(clip->Channels(), c.channels);
        EXPECT_EQ(clip->SampleRate(), c.rate);
        EXPECT_EQ(clip->BitsPerSample(), c.bits);
        EXPECT_EQ(clip->Frames(), c.frames);
        EXPECT_NEAR(clip->Length(), c.seconds, 1e-6);
        // For the 24-bit stereo case this is 22050 * 2 * 24 / 8 = 132300 bytes. The frame count is
        // 64-bit, so the whole product is computed in 64 bits.
        EXPECT_EQ(clip->DataSize(), size_t(c.frames * c.channels * c.bits / 8));
        // The data range must lie inside the kept bytes even when the header claims more, as in
        // the cut-short case; a reader of the samples relies on it.
        EXPECT_LE(clip->DataOffset() + clip->DataSize(), clip->Bytes().size());
        EXPECT_EQ(clip->Ref(), "sound:Btn");
    }
}

TEST(AudioClipTest, MalformedSoundsAreRefusedWithOneErrorNamingTheClip) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    WavShape adpcm;
    adpcm.format = 2, adpcm.bits = 4;
    WavShape odd;
    odd.bits = 12;
    WavShape badBlock;
    // One frame of 16-bit mono takes 2 bytes, so a block size of 3 contradicts the other header
    // fields.
    badBlock.blockAlign = 3;
    WavShape noData;
    noData.dataChunk = false;
    WavShape noFmt;
    noFmt.fmtChunk = false;
    WavShape noChannels;
    noChannels.channels = 0;
    std::vector<uint8_t> opus;
    // The container is Ogg, but its first packet begins with OpusHead, so the refusal has to come
    // from looking at the codec and not only at the page header.
    audiotest::PutOggPage(opus, 2, 0, 7, 0, {'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1, 2, 0, 0, 0x80, 0xBB, 0, 0, 0, 0, 0,
                                            0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    const Case cases[] = {
        {"ADPCM", MakeWav(adpcm), "unsupported WAV encoding"},
        {"12-bit", MakeWav(odd), "unsupported WAV encoding"},
        {"block size", MakeWav(badBlock), "block size"},
        {"no data", MakeWav(noData), "without a data chunk"},
        {"no fmt", MakeWav(noFmt), "without a fmt chunk"},
        {"no channels", MakeWav(noChannels), "channels"},
        {"Opus", opus, "not Vorbis"},
        {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'}, "not a WAV or Ogg Vorbis sound"},
        {"empty", {}, "not a WAV or Ogg Vorbis sound"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture cap;
        EXPECT_FALSE(AudioClip::FromBytes("sound", "Bad", c.bytes));
        // The count is asserted, not just expected, because the next lines index the first error.
        ASSERT_EQ(cap.Errors().size(), 1u);
        EXPECT_NE(cap.Errors()[0].find("AudioClip error: sound:Bad"), std::string::npos) << cap.Errors()[0];
        EXPECT_NE(cap.Errors()[0].find(c.reason), std::string::npos) << cap.Errors()[0];
    }
}

// A page's granule is the number of samples finished by its end, so the length is the last usable
// granule divided by the rate: 22050 / 22050 = 1 second.
TEST(AudioClipTest, OggVorbisLengthIsTheLastCompletePageGranule) {
    using audiotest::PutOggPage;
    std::vector<uint8_t> b;
    PutOggPage(b, 2, 0, 42, 0, audiotest::VorbisIdHeader(2, 22050));
    PutOggPage(b, 0, 0, 42, 1, std::vector<uint8_t>(300, 3));   // comment and setup headers
    // A granule of -1 is a marker, not a position, and must not replace the last real one.
    PutOggPage(b, 0, -1, 42, 2, std::vector<uint8_t>(40, 5));   // no packet ends here
    PutOggPage(b, 0, 11025, 42, 3, std::vector<uint8_t>(600, 7));
    // Serial 9 is not the stream that began with serial 42. If its granule counted, the length
    // would come out near 45 seconds.
    PutOggPage(b, 0, 999999, 9, 0, std::vector<uint8_t>(10, 1));  // another stream's page
    const size_t beforeLast = b.size();
    PutOggPage(b, 4, 22050, 42, 4, std::vector<uint8_t>(200, 9));

    auto whole = AudioClip::FromBytes("sound", "Music", b);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->GetFormat(), AudioClip::Format::OggVorbis);
    EXPECT_EQ(whole->Channels(), 2);
    EXPECT_EQ(whole->SampleRate(), 22050);
    EXPECT_FLOAT_EQ(whole->Length(), 1.0f);

    // A download cut inside the last page: the length stops at the last whole page.
    std::vector<uint8_t> cut(b.begin(), b.begin() + long(beforeLast + 50));
    // The 50 bytes left of the last page include its 27-byte header with granule 22050, but not
    // its 200-byte body. The length therefore falls back to the page before it in the same stream:
    // 11025 / 22050 = 0.5 seconds.
    auto partial = AudioClip::FromBytes("sound", "Music", cut);
    ASSERT_TRUE(partial);
    EXPECT_FLOAT_EQ(partial->Length(), 0.5f);
}

TEST(AudioClipsTest, ClipsLoadOnceByReferenceAndMissingOnesAreRetried) {
    int reads = 0;
    bool haveLate = false;
    // Every call is counted, failed ones too, so an unchanged count proves that a clip came from
    // the cache. Returning false means that nothing was found; returning true with bad bytes
    // leaves the refusal to the clip parser, which logs a different error.
    AudioClips::SetSource([&](std::string_view tag, std::string_view name, std::vector<uint8_t>& out) {
        ++reads;
        if (tag != "sound") return false;
        if (name == "Btn" || (name == "Late" && haveLate)) {
            out = audiotest::WavOfSeconds(0.25f);
            return true;
        }
        if (name == "Broken") {
            out = {1, 2, 3};
            return true;
        }
        return false;
    });
    LogCapture cap;
    auto a = AudioClips::Get("sound:Btn");
    auto b = AudioClips::Get("sound", "Btn");
    ASSERT_TRUE(a);
    // Both spellings of the reference must give the same object, not merely equal clips.
    EXPECT_EQ(a, b);
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(a->Name(), "Btn");
    EXPECT_EQ(a->Tag(), "sound");
    EXPECT_FLOAT_EQ(a->Length(), 0.25f);

    // The failed look-up must not be remembered, or the clip would stay missing after haveLate is
    // set.
    EXPECT_FALSE(AudioClips::Get("sound:Late"));
    EXPECT_TRUE(cap.Contains("AudioClips Get error: sound:Late"));
    haveLate = true;  // content that arrives later is found on the next look-up
    EXPECT_TRUE(AudioClips::Get("sound:Late"));

    EXPECT_FALSE(AudioClips::Get("sound:Broken"));
    EXPECT_TRUE(cap.Contains("AudioClip error: sound:Broken"));
    EXPECT_FALSE(AudioClips::Get("Btn"));  // no tag: a different package
    EXPECT_FALSE(AudioClips::Get("sound:"));

    AudioClips::Clear();
    const int before = reads;
    EXPECT_TRUE(AudioClips::Get("sound:Btn"));
    // Clear forgets the loaded clip, so the same reference costs exactly one more read.
    EXPECT_EQ(reads, before + 1);
    // The clip was loaded just above, yet the next Get must fail: replacing the source drops the
    // clips that came from it.
    AudioClips::SetSource(nullptr);
    EXPECT_FALSE(AudioClips::Get("sound:Btn"));
    EXPECT_TRUE(cap.Contains("(no clip source)"));
}

}  // namespace

namespace {

// A device like a sound card: it reads a clip's bytes when it plays it.
struct ReadingDevice : audiotest::RecordingDevice {
    size_t bytesSeen = 0;
    // Asking for the bytes is what triggers the clip's loader. The base class then records the
    // play as usual.
    uint32_t Play(const AudioClip& clip, float volume, bool loop) override {
        bytesSeen = clip.Bytes().size();
        return RecordingDevice::Play(clip, volume, loop);
    }
};

// Clips made from their headers know their length at once and read their data only when a
// device that needs it plays them; without a sound card nothing more is read.
TEST(AudioClipsTest, ClipsFromTheirHeadersReadTheirDataOnlyWhenADevicePlaysThem) {
    const std::vector<uint8_t> wav = audiotest::WavOfSeconds(1.5f);
    std::vector<uint8_t> current = wav;
    int wholeReads = 0;
    AudioClips::SetHeadSource([&](std::string_view, std::string_view name, std::vector<uint8_t>& head, uint64_t& total,
                                  AudioClip::Loader& load) {
        if (name != "Bgm" && name != "Changed") return false;
        // Only the first 64 bytes are handed over, together with the full size. The length can
        // then be worked out without the samples.
        head.assign(current.begin(), current.begin() + 64);
        total = current.size();
        // The loader refers to current and does not copy it, so it delivers whatever current holds
        // when the bytes are first wanted. The last part of the test depends on that.
        load = [&](std::vector<uint8_t>& out) {
            ++wholeReads;
            out = current;
            return true;
        };
        return true;
    });
    auto clip = AudioClips::Get("sound:Bgm");
    ASSERT_TRUE(clip);
    EXPECT_FLOAT_EQ(clip->Length(), 1.5f);
    EXPECT_FALSE(clip->BytesLoaded());

    World world;
    Node* n = world.CreateNode("Music");
    auto& src = n->Add<AudioSource>();
    // Turned off so that the explicit Play calls below are the only ones.
    src.PlayOnShow = false;
    src.Loop = true;
    src.SetClip(clip);
    src.Play();  // the null device: playing state only
    world.RunFrames(3, 0.02f);
    EXPECT_TRUE(src.IsPlaying());
    EXPECT_EQ(wholeReads, 0);

    ReadingDevice card;
    AudioDevice::SetCurrent(&card);
    src.Play();
    EXPECT_EQ(wholeReads, 1);
    EXPECT_EQ(card.bytesSeen, wav.size());
    EXPECT_EQ(clip->Bytes(), wav);
    src.Play();
    EXPECT_EQ(wholeReads, 1);  // read once

    // Data that no longer matches its header is refused, not played as something else.
    auto changed = AudioClips::Get("sound:Changed");
    ASSERT_TRUE(changed);
    // The header of this clip was taken from the 1.5 second sound. Swapping in 0.5 seconds before
    // its first Bytes call makes the loader return data of another size.
    current = audiotest::WavOfSeconds(0.5f);
    LogCapture cap;
    EXPECT_TRUE(changed->Bytes().empty());
    EXPECT_TRUE(cap.Contains("AudioClip error: sound:Changed changed since its header was read"));
    // card is declared after world and so is destroyed before it; the device pointer has to be
    // cleared while card still exists.
    AudioDevice::SetCurrent(nullptr);
    AudioClips::SetSource(nullptr);
}

}  // namespace
