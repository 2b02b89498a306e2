/*
 * Turns the sounds recipe file into lists of synthesizer voices and renders them to 16-bit mono
 * samples, which EncodeWav wraps as a WAV file. The SoundBook constructor parses and checks the
 * whole file up front, reducing tones, noise, chords, the notes of music parts and drum hits alike
 * to Voice records, so rendering needs nothing from the XML. Render then adds a definition's
 * voices into one buffer of doubles through RenderVoice, and only at the end scales the mix to the
 * wanted peak. Oscillator phases, noise state and filter memory last for a single voice, and noise
 * starts from a stored seed, so a definition renders the same way each time.
 */
#include "tools/contentbuilder/SoundBook.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "tools/contentbuilder/PictureBook.h"
#include "tools/contentbuilder/RecipeError.h"
#include "tools/contentbuilder/XmlFile.h"

namespace cb {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Band-limited step correction for square and saw waves (polyBLEP).
double PolyBlep(double t, double dt) {
    // t is the phase (0..1) and dt the phase step per sample. Only the sample just after a jump
    // and the one just before it are corrected: the result runs from -1 at t = 0 back to 0 at t =
    // dt. The two ranges cannot overlap because RenderVoice skips partials with dt of 0.5 or more.
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1;
    }
    // Here t becomes -1..0, so the correction climbs from 0 to 1 as the phase nears its wrap.
    if (t > 1 - dt) {
        t = (t - 1) / dt;
        return t * t + t + t + 1;
    }
    return 0;
}

// Topology-preserving state-variable filter: stable for any cutoff below Nyquist.
class Svf {
public:
    double Process(double x, double cutoff, double q, Voice::Filter mode) {
        // The clamp keeps the tangent's argument well short of a quarter turn, where it would
        // shoot to infinity, even when a recipe or a sweep asks for a higher cutoff.
        double g = std::tan(3.141592653589793 * std::clamp(cutoff, 10.0, SoundBook::kRate * 0.45) / SoundBook::kRate);
        double k = 1.0 / std::max(0.1, q);
        double a1 = 1 / (1 + g * (g + k)), a2 = g * a1, a3 = g * a2;
        double v3 = x - m_ic2, v1 = a1 * m_ic1 + a2 * v3, v2 = m_ic2 + a2 * m_ic1 + a3 * v3;
        // The two integrator memories must advance on each sample whatever the mode, so they are
        // updated before the output is chosen.
        m_ic1 = 2 * v1 - m_ic1;
        m_ic2 = 2 * v2 - m_ic2;
        if (mode == Voice::Filter::Lowpass) return v2;
        if (mode == Voice::Filter::Bandpass) return v1;
        return x - k * v1 - v2;  // highpass
    }

private:
    // Filter memory carried from sample to sample; it belongs to one voice, so voices must not
    // share an Svf.
    double m_ic1 = 0, m_ic2 = 0;
};

// Gain at t seconds into the voice: a linear rise to 1, an exponential fall towards sustain, then
// a linear release counted back from the voice's end. The factor -5 leaves about 0.7% of the fall
// after decay seconds: with sustain 0.5 the level is then about 0.503.
double Envelope(const Voice& v, double t) {
    double e;
    if (t < v.attack) e = t / v.attack;
    else if (v.decay > 0) e = v.sustain + (1 - v.sustain) * std::exp(-5 * (t - v.attack) / v.decay);
    else e = v.sustain;
    double untilEnd = v.length - t;
    // Multiplying, instead of starting a new ramp, lets the release begin at whatever level the
    // decay has reached, so there is no step. The release lies inside the voice's length, not
    // after it.
    if (v.release > 0 && untilEnd < v.release) e *= std::max(0.0, untilEnd / v.release);
    return e;
}

// Adds one voice to the mix. With wrap, samples past the end continue at the beginning, so in a 10
// s loop a note at 9.9 s lasting 0.3 s puts its last 0.2 s over the start and the seam stays
// seamless. Without wrap they are dropped.
void RenderVoice(const Voice& v, std::vector<double>& out, bool wrap) {
    const auto n = static_cast<long>(out.size());
    const long start = std::lround(v.at * SoundBook::kRate);
    const long count = std::lround(v.length * SoundBook::kRate);
    std::vector<double> phases(v.partials.size(), 0.0);
    // Xorshift can never leave the state 0, which would give a constant instead of noise, so a
    // zero seed becomes 1.
    std::uint32_t noise = v.seed ? v.seed : 1;
    Svf svf;
    for (long i = 0; i < count; ++i) {
        long idx = start + i;
        if (wrap) idx %= n;
        else if (idx >= n) break;
        double t = static_cast<double>(i) / SoundBook::kRate;
        double f = v.freq;
        // Glides by equal ratios per unit of time, which sounds like an even slide: 150 Hz to 45
        // Hz passes about 82 Hz halfway, not 97.5. A freqTo of 0 means no glide.
        if (v.freqTo > 0) f = v.freq * std::pow(v.freqTo / v.freq, t / v.length);
        // The depth is in semitones, hence the division by 12: a depth of 1 swings the pitch up by
        // about 5.9% and down by about 5.6%.
        if (v.vibratoDepth > 0) f *= std::pow(2.0, v.vibratoDepth * std::sin(kTwoPi * v.vibratoRate * t) / 12);
        double s = 0;
        if (v.wave == Voice::Wave::Noise) {
            noise ^= noise << 13, noise ^= noise >> 17, noise ^= noise << 5;  // xorshift32
            // Maps the 32-bit state to the range -1..1.
            s = static_cast<double>(noise) / 2147483648.0 - 1;
        } else {
            for (std::size_t p = 0; p < v.partials.size(); ++p) {
                // Without explicit ratios the partials are whole multiples: at 220 Hz, three
                // amplitudes sound at 220, 440 and 660 Hz. Inharmonic sounds give their own
                // ratios.
                double ratio = v.ratios.empty() ? static_cast<double>(p + 1) : v.ratios[p];
                double fp = f * ratio, dt = fp / SoundBook::kRate;
                // Such a partial would fold back as a false lower tone. The test runs per sample,
                // so during a glide a partial can drop out or come in; its phase waits unchanged
                // meanwhile.
                if (dt >= 0.5) continue;  // above Nyquist
                double ph = phases[p], w = 0;
                switch (v.wave) {
                    case Voice::Wave::Sine: w = std::sin(kTwoPi * ph); break;
                    // Runs from -1 at phase 0 to 1 at 0.5 and back. It has corners but no jumps,
                    // so it takes no step correction.
                    case Voice::Wave::Triangle: w = 1 - 4 * std::fabs(ph - 0.5); break;
                    // A square jumps twice per cycle, up at phase 0 and down at 0.5; the second
                    // correction is the first one shifted by half a cycle and subtracted.
                    case Voice::Wave::Square: w = (ph < 0.5 ? 1 : -1) + PolyBlep(ph, dt) - PolyBlep(std::fmod(ph + 0.5, 1.0), dt); break;
                    case Voice::Wave::Saw: w = 2 * ph - 1 - PolyBlep(ph, dt); break;
                    case Voice::Wave::Noise: break;
                }
                s += w * v.partials[p];
                // The phase is accumulated, not computed from t, so a glide or vibrato changes the
                // speed of the wave without making it jump.
                phases[p] = std::fmod(ph + dt, 1.0);
            }
        }
        if (v.filter != Voice::Filter::None) {
            // The cutoff sweeps by equal ratios like the pitch; a cutoffTo of 0 holds it still.
            double c = v.cutoffTo > 0 ? v.cutoff * std::pow(v.cutoffTo / v.cutoff, t / v.length) : v.cutoff;
            s = svf.Process(s, c, v.q, v.filter);
        }
        // The envelope comes after the filter, so the fade also silences any ringing of the
        // filter. Sums may exceed 1 here, as Render scales the finished mix.
        out[idx] += s * v.volume * Envelope(v, t);
    }
}

// Drum voices of the music's beat lines.
std::vector<Voice> Drum(const std::string& kind, double at, double volume, std::uint32_t seed) {
    // An unknown kind leaves this list empty; the <beat> parser relies on that to reject bad voice
    // names.
    std::vector<Voice> out;
    Voice v;
    v.at = at;
    v.seed = seed;
    if (kind == "kick") {
        v.wave = Voice::Wave::Sine, v.freq = 150, v.freqTo = 45, v.length = 0.32, v.attack = 0.002, v.decay = 0.18;
        v.sustain = 0, v.release = 0.05, v.volume = volume;
        out.push_back(v);
    } else if (kind == "snare") {
        v.wave = Voice::Wave::Noise, v.length = 0.2, v.attack = 0.001, v.decay = 0.09, v.sustain = 0, v.release = 0.04;
        v.filter = Voice::Filter::Bandpass, v.cutoff = 2200, v.q = 0.8, v.volume = volume * 1.4;
        out.push_back(v);
        // The snare is two voices: filtered noise and a short falling triangle tone. The copy
        // keeps the noise's envelope and also its bandpass, which therefore has to be switched off
        // for the tone.
        Voice b = v;
        b.wave = Voice::Wave::Triangle, b.freq = 200, b.freqTo = 150, b.length = 0.1, b.filter = Voice::Filter::None;
        b.volume = volume * 0.5;
        out.push_back(b);
    } else if (kind == "hat") {
        v.wave = Voice::Wave::Noise, v.length = 0.06, v.attack = 0.001, v.decay = 0.025, v.sustain = 0, v.release = 0.02;
        v.filter = Voice::Filter::Highpass, v.cutoff = 7000, v.q = 0.7, v.volume = volume * 0.8;
        out.push_back(v);
    } else if (kind == "shaker") {
        v.wave = Voice::Wave::Noise, v.length = 0.09, v.attack = 0.02, v.decay = 0.05, v.sustain = 0, v.release = 0.03;
        v.filter = Voice::Filter::Bandpass, v.cutoff = 5500, v.q = 1.2, v.volume = volume;
        out.push_back(v);
    }
    return out;
}

// A macro because the names must expand as separate items inside the braces of several Attrs
// lists. An attribute added to ReadVoiceBase belongs here too.
#define VOICE_ATTRS "wave", "volume", "attack", "decay", "sustain", "release", "vibrato", "partials", "ratios", \
                    "filter", "cutoff", "cutoff-to", "q", "seed"

double NonNeg(const Attrs& a, const char* name, double def) {
    double v = a.Num(name, static_cast<float>(def));
    if (v < 0) a.Fail(std::string("attribute '") + name + "' must not be negative");
    return v;
}

// Accepts a note name or a number of hertz. The two cannot be confused, since a note name starts
// with a letter from A to G and ends in its octave digit.
double ReadFreq(const Attrs& a, const std::string& text) {
    double hz;
    float f;
    if (NoteFrequency(text, hz)) return hz;
    if (ParseFloat(text, f) && f > 0 && f < 20000) return f;
    // No return follows, so this function depends on Fail never returning.
    a.Fail("\"" + text + "\" is neither a note name (A4, C#5, Eb3) nor a frequency in Hz");
}

// The sound-shaping attributes shared by tones, chords, noise and music parts.
Voice ReadVoiceBase(const Attrs& a, Voice::Wave defWave) {
    Voice v;
    v.wave = defWave;
    if (a.Has("wave")) {
        std::string w = a.Str("wave");
        if (w == "sine") v.wave = Voice::Wave::Sine;
        else if (w == "triangle") v.wave = Voice::Wave::Triangle;
        else if (w == "square") v.wave = Voice::Wave::Square;
        else if (w == "saw") v.wave = Voice::Wave::Saw;
        else if (w == "noise") v.wave = Voice::Wave::Noise;
        else a.Fail("unknown wave \"" + w + "\" (sine, triangle, square, saw or noise)");
    }
    v.volume = NonNeg(a, "volume", 0.5);
    // Even attack="0" gets a rise of half a millisecond, which keeps the voice from starting with
    // a hard step.
    v.attack = std::max(0.0005, NonNeg(a, "attack", 0.005));
    v.decay = NonNeg(a, "decay", 0.1);
    v.sustain = NonNeg(a, "sustain", 1);
    if (v.sustain > 1) a.Fail("attribute 'sustain' must be between 0 and 1");
    v.release = NonNeg(a, "release", 0.05);
    if (a.Has("vibrato")) {
        std::vector<float> vib = a.Nums("vibrato");
        if (vib.size() != 2 || vib[0] < 0 || vib[1] < 0) a.Fail("attribute 'vibrato' must be \"semitones hertz\"");
        v.vibratoDepth = vib[0], v.vibratoRate = vib[1];
    }
    if (a.Has("partials")) {
        std::vector<float> p = a.Nums("partials");
        if (p.empty() || p.size() > 32) a.Fail("attribute 'partials' needs 1 to 32 amplitudes");
        v.partials.assign(p.begin(), p.end());
    }
    if (a.Has("ratios")) {
        std::vector<float> r = a.Nums("ratios");
        // The count is compared with the voice's partials, so 'partials' must be read before
        // 'ratios'. RenderVoice indexes both lists with the same position.
        if (r.size() != v.partials.size()) a.Fail("attribute 'ratios' needs one ratio per partial");
        v.ratios.assign(r.begin(), r.end());
    }
    if (a.Has("filter")) {
        std::string f = a.Str("filter");
        if (f == "lowpass") v.filter = Voice::Filter::Lowpass;
        else if (f == "highpass") v.filter = Voice::Filter::Highpass;
        else if (f == "bandpass") v.filter = Voice::Filter::Bandpass;
        else if (f != "none") a.Fail("unknown filter \"" + f + "\" (none, lowpass, highpass or bandpass)");
    }
    v.cutoff = a.Num("cutoff", 2000);
    v.cutoffTo = a.Num("cutoff-to", 0);
    v.q = a.Num("q", 0.707f);
    // Checked even when no filter is chosen. A cutoff-to of 0 is allowed because it means no
    // sweep.
    if (v.cutoff <= 0 || v.cutoffTo < 0 || v.q <= 0) a.Fail("filter cutoff and q must be greater than 0");
    v.seed = static_cast<std::uint32_t>(a.Int("seed", 1));
    return v;
}

// Call after ReadVoiceBase, because the length is checked against the attack and release already
// in v. With the defaults 0.005 and 0.05 a voice must last at least 0.055 s; the small tolerance
// lets an exact fit pass despite rounding.
void ReadTiming(const Attrs& a, Voice& v) {
    v.at = NonNeg(a, "at", 0);
    v.length = a.ReqNum("length");
    if (v.length <= 0) a.Fail("attribute 'length' must be greater than 0");
    if (v.attack + v.release > v.length + 1e-6) a.Fail("attack plus release is longer than the length");
}

// Notes may be joined by '+' or by spaces, as in C4+E4+G4. Inside a <part> the spaces already
// separate the steps, so only '+' can build a chord there.
std::vector<double> ReadNotes(const Attrs& a, const std::string& text) {
    std::vector<double> out;
    std::string s = text;
    std::replace(s.begin(), s.end(), '+', ' ');
    for (const std::string& w : Words(s)) out.push_back(ReadFreq(a, w));
    if (out.empty()) a.Fail("no notes given");
    return out;
}

}  // namespace

bool NoteFrequency(const std::string& name, double& hz) {
    // Semitones above C, indexed from A. A and B get 9 and 11 because octave numbers change at C,
    // not at A.
    static const int kSemis[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    if (name.size() < 2 || name[0] < 'A' || name[0] > 'G') return false;
    int semi = kSemis[name[0] - 'A'];
    std::size_t i = 1;
    if (name[i] == '#') ++semi, ++i;
    else if (name[i] == 'b') --semi, ++i;
    // Exactly one octave digit must remain. The size test comes first, so a name like "A#" is
    // refused before the missing digit is read.
    if (i + 1 != name.size() || name[i] < '0' || name[i] > '9') return false;
    // A4 gives 12 * 5 + 9 = 69 and so 440 Hz; Eb3 gives 12 * 4 + 3 = 51, about 155.6 Hz. Cb4 gives
    // 59, the same as B3.
    int midi = 12 * (name[i] - '0' + 1) + semi;
    hz = 440.0 * std::pow(2.0, (midi - 69) / 12.0);
    return true;
}

SoundBook::SoundBook(const std::filesystem::path& path) : m_file(std::make_unique<XmlFile>(path)) {
    const XmlFile& f = *m_file;
    pugi::xml_node root = f.Root();
    if (std::string(root.name()) != "sounds") f.Fail(root, "the root element must be <sounds>, not <" + std::string(root.name()) + ">");
    for (pugi::xml_node n : root.children()) {
        if (n.type() == pugi::node_pcdata) f.Fail(n, "unexpected text inside <sounds>");
        if (n.type() != pugi::node_element) continue;
        std::string kind = n.name();
        auto def = std::make_unique<SoundDef>();
        def->line = f.LineOf(n);
        if (kind == "sound") {
            Attrs a(f, n, {"name", "package", "length", "peak"});
            def->name = a.ReqStr("name");
            def->packages = Words(a.Str("package", "sound"));
            def->length = a.ReqNum("length");
            def->peak = a.Num("peak", 0.8f);
            if (def->length <= 0 || def->length > 30) a.Fail("a sound's length must be between 0 and 30 seconds");
            for (pugi::xml_node c : n.children()) {
                if (c.type() == pugi::node_pcdata) f.Fail(c, "unexpected text inside <sound>");
                if (c.type() != pugi::node_element) continue;
                std::string ck = c.name();
                if (ck == "tone") {
                    Attrs ca(f, c, {"at", "length", "freq", "to", VOICE_ATTRS});
                    Voice v = ReadVoiceBase(ca, Voice::Wave::Sine);
                    ReadTiming(ca, v);
                    v.freq = ReadFreq(ca, ca.ReqStr("freq"));
                    if (ca.Has("to")) v.freqTo = ReadFreq(ca, ca.Str("to"));
                    def->voices.push_back(v);
                } else if (ck == "noise") {
                    Attrs ca(f, c, {"at", "length", VOICE_ATTRS});
                    if (ca.Has("wave")) ca.Fail("<noise> is always noise: drop 'wave'");
                    Voice v = ReadVoiceBase(ca, Voice::Wave::Noise);
                    ReadTiming(ca, v);
                    def->voices.push_back(v);
                } else if (ck == "chord") {
                    Attrs ca(f, c, {"at", "length", "notes", "spread", VOICE_ATTRS});
                    Voice v = ReadVoiceBase(ca, Voice::Wave::Sine);
                    ReadTiming(ca, v);
                    double spread = NonNeg(ca, "spread", 0);
                    std::vector<double> notes = ReadNotes(ca, ca.ReqStr("notes"));
                    for (std::size_t i = 0; i < notes.size(); ++i) {
                        Voice nv = v;
                        nv.freq = notes[i];
                        // Spread strums the chord: with 0.05 the notes of a triad start 0, 0.05
                        // and 0.1 s after 'at'. Each note also gets its own seed, so a chord of
                        // noise is not one noise stacked on itself.
                        nv.at = v.at + spread * i;
                        nv.seed = v.seed + static_cast<std::uint32_t>(i);
                        def->voices.push_back(nv);
                    }
                } else {
                    f.Fail(c, "unknown sound element <" + ck + "> (tone, noise or chord)");
                }
            }
        } else if (kind == "music") {
            Attrs a(f, n, {"name", "package", "bpm", "beats", "bars", "peak"});
            def->name = a.ReqStr("name");
            def->packages = Words(a.Str("package", "sound"));
            def->loop = true;
            def->peak = a.Num("peak", 0.8f);
            double bpm = a.ReqNum("bpm");
            int beats = a.Int("beats", 4), bars = a.Int("bars", 8);
            if (bpm < 30 || bpm > 300 || beats < 1 || beats > 16 || bars < 1 || bars > 256) a.Fail("music needs 30..300 bpm, 1..16 beats and 1..256 bars");
            // Seconds per beat, and the loop's length in beats: 120 bpm with 4 beats and 8 bars
            // gives 0.5 s, 32 beats and a 16 s loop.
            const double beat = 60.0 / bpm, total = static_cast<double>(beats) * bars;
            def->length = total * beat;
            // Needed besides the range checks above, which alone would allow 16 * 256 beats at 30
            // bpm, over two hours.
            if (def->length > 300) a.Fail("music longer than five minutes");
            // Raised for each note and each drum hit across all lines of this piece, so repeated
            // noise hits differ, yet the same recipe always yields the same seeds. Inserting a
            // line shifts the seeds of those after it.
            std::uint32_t seed = 100;
            for (pugi::xml_node c : n.children()) {
                if (c.type() == pugi::node_pcdata) f.Fail(c, "unexpected text inside <music>");
                if (c.type() != pugi::node_element) continue;
                std::string ck = c.name();
                if (ck == "part") {
                    Attrs ca(f, c, {"notes", "gate", "transpose", VOICE_ATTRS});
                    Voice base = ReadVoiceBase(ca, Voice::Wave::Triangle);
                    double gate = ca.Num("gate", 0.9f);
                    int transpose = ca.Int("transpose", 0);
                    if (gate <= 0 || gate > 4) ca.Fail("attribute 'gate' must be between 0 and 4");
                    // One token of the part: the notes sounding together, empty for a rest, and
                    // their length in beats.
                    struct Step { std::vector<double> notes; double beats; };
                    std::vector<Step> steps;
                    double cycle = 0;
                    for (const std::string& tok : Words(ca.ReqStr("notes"))) {
                        std::size_t colon = tok.rfind(':');
                        float len;
                        if (colon == std::string::npos || !ParseFloat(tok.substr(colon + 1), len) || len <= 0)
                            ca.Fail("note \"" + tok + "\" must be NOTE:BEATS, e.g. C5:1, C4+E4+G4:2 or -:1");
                        Step st{{}, len};
                        std::string head = tok.substr(0, colon);
                        if (head != "-") st.notes = ReadNotes(ca, head);
                        // Shifts by equal-tempered semitones: 12 doubles the frequency and -12
                        // halves it.
                        for (double& hz : st.notes) hz *= std::pow(2.0, transpose / 12.0);
                        steps.push_back(st);
                        cycle += len;
                    }
                    if (steps.empty()) ca.Fail("<part> has no notes");
                    // The part is repeated to fill the loop, so it must fit a whole number of
                    // times: 8 beats in 32 give 4 repeats, while 5 beats give 6.4 and fail. The
                    // test for reps below 1 also catches a part so long that the quotient is
                    // nearly 0.
                    double reps = total / cycle;
                    if (std::fabs(reps - std::round(reps)) > 1e-6 || reps < 1)
                        ca.Fail("the part lasts " + std::to_string(cycle) + " beats, which does not divide the " + std::to_string(total) + " beats of the loop");
                    // Position in beats, running on through the repeats; rests advance it too.
                    double pos = 0;
                    for (long r = 0; r < std::lround(reps); ++r)
                        for (const Step& st : steps) {
                            for (double hz : st.notes) {
                                Voice v = base;
                                v.freq = hz;
                                v.at = pos * beat;
                                // Gate scales the sounding time and the release is added after it:
                                // one beat at 120 bpm with gate 0.9 and release 0.05 lasts 0.5 *
                                // 0.9 + 0.05 = 0.5 s. A gate above 1 overlaps the next note, and
                                // RenderVoice wraps whatever passes the loop's end.
                                v.length = st.beats * beat * gate + base.release;
                                v.seed = ++seed;
                                def->voices.push_back(v);
                            }
                            pos += st.beats;
                        }
                } else if (ck == "beat") {
                    Attrs ca(f, c, {"voice", "pattern", "step", "volume"});
                    std::string voice = ca.ReqStr("voice");
                    // Builds a throwaway drum just to check the name.
                    if (Drum(voice, 0, 1, 1).empty()) ca.Fail("unknown drum voice \"" + voice + "\" (kick, snare, hat or shaker)");
                    std::string pattern = ca.ReqStr("pattern");
                    // Spaces only group the pattern for reading; they must go before its length is
                    // used to count steps.
                    pattern.erase(std::remove(pattern.begin(), pattern.end(), ' '), pattern.end());
                    double step = ca.Num("step", 0.25f), vol = NonNeg(ca, "volume", 0.5);
                    if (step <= 0 || pattern.empty()) ca.Fail("<beat> needs a pattern and a positive step");
                    for (char ch : pattern)
                        if (ch != 'x' && ch != 'o' && ch != '.') ca.Fail("beat patterns use x (hit), o (soft hit) and . (rest)");
                    // Sixteen characters at a step of 0.25 make a cycle of 4 beats, which fits a
                    // 32-beat loop 8 times.
                    double cycle = step * pattern.size(), reps = total / cycle;
                    if (std::fabs(reps - std::round(reps)) > 1e-6 || reps < 1)
                        ca.Fail("the pattern lasts " + std::to_string(cycle) + " beats, which does not divide the " + std::to_string(total) + " beats of the loop");
                    for (long r = 0; r < std::lround(reps); ++r)
                        for (std::size_t i = 0; i < pattern.size(); ++i) {
                            if (pattern[i] == '.') continue;
                            // Computed afresh from the repeat and step numbers, so rounding does
                            // not pile up over a long loop.
                            double at = (r * cycle + i * step) * beat;
                            // A soft hit has half the volume. The two voices of a snare share the
                            // one seed drawn for the hit.
                            for (const Voice& v : Drum(voice, at, pattern[i] == 'x' ? vol : vol * 0.5, ++seed)) def->voices.push_back(v);
                        }
                } else {
                    f.Fail(c, "unknown music element <" + ck + "> (part or beat)");
                }
            }
        } else {
            f.Fail(n, "unknown element <" + kind + "> (expected <sound> or <music>)");
        }
        // From here on the checks apply to sounds and music alike.
        if (!IsSafeName(def->name)) f.Fail(n, "sound name \"" + def->name + "\" may only hold letters, digits, '_' and '-'");
        for (const std::string& p : def->packages)
            if (!IsSafeName(p)) f.Fail(n, "package tag \"" + p + "\" may only hold letters, digits, '_' and '-'");
        if (def->peak <= 0 || def->peak > 1) f.Fail(n, "attribute 'peak' must be between 0 and 1");
        // Also catches music whose parts hold only rests.
        if (def->voices.empty()) f.Fail(n, "\"" + def->name + "\" makes no sound");
        // Names must be unique in the whole file, even between sounds that ship in different
        // packages.
        for (const auto& other : m_sounds)
            if (other->name == def->name) f.Fail(n, "sound \"" + def->name + "\" is already defined at line " + std::to_string(other->line));
        m_sounds.push_back(std::move(def));
    }
}

// Defined here, where XmlFile is a complete type, as the unique_ptr holding it needs for deletion.
SoundBook::~SoundBook() = default;

std::size_t SoundBook::SampleCount(const SoundDef& def) { return static_cast<std::size_t>(std::lround(def.length * kRate)); }

std::vector<std::int16_t> SoundBook::Render(const SoundDef& def) {
    std::vector<double> mix(SampleCount(def), 0.0);
    for (const Voice& v : def.voices) RenderVoice(v, mix, def.loop);
    // A loop gets no fade, as that would leave a dip each time it comes round; its tails were
    // wrapped to the start instead.
    if (!def.loop) {
        // A short fade at the very end so that a cut-off tail never clicks.
        std::size_t fade = std::min<std::size_t>(mix.size(), kRate / 200);
        for (std::size_t i = 0; i < fade; ++i) mix[mix.size() - 1 - i] *= static_cast<double>(i) / fade;
    }
    // Measured after the fade, on the samples that will really be used. Since the loudest one is
    // scaled to def.peak, voice volumes only matter relative to each other.
    double peak = 0;
    for (double s : mix) peak = std::max(peak, std::fabs(s));
    // A mix peaking at 2.0 with a wanted peak of 0.8 gets a gain of 0.4, so its loudest sample
    // becomes 26214. A silent mix gets 0, which avoids dividing by zero.
    double gain = peak > 0 ? def.peak / peak : 0;
    std::vector<std::int16_t> out(mix.size());
    for (std::size_t i = 0; i < mix.size(); ++i)
        out[i] = static_cast<std::int16_t>(std::clamp(std::lround(mix[i] * gain * 32767.0), -32768L, 32767L));
    return out;
}

// Writes a 44-byte header and then the samples. The fields describe one channel of 16 bits, so
// changing the sample format means changing the byte rate, frame size and bit depth together.
std::vector<std::uint8_t> EncodeWav(const std::vector<std::int16_t>& samples, int rate) {
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::vector<std::uint8_t> out(44 + static_cast<std::size_t>(dataBytes));
    std::size_t at = 0;
    // Writes the lowest byte first, as WAV requires, whatever the byte order of the machine.
    auto put = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out[at++] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    // Takes exactly four letters plus the terminator, which is not written; a tag of another
    // length does not compile.
    auto tag = [&](const char (&t)[5]) {
        for (int i = 0; i < 4; ++i) out[at++] = static_cast<std::uint8_t>(t[i]);
    };
    tag("RIFF");
    // The size of all that follows this field: the 44 header bytes less the first 8, plus the
    // samples.
    put(36 + dataBytes, 4);
    tag("WAVE");
    tag("fmt ");
    // The size of the format fields that follow, up to the "data" tag.
    put(16, 4);
    put(1, 2);  // PCM
    put(1, 2);  // mono
    put(static_cast<std::uint32_t>(rate), 4);
    put(static_cast<std::uint32_t>(rate) * 2, 4);  // bytes per second
    put(2, 2);                                      // bytes per frame
    put(16, 2);                                     // bits per sample
    tag("data");
    put(dataBytes, 4);
    // Negative samples go out in two's complement: -2 becomes 0xFFFE, stored as FE FF.
    for (std::int16_t v : samples) put(static_cast<std::uint16_t>(v), 2);
    return out;
}

}  // namespace cb
