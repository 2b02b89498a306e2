#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace cb {

class XmlFile;

// One synthesised event: a tone, a noise burst or a drum hit.
struct Voice {
    enum class Wave { Sine, Triangle, Square, Saw, Noise };
    Wave wave = Wave::Sine;
    double at = 0, length = 0.2;           // seconds
    double freq = 440, freqTo = 0;         // Hz; freqTo > 0 glides exponentially over the length
    double volume = 0.5;
    double attack = 0.005, decay = 0.1, sustain = 1, release = 0.05;
    double vibratoDepth = 0, vibratoRate = 0;  // semitones, Hz
    std::vector<double> partials{1};       // amplitudes of the harmonics (or of the ratios)
    std::vector<double> ratios;            // frequency ratios of the partials; empty = 1, 2, 3 ...
    enum class Filter { None, Lowpass, Highpass, Bandpass };
    Filter filter = Filter::None;
    double cutoff = 2000, cutoffTo = 0, q = 0.707;
    std::uint32_t seed = 1;
};

struct SoundDef {
    std::string name;
    std::vector<std::string> packages;
    int line = 0;
    bool loop = false;        // music: the tails of the last notes wrap round to the start
    double length = 0;        // seconds (music: whole bars)
    double peak = 0.8;        // the loudest sample after normalising
    std::vector<Voice> voices;
};

// The sounds recipe file: short effects and looping music, synthesised to 16-bit mono PCM.
// Usage: SoundBook book(path); auto pcm = SoundBook::Render(*book.Sounds()[0]); auto wav = EncodeWav(pcm);
class SoundBook {
public:
    static constexpr int kRate = 44100;

    explicit SoundBook(const std::filesystem::path& path);  // throws RecipeError naming file:line
    ~SoundBook();

    const std::vector<std::unique_ptr<SoundDef>>& Sounds() const { return m_sounds; }
    static std::vector<std::int16_t> Render(const SoundDef& def);
    static std::size_t SampleCount(const SoundDef& def);

private:
    std::unique_ptr<XmlFile> m_file;
    std::vector<std::unique_ptr<SoundDef>> m_sounds;
};

// RIFF/WAVE, PCM, 16-bit, mono.
std::vector<std::uint8_t> EncodeWav(const std::vector<std::int16_t>& samples, int rate);

// "A4" = 440 Hz, "C#5", "Eb3"; false when the text is not a note name.
bool NoteFrequency(const std::string& name, double& hz);

}  // namespace cb
