#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

class AudioDevice;

// A sound as loaded from a content package: the encoded bytes (WAV or Ogg Vorbis) and what their
// headers say. The device decodes the bytes to its own format when the clip is first played. A
// clip made from its header alone knows its format and length and reads its bytes only when a
// device asks for them (Bytes()), so a run without a sound card reads no sound data.
// Usage: auto clip = AudioClip::FromBytes("sound", "Btn", bytes); if (clip) src.SetClip(clip);
class AudioClip {
public:
    enum class Format { Wav, OggVorbis };

    // Checks the headers and reads the length; null (with one error line naming the clip) when
    // the bytes are neither a well-formed WAV nor an Ogg Vorbis stream.
    static std::shared_ptr<AudioClip> FromBytes(std::string tag, std::string name, std::vector<uint8_t> bytes);
    // Fills bytes with the whole encoded sound; false when it can no longer be read.
    using Loader = std::function<bool(std::vector<uint8_t>& bytes)>;
    // From the first bytes of a sound (head) of totalSize bytes; load fetches the whole on first
    // use. WAV headers are enough; other formats (or a header longer than head) are loaded now.
    static std::shared_ptr<AudioClip> FromHeader(std::string tag, std::string name, std::vector<uint8_t> head, uint64_t totalSize,
                                                 Loader load);

    AudioClip(const AudioClip&) = delete;
    AudioClip& operator=(const AudioClip&) = delete;

    const std::string& Name() const { return m_name; }
    const std::string& Tag() const { return m_tag; }
    std::string Ref() const { return m_tag.empty() ? m_name : m_tag + ":" + m_name; }  // "tag:name"
    Format GetFormat() const { return m_format; }
    int SampleRate() const { return m_rate; }
    int Channels() const { return m_channels; }
    int BitsPerSample() const { return m_bits; }  // WAV only; 0 for Ogg
    uint64_t Frames() const { return m_frames; }  // samples per channel
    float Length() const { return m_rate > 0 ? float(double(m_frames) / m_rate) : 0.f; }  // seconds
    // The whole encoded sound, read on first use for a clip made from its header (empty, with one
    // error line, when it cannot be read then).
    const std::vector<uint8_t>& Bytes() const;
    bool BytesLoaded() const { return m_loaded; }
    // WAV: offset and size of the sample data inside Bytes().
    size_t DataOffset() const { return m_dataOffset; }
    size_t DataSize() const { return m_dataSize; }

    // The decoded form a device keeps for this clip; belongs to that device only.
    void* DeviceData(const AudioDevice& device) const;
    void SetDeviceData(const AudioDevice& device, std::shared_ptr<void> data) const;

    // Header parsing on its own, for callers that hold bytes; false with the reason in *error.
    struct Info {
        Format format = Format::Wav;
        int rate = 0, channels = 0, bits = 0;
        uint64_t frames = 0;
        size_t dataOffset = 0, dataSize = 0;
    };
    static bool Inspect(const std::vector<uint8_t>& bytes, Info& info, std::string* error);

private:
    AudioClip() = default;
    static std::shared_ptr<AudioClip> Make(std::string tag, std::string name, const Info& info);

    std::string m_tag;
    std::string m_name;
    Format m_format = Format::Wav;
    int m_rate = 0;
    int m_channels = 0;
    int m_bits = 0;
    uint64_t m_frames = 0;
    size_t m_dataOffset = 0;
    size_t m_dataSize = 0;
    mutable std::vector<uint8_t> m_bytes;
    mutable Loader m_load;
    mutable bool m_loaded = false;
    mutable uint64_t m_deviceSerial = 0;
    mutable std::shared_ptr<void> m_deviceData;
};

}  // namespace eng
