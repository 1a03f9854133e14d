// Playing a score: the sequencer, the instruments and the room. Everything renders in blocks of
// 32 frames with no allocation after the first block; a busy passage of a dozen voices costs a
// few hundredths of a millisecond per game frame.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "engine/audio/music.hpp"
#include "engine/core/log.hpp"

namespace km::music {
namespace {

constexpr float kTau = 6.28318530718f;
// Notes start on block boundaries, so this is also the timing grid: 32 frames at 48 kHz are about
// 0.67 ms.
constexpr int kBlock = 32;
// The limit on notes sounding at once; beyond it Free takes over a voice that is still in use.
constexpr int kVoices = 40;
constexpr int kStringFrames = 2048;   // the longest plucked string: 23 Hz at 48 kHz

// One period of a sine, read with linear interpolation from a 32-bit phase.
struct SineTable {
    static constexpr int kBits = 11;
    // One entry more than the 2048 steps, so that reading t[i + 1] in the last step stays inside
    // the table.
    std::array<float, (1 << kBits) + 1> t{};
    SineTable() {
        for (int i = 0; i <= (1 << kBits); ++i) t[i] = std::sin(kTau * i / (1 << kBits));
    }
    float operator()(uint32_t phase) const {
        // The top 11 bits pick the entry and the lower 21 the fraction between two: a quarter
        // turn, 0x40000000, gives entry 512, where the sine is 1.
        const uint32_t i = phase >> (32 - kBits);
        const float f = static_cast<float>(phase & ((1u << (32 - kBits)) - 1)) * (1.f / (1u << (32 - kBits)));
        return t[i] + (t[i + 1] - t[i]) * f;
    }
};
const SineTable kSine;

constexpr double kPhaseUnit = 4294967296.0;   // one turn
// The phase added per frame, where overflow of the 32 bits is simply the next turn: 440 Hz at 48
// kHz gives 39370533.
inline uint32_t PhaseStep(double hz, double rate) { return static_cast<uint32_t>(hz / rate * kPhaseUnit); }
// Signed, so the offset must stay within half a turn either way; 3 rad gives about 2.05 billion,
// just under the limit of 2.147 billion. Cast to unsigned and added to a phase, a negative offset
// moves it back by wrapping.
inline int32_t PhaseOffset(float radians) { return static_cast<int32_t>(radians * static_cast<float>(kPhaseUnit / kTau)); }

struct Rng {
    uint32_t s;
    // A xorshift generator scaled to -1..1. The state must not be 0, because the shifts would then
    // leave it at 0 for good.
    float operator()() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return static_cast<float>(s) / 2147483648.f - 1.f;
    }
};

// Equal temperament around note 69: 69 gives 440 Hz, 81 gives 880 Hz and 60 about 261.6 Hz.
float Hz(int pitch) { return 440.f * std::exp2((pitch - 69) / 12.f); }

// A saw wave with its step smoothed (polyBLEP), so high notes do not alias.
inline float Saw(float& t, float dt) {
    // The phase t counts turns from 0 to 1 and belongs to the caller; dt is the turns per frame
    // and must stay below 1, since just one turn is taken off.
    t += dt;
    if (t >= 1.f) t -= 1.f;
    float v = 2.f * t - 1.f;
    // The correction reaches one frame to either side of the jump. Right at t = 0 the raw value of
    // -1 gets 1 added and becomes 0, the middle of the step.
    if (t < dt) {
        float x = t / dt;
        v -= x + x - x * x - 1.f;
    } else if (t > 1.f - dt) {
        float x = (t - 1.f) / dt;
        v -= x * x + x + x + 1.f;
    }
    return v;
}

// The coefficient c for a filter of the form y += (x - y) * c. Capping the frequency at 0.45 of
// the rate keeps it at or below about 0.94; 5200 Hz at 48 kHz gives about 0.49.
inline float OnePoleCoef(float hz, float rate) { return 1.f - std::exp(-kTau * std::min(hz, rate * 0.45f) / rate); }

// One struct serves all the instruments, so a field's meaning depends on the sound: index is a
// modulation depth for the electric piano and the bell but the click level for the kick, and aux
// is an extra part with a decay of its own. Start sets what a sound needs, and Play must read it
// the same way.
struct Voice {
    bool on = false;
    Sound sound = Sound::EPiano;
    int instrument = 0;
    int64_t age = 0;          // frames since the note began
    int64_t releaseAt = 0;    // frames after which the note lets go
    bool releasing = false;
    float vel = 1, gainL = 0, gainR = 0, sendRoom = 0, sendEcho = 0;
    // The envelope level is env. An attackStep of 1 or more means no attack, and a sustain of 0
    // lets the voice end by its own decay before the note is released.
    float env = 0, attackStep = 1, decay = 1, sustain = 0, release = 0.999f;
    float freq = 440;
    uint32_t p1 = 0, p2 = 0, p3 = 0, s1 = 0, s2 = 0, s3 = 0;
    float t1 = 0, t2 = 0, t3 = 0, dt1 = 0, dt2 = 0;
    float lp1 = 0, lp2 = 0, bp = 0, lpCoef = 1, index = 0, indexDecay = 1, aux = 0, auxDecay = 1;
    Rng rng{1};
    // The plucked string: a delay line with a damped averaging loop and a fractional tuner.
    std::vector<float> line;
    // The part of line in use, which sets the string's pitch; the buffer itself keeps its full
    // size.
    int lineLen = 0, linePos = 0;
    float loopGain = 0.996f, tuneC = 0, tuneX1 = 0, tuneY1 = 0, prev = 0, bright = 0.5f;
};

// A feedback-delay room: four lines mixed through a Hadamard matrix, damped highs, a short
// pre-delay. Mono in, stereo out.
class Room {
public:
    void Init(float rate, float seconds) {
        // At 48 kHz the lengths are primes, so the repeats of the four lines seldom fall together
        // and ring as one tone.
        const int lens[4] = {1559, 1877, 2243, 2749};
        const float scale = rate / 48000.f;
        for (int i = 0; i < 4; ++i) {
            len_[i] = std::max(64, static_cast<int>(lens[i] * scale));
            line_[i].assign(static_cast<size_t>(len_[i]), 0.f);
            // Each line loses 60 dB in the given seconds whatever its length, so longer lines get
            // a lower gain. 1559 frames at 48 kHz with 1.8 s give about 0.883 per pass.
            gain_[i] = std::pow(10.f, -3.f * len_[i] / (seconds * rate));
        }
        pre_.assign(static_cast<size_t>(std::max(1, static_cast<int>(0.018f * rate))), 0.f);
        damp_ = OnePoleCoef(5200.f, rate);
    }
    void Process(float in, float& l, float& r) {
        // The old sample is read before the new one takes its slot, which makes the delay the full
        // length of the buffer, about 18 ms.
        float x = pre_[prePos_];
        pre_[prePos_] = in;
        if (++prePos_ == static_cast<int>(pre_.size())) prePos_ = 0;
        float y[4];
        for (int i = 0; i < 4; ++i) {
            float v = line_[i][pos_[i]];
            // The low-pass sits inside the feedback path, so the highs lose a little more on every
            // pass.
            state_[i] += (v - state_[i]) * damp_;
            y[i] = state_[i];
        }
        // The matrix keeps the energy unchanged: an input of 1 on a single line becomes four
        // values of size 0.5, whose squares add up to 1. The decay therefore rests on gain_ and
        // the damping alone; larger factors here could make the room grow without end.
        const float h0 = 0.5f * (y[0] + y[1] + y[2] + y[3]);
        const float h1 = 0.5f * (y[0] - y[1] + y[2] - y[3]);
        const float h2 = 0.5f * (y[0] + y[1] - y[2] - y[3]);
        const float h3 = 0.5f * (y[0] - y[1] - y[2] + y[3]);
        const float h[4] = {h0, h1, h2, h3};
        for (int i = 0; i < 4; ++i) {
            line_[i][pos_[i]] = x + h[i] * gain_[i];
            if (++pos_[i] == len_[i]) pos_[i] = 0;
        }
        // Left and right take different pairs of lines, which is what makes a wide stereo tail out
        // of a mono input.
        l = 0.6f * (y[0] + y[2]);
        r = 0.6f * (y[1] + y[3]);
    }

private:
    std::vector<float> line_[4], pre_;
    int len_[4]{}, pos_[4]{}, prePos_ = 0;
    float gain_[4]{}, state_[4]{}, damp_ = 1;
};

// A ping-pong echo: the left line feeds the right and back, darker on every pass.
class Echo {
public:
    void Init(float rate, float seconds, float feedback) {
        // The lower limit keeps the line from being empty, and the upper one bounds the memory to
        // 2.5 s.
        len_ = std::clamp(static_cast<int>(seconds * rate), 16, static_cast<int>(rate * 2.5f));
        l_.assign(static_cast<size_t>(len_), 0.f);
        r_.assign(static_cast<size_t>(len_), 0.f);
        fb_ = feedback;
        damp_ = OnePoleCoef(3500.f, rate);
    }
    void Process(float in, float& l, float& r) {
        float a = l_[pos_], b = r_[pos_];
        lpL_ += (a - lpL_) * damp_;
        lpR_ += (b - lpR_) * damp_;
        // The input enters on the left only. With a delay of 0.5 s a click is heard on the left
        // after 0.5 s, on the right after 1 s, and on the left again after 1.5 s, by then scaled
        // by fb_.
        l_[pos_] = in + lpR_ * fb_;
        r_[pos_] = lpL_;
        if (++pos_ == len_) pos_ = 0;
        l = lpL_;
        r = lpR_;
    }

private:
    std::vector<float> l_, r_;
    int len_ = 16, pos_ = 0;
    float fb_ = 0.3f, damp_ = 1, lpL_ = 0, lpR_ = 0;
};

class MusicStream : public AudioStream {
public:
    explicit MusicStream(std::shared_ptr<const Score> score) : score_(std::move(score)) {}

    // The playback rate, the last argument, is ignored, so the pitch of an audio voice does not
    // change the tempo or tuning of the music.
    void Render(float* out, int frames, int sampleRate, float) override {
        // rate_ starts at 0, so the first call sizes the buffers here, before anything below uses
        // them.
        if (sampleRate != rate_) Init(sampleRate);
        const Score& s = *score_;
        // At 100 beats a minute and 48 kHz a beat lasts 28800 frames, so this is 1/28800.
        const double beatsPerFrame = 1.0 / (s.secondsPerBeat() * rate_);
        for (int base = 0; base < frames; base += kBlock) {
            const int n = std::min(kBlock, frames - base);
            // Notes due before the end of the block start on its first frame, so a note can come
            // early by less than one block.
            const double end = beat_ + n * beatsPerFrame;
            while (next_ < s.notes.size() && s.notes[next_].beat < end) Start(s.notes[next_++], beatsPerFrame);
            // The voices add into these four buses, so what the last block left in them has to be
            // cleared first.
            std::fill(dryL_.begin(), dryL_.begin() + n, 0.f);
            std::fill(dryR_.begin(), dryR_.begin() + n, 0.f);
            std::fill(room_.begin(), room_.begin() + n, 0.f);
            std::fill(echo_.begin(), echo_.begin() + n, 0.f);
            for (Voice& v : voices_)
                if (v.on) Play(v, n);
            float* o = out + 2 * base;
            for (int i = 0; i < n; ++i) {
                float el, er, rl, rr;
                // The echo runs before the room because part of its output is sent on into the
                // reverb.
                echoBus_.Process(echo_[i], el, er);
                roomBus_.Process(room_[i] + 0.35f * (el + er), rl, rr);
                o[2 * i] = Soft((dryL_[i] + el + rl) * s.gain);
                o[2 * i + 1] = Soft((dryR_[i] + er + rr) * s.gain);
            }
            beat_ = end;
            if (beat_ >= s.lengthBeats) {
                // The overshoot is carried over to keep time: in a form of 64 beats that loops
                // from 16, beat 64.001 becomes 16.001.
                beat_ = s.loopBeat + (beat_ - s.lengthBeats);
                // The search needs the notes sorted by beat. It goes by loopBeat and not by beat_,
                // so that notes inside the overshoot still start in the next block. Voices already
                // sounding are left alone and ring across the seam.
                next_ = static_cast<size_t>(std::lower_bound(s.notes.begin(), s.notes.end(), s.loopBeat,
                                                             [](const Note& a, double b) { return a.beat < b; }) -
                                            s.notes.begin());
            }
        }
    }

private:
    static float Soft(float x) {
        // The curve resembles tanh and reaches exactly 1 at 3, as 3 * 36 / 108; past that it would
        // go on rising, so the input is clamped first. The output therefore stays within -1..1.
        x = std::clamp(x, -3.f, 3.f);
        return x * (27.f + x * x) / (27.f + 9.f * x * x);
    }

    void Init(int rate) {
        rate_ = rate;
        const Score& s = *score_;
        roomBus_.Init(static_cast<float>(rate), s.roomSeconds);
        echoBus_.Init(static_cast<float>(rate), static_cast<float>(s.echoBeats * s.secondsPerBeat()), s.echoFeedback);
        for (auto* b : {&dryL_, &dryR_, &room_, &echo_}) b->assign(kBlock, 0.f);
        // Any voice may later be given a plucked string, so all of them get a line now and Start
        // has nothing to allocate.
        for (Voice& v : voices_) v.line.assign(kStringFrames, 0.f);
    }

    Voice& Free() {
        Voice* best = nullptr;
        for (Voice& v : voices_)
            if (!v.on) return v;
        // All busy: take the quietest of those letting go, else the oldest.
        for (Voice& v : voices_)
            if (v.releasing && (!best || v.env < best->env)) best = &v;
        if (best) return *best;
        // Reached only when every voice is still held; the one that has sounded longest is cut off
        // and reused.
        for (Voice& v : voices_)
            if (!best || v.age > best->age) best = &v;
        return *best;
    }

    void Start(const Note& note, double beatsPerFrame) {
        // The index is used unchecked, so the score must hold only notes that name an existing
        // instrument.
        const Instrument& in = score_->instruments[note.instrument];
        Voice& v = Free();
        // The line is taken out before the reset and put back after it; a plain Voice{} would drop
        // the buffer that Pluck writes into.
        std::vector<float> line = std::move(v.line);
        v = Voice{};
        v.line = std::move(line);
        v.on = true;
        v.sound = in.sound;
        v.instrument = note.instrument;
        v.vel = note.velocity;
        // Beats turned into frames: 2 beats at 100 beats a minute and 48 kHz are 57600.
        v.releaseAt = static_cast<int64_t>(note.length / beatsPerFrame);
        // The running count gives successive notes different seeds, so repeated drum hits do not
        // have identical noise.
        v.rng.s = 0x2545f491u ^ static_cast<uint32_t>(++started_ * 2654435761u);
        const float pan = std::clamp(in.pan + note.pan, -1.f, 1.f);
        // The pan of -1..1 becomes an angle from 0 to a quarter turn. The factor of 1.414 below
        // makes both sides equal to g in the centre, while a note hard left gets 1.414 g and 0.
        const float angle = (pan + 1.f) * 0.25f * 3.14159265f;   // equal power
        const float g = in.gain * note.velocity;
        v.gainL = g * std::cos(angle) * 1.41421356f;
        v.gainR = g * std::sin(angle) * 1.41421356f;
        v.sendRoom = in.reverb;
        v.sendEcho = in.delay;
        v.freq = Hz(note.pitch);
        const float rate = static_cast<float>(rate_);
        // Only a negative value selects the sound's own time; 0 is a valid setting and means at
        // once.
        auto seconds = [&](float own, float given) { return given >= 0 ? given : own; };
        // Decay and release times are given as the time to fall 60 dB, where a voice ends.
        auto perFrame = [&](float t60) { return t60 > 0 ? std::exp(-6.9078f / (t60 * rate)) : 0.f; };
        // The time to fall to about 37 %, unlike perFrame, which takes the time to fall 60 dB. The
        // same curve with a tau of 0.35 s is 60 dB down after some 2.4 s.
        auto perFrameTau = [&](float tau) { return tau > 0 ? std::exp(-1.f / (tau * rate)) : 0.f; };
        // A rise of 2 ms at 48 kHz gives a step of 1/96. The 1e-9 passed by the struck sounds
        // gives a step far above 1, which Env treats as no attack.
        auto setAttack = [&](float s) { v.attackStep = s > 0 ? 1.f / (s * rate) : 1.f; };
        // Every sound decays toward its sustain level from the end of its attack.
        const float pitchScale = std::sqrt(261.6f / std::max(v.freq, 30.f));   // high notes die sooner
        switch (in.sound) {
        case Sound::EPiano:
            setAttack(seconds(0.002f, in.attack));
            // Middle C has a pitchScale of about 1 and decays in 4 s, two octaves higher it is 2
            // s, and two octaves lower the 8 s are cut to 7.
            v.decay = perFrame(std::clamp(4.f * pitchScale, 1.5f, 7.f));
            v.release = perFrame(seconds(0.45f, in.release));
            // Carrier and modulator run at the same frequency, which keeps the overtones harmonic;
            // s3 is the tine, two octaves up.
            v.s1 = v.s2 = PhaseStep(v.freq, rate);
            v.s3 = PhaseStep(v.freq * 4.f, rate);
            v.index = 1.5f + 1.5f * note.velocity;   // at most 3 rad: the phase offset's range
            v.indexDecay = perFrameTau(0.35f);
            v.aux = 0.4f * note.velocity;   // the tine's ping
            v.auxDecay = perFrameTau(0.08f);
            break;
        case Sound::Bell:
            setAttack(seconds(0.001f, in.attack));
            v.decay = perFrame(std::clamp(5.f * pitchScale, 1.5f, 8.f));
            v.release = perFrame(seconds(2.f, in.release));
            v.s1 = PhaseStep(v.freq, rate);
            // A modulator at 3.5 times the note puts overtones between the harmonics, which gives
            // the metallic ring.
            v.s2 = PhaseStep(v.freq * 3.5f, rate);
            v.index = 1.4f + 1.2f * note.velocity;
            v.indexDecay = perFrameTau(0.5f);
            break;
        case Sound::Pluck: {
            setAttack(1e-9f);
            // The envelope stays at 1 because the string loop does the decaying; a plucked voice
            // is freed only after its release.
            v.decay = 1.f;
            v.sustain = 1.f;
            v.release = perFrame(seconds(0.4f, in.release));
            const float period = rate / std::clamp(v.freq, 24.f, 4000.f);
            const float loopLen = period - 0.5f;   // the averaging filter adds half a frame
            // The 0.1 keeps the remainder between 0.1 and 1.1 frames, where the tuner works well.
            // For 440 Hz at 48 kHz the period is 109.09, loopLen 108.59 and lineLen 108, leaving
            // 0.59 and a tuneC of about 0.257.
            v.lineLen = std::clamp(static_cast<int>(loopLen - 0.1f), 2, kStringFrames);
            const float frac = loopLen - v.lineLen;
            v.tuneC = (1.f - frac) / (1.f + frac);
            const float ring = std::clamp(3.0f * pitchScale, 0.8f, 6.f);   // s to -60 dB
            // The sound passes the loop once per period, so the 60 dB are spread over ring * freq
            // passes; at 440 Hz that is about 0.993 each.
            v.loopGain = std::pow(10.f, -3.f / (ring * v.freq));
            v.bright = 0.45f + 0.5f * note.velocity;
            const float c = in.cutoff > 0 ? OnePoleCoef(in.cutoff, rate) : 0.5f + 0.45f * note.velocity;
            float lp = 0, mean = 0;
            for (int i = 0; i < v.lineLen; ++i) {
                // The string starts as noise through a low-pass that opens with velocity, so
                // harder notes are brighter.
                lp += (v.rng() - lp) * c;
                v.line[i] = lp;
                mean += lp;
            }
            mean /= v.lineLen;
            // A constant offset would pass the averaging filter undamped and linger in the loop,
            // so the mean is taken out.
            for (int i = 0; i < v.lineLen; ++i) v.line[i] -= mean;
            break;
        }
        case Sound::Pad:
            setAttack(seconds(0.7f, in.attack));
            v.decay = perFrame(8.f);
            v.sustain = 0.8f;
            v.release = perFrame(seconds(1.8f, in.release));
            // The two saws sit 7 cents above and below the note; at 440 Hz they are about 3.6 Hz
            // apart and beat slowly.
            v.dt1 = v.freq * std::exp2(7.f / 1200.f) / rate;
            v.dt2 = v.freq * std::exp2(-7.f / 1200.f) / rate;
            // Random starting phases, mapped from -1..1 to 0..1, keep the two saws from starting
            // in step on every note.
            v.t1 = 0.5f * (v.rng() + 1.f);
            v.t2 = 0.5f * (v.rng() + 1.f);
            v.s3 = PhaseStep(v.freq * 0.5f, rate);
            v.lpCoef = OnePoleCoef(in.cutoff > 0 ? in.cutoff : 1600.f, rate);
            // The sway runs at 0.15 to 0.35 Hz, drawn anew for each note so that the notes of a
            // chord drift apart.
            v.s1 = PhaseStep(0.15 + 0.1 * (v.rng() + 1), rate);   // the filter's slow sway
            break;
        case Sound::Bass:
            setAttack(seconds(0.004f, in.attack));
            v.decay = perFrame(2.5f);
            v.sustain = 0.7f;
            v.release = perFrame(seconds(0.3f, in.release));
            v.s1 = PhaseStep(v.freq, rate);
            v.s2 = PhaseStep(v.freq * 2.f, rate);
            v.lpCoef = OnePoleCoef(in.cutoff > 0 ? in.cutoff : 1100.f, rate);
            break;
        case Sound::Lead:
            setAttack(seconds(0.03f, in.attack));
            v.decay = perFrame(5.f);
            v.sustain = 0.75f;
            v.release = perFrame(seconds(0.6f, in.release));
            v.s1 = PhaseStep(v.freq, rate);
            v.s2 = PhaseStep(5.3, rate);   // vibrato
            v.lpCoef = OnePoleCoef(in.cutoff > 0 ? in.cutoff : 3200.f, rate);
            break;
        case Sound::Kick:
            setAttack(1e-9f);
            v.decay = perFrame(1.1f);
            // With release equal to decay, the written length of a drum note does not alter how it
            // dies away.
            v.release = v.decay;
            v.aux = 1.f;
            v.auxDecay = perFrameTau(0.03f);   // the pitch drop
            v.index = 1.f;                     // the click
            v.indexDecay = perFrameTau(0.002f);
            break;
        case Sound::Snare:
            setAttack(1e-9f);
            v.decay = perFrame(0.6f);
            v.release = v.decay;
            v.s1 = PhaseStep(185.0, rate);
            v.aux = 1.f;
            v.auxDecay = perFrameTau(0.045f);
            v.lpCoef = OnePoleCoef(in.cutoff > 0 ? in.cutoff : 2400.f, rate);
            break;
        case Sound::Rim:
            setAttack(1e-9f);
            v.decay = perFrame(0.08f);
            v.release = v.decay;
            v.s1 = PhaseStep(1650.0, rate);
            v.s2 = PhaseStep(820.0, rate);
            break;
        case Sound::Hat:
        case Sound::OpenHat:
            setAttack(1e-9f);
            v.decay = perFrame(in.sound == Sound::Hat ? 0.22f : 1.2f);
            v.release = v.decay;
            v.lpCoef = OnePoleCoef(in.cutoff > 0 ? in.cutoff : 7000.f, rate);
            break;
        case Sound::Shaker:
            setAttack(seconds(0.012f, in.attack));
            v.decay = perFrame(0.28f);
            v.release = v.decay;
            v.lpCoef = OnePoleCoef(in.cutoff > 0 ? in.cutoff : 5500.f, rate);
            break;
        }
    }

    // The envelope's next value; false once the voice is silent for good.
    static inline float Env(Voice& v) {
        // Once set, the release stays on. A note shorter than one frame is released while env is
        // still 0 and so makes no sound.
        if (!v.releasing && v.age >= v.releaseAt) v.releasing = true;
        if (v.releasing) {
            // The release falls from the level reached so far, so a note let go during its attack
            // does not jump.
            v.env *= v.release;
        } else if (v.attackStep < 1.f && v.age * v.attackStep < 1.f) {
            v.env = std::min(1.f, v.env + v.attackStep);
        } else {
            v.env = v.sustain + (v.env - v.sustain) * v.decay;
            // Without an attack the first frame goes straight to full level, and the decay begins
            // with the second.
            if (v.attackStep >= 1.f && v.age == 0) v.env = 1.f;
        }
        ++v.age;
        return v.env;
    }

    void Play(Voice& v, int n) {
        // The voice is rendered in mono here and is panned and sent to the buses at the end, so n
        // must not exceed kBlock.
        float buf[kBlock];
        const float rate = static_cast<float>(rate_);
        switch (v.sound) {
        case Sound::EPiano:
            for (int i = 0; i < n; ++i) {
                const float e = Env(v);
                const float mod = kSine(v.p2) * v.index;
                // The depth settles at 0.15 and not at 0, so a held note keeps a little colour.
                v.index = 0.15f + (v.index - 0.15f) * v.indexDecay;
                const float tone = kSine(v.p1 + static_cast<uint32_t>(PhaseOffset(mod)));
                const float tine = kSine(v.p3) * v.aux;
                v.aux *= v.auxDecay;
                v.p1 += v.s1;
                v.p2 += v.s2;
                v.p3 += v.s3;
                buf[i] = (tone + tine) * e * 0.5f;
            }
            break;
        case Sound::Bell:
            for (int i = 0; i < n; ++i) {
                const float e = Env(v);
                const float mod = kSine(v.p2) * v.index;
                v.index *= v.indexDecay;
                buf[i] = kSine(v.p1 + static_cast<uint32_t>(PhaseOffset(mod))) * e * 0.45f;
                v.p1 += v.s1;
                v.p2 += v.s2;
            }
            break;
        case Sound::Pluck:
            for (int i = 0; i < n; ++i) {
                const float e = Env(v);
                const float x = v.line[v.linePos];
                // Brightness blends the plain delay with its two-point average.
                const float avg = 0.5f * (x + v.prev);
                float y = (v.bright * 0.5f * x + (1.f - v.bright * 0.5f) * avg) * v.loopGain;
                v.prev = x;
                // A first-order all-pass: it leaves the level of every frequency alone but adds
                // the fraction of a frame that the whole-numbered line length cannot give, so high
                // notes stay in tune.
                const float tuned = v.tuneC * y + v.tuneX1 - v.tuneC * v.tuneY1;
                v.tuneX1 = y;
                v.tuneY1 = tuned;
                // Written back into the slot just read, so it returns after lineLen frames.
                v.line[v.linePos] = tuned;
                if (++v.linePos >= v.lineLen) v.linePos = 0;
                buf[i] = x * e * 0.9f;
            }
            break;
        case Sound::Pad: {
            // The filter sways slowly, once per block is enough.
            const float sway = 1.f + 0.25f * kSine(v.p1);
            // Moves the phase by the whole block at once, to match the single reading of the sway.
            v.p1 += v.s1 * static_cast<uint32_t>(n);
            // The sway can raise the coefficient by a quarter, from 0.94 to about 1.18; the cap
            // keeps it below 1.
            const float c = std::min(0.95f, v.lpCoef * sway);
            for (int i = 0; i < n; ++i) {
                const float e = Env(v);
                const float raw = Saw(v.t1, v.dt1) + Saw(v.t2, v.dt2) + 0.6f * kSine(v.p3);
                v.p3 += v.s3;
                v.lp1 += (raw - v.lp1) * c;
                v.lp2 += (v.lp1 - v.lp2) * c;
                buf[i] = v.lp2 * e * 0.28f;
            }
            break;
        }
        case Sound::Bass:
            for (int i = 0; i < n; ++i) {
                const float e = Env(v);
                const float raw = kSine(v.p1) + 0.35f * kSine(v.p2);
                v.p1 += v.s1;
                v.p2 += v.s2;
                // Velocity drives the saturation too, so harder notes gain overtones as well as
                // level.
                const float driven = Soft(raw * (1.2f + v.vel));
                v.lp1 += (driven - v.lp1) * v.lpCoef;
                buf[i] = v.lp1 * e * 0.7f;
            }
            break;
        case Sound::Lead:
            for (int i = 0; i < n; ++i) {
                const float e = Env(v);
                // Vibrato eases in after a quarter of a second.
                const float depth = std::min(1.f, std::max(0.f, (static_cast<float>(v.age) / rate - 0.25f) * 2.f));
                // At full depth the pitch moves by 0.6 % either way, about 10 cents.
                const float wobble = 1.f + 0.006f * depth * kSine(v.p2);
                v.p2 += v.s2;
                v.p1 += static_cast<uint32_t>(static_cast<float>(v.s1) * wobble);
                // Overdriving the sine flattens its peaks to about 0.99 and gives a soft-edged
                // square wave.
                const float sq = Soft(2.2f * kSine(v.p1));
                v.lp1 += (sq - v.lp1) * v.lpCoef;
                buf[i] = v.lp1 * e * 0.4f;
            }
            break;
        case Sound::Kick:
            for (int i = 0; i < n; ++i) {
                const float e = Env(v);
                // The pitch falls from 166 Hz toward 46 Hz and is near 90 Hz after 30 ms. The
                // phase is accumulated step by step, so the sweep has no jumps.
                const float f = 46.f + 120.f * v.aux;
                v.aux *= v.auxDecay;
                v.p1 += PhaseStep(f, rate);
                const float click = v.rng() * v.index * 0.3f;
                v.index *= v.indexDecay;
                buf[i] = (kSine(v.p1) + click) * e;
            }
            break;
        case Sound::Snare:
            for (int i = 0; i < n; ++i) {
                const float e = Env(v);
                const float noise = v.rng();
                v.lp1 += (noise - v.lp1) * v.lpCoef;       // band: low-passed, minus its lows
                v.lp2 += (v.lp1 - v.lp2) * 0.05f;
                const float band = v.lp1 - v.lp2;
                const float tone = kSine(v.p1) * v.aux;
                v.aux *= v.auxDecay;
                v.p1 += v.s1;
                buf[i] = (band * 1.3f + tone * 0.6f) * e * 0.7f;
            }
            break;
        case Sound::Rim:
            for (int i = 0; i < n; ++i) {
                const float e = Env(v);
                buf[i] = (kSine(v.p1) * 0.6f + kSine(v.p2) * 0.5f + v.rng() * 0.2f) * e * 0.6f;
                v.p1 += v.s1;
                v.p2 += v.s2;
            }
            break;
        case Sound::Hat:
        case Sound::OpenHat:
        case Sound::Shaker:
            for (int i = 0; i < n; ++i) {
                const float e = Env(v);
                const float noise = v.rng();
                v.lp1 += (noise - v.lp1) * v.lpCoef;
                const float high = noise - v.lp1;          // what the filter left out: the top
                float out = high;
                if (v.sound == Sound::Shaker) {
                    v.lp2 += (v.lp1 - v.lp2) * v.lpCoef;    // shaker: a band around the cutoff
                    out = v.lp1 - v.lp2;
                }
                buf[i] = out * e * 0.5f;
            }
            break;
        }
        for (int i = 0; i < n; ++i) {
            dryL_[i] += buf[i] * v.gainL;
            dryR_[i] += buf[i] * v.gainR;
            // The sends are mono and come after gain and velocity, so a quieter note also feeds
            // less into the room and the echo.
            const float mono = buf[i] * 0.5f * (v.gainL + v.gainR);
            room_[i] += mono * v.sendRoom;
            echo_[i] += mono * v.sendEcho;
        }
        // -60 dB under a voice's peak is where it ends, in release or in its own decay.
        if (v.env < 1e-3f && (v.releasing || (v.sustain == 0.f && v.age > 64))) v.on = false;
    }

    std::shared_ptr<const Score> score_;
    int rate_ = 0;
    double beat_ = 0;
    // Index of the next note to start; it only moves forward until the loop sets it back.
    size_t next_ = 0;
    uint32_t started_ = 0;
    std::array<Voice, kVoices> voices_;
    std::vector<float> dryL_, dryR_, room_, echo_;
    Room roomBus_;
    Echo echoBus_;
};

}  // namespace

std::unique_ptr<AudioStream> NewStream(std::shared_ptr<const Score> score) {
    if (!score) return nullptr;
    return std::make_unique<MusicStream>(std::move(score));
}

std::shared_ptr<AudioClip> DecodeScore(std::string name, const std::string& text) {
    std::string why;
    std::shared_ptr<const Score> score = ParseScore(text, why);
    if (!score) {
        Log::Error("music score '" + name + "': " + why);
        return nullptr;
    }
    // The lambda holds a share of the parsed score, so it stays alive with the clip, and each new
    // stream plays the same read-only score from its own position.
    return AudioClip::CreateProcedural(std::move(name), 2, [score] { return NewStream(score); });
}

}  // namespace km::music
