// The world's sounds: tyres, wipers, doors and footsteps as short clips, and the beds of the
// places (rain, wind, the city, the towns by day and by night, the car park) as endless streams
// that never repeat and cost nothing until something plays them.
#include "engine/audio/synth_kit.hpp"

namespace km::synth_kit {
namespace {

float Coef(float hz, int rate) { return 1.f - std::exp(-kTau * hz / static_cast<float>(rate)); }

// A loop with no seam: the clip is made a little longer and its tail is faded into its head.
std::shared_ptr<AudioClip> SeamlessMono(std::string_view name, std::vector<float> b, float overlap, float peak) {
    const size_t x = std::min(Frames(overlap), b.size() / 3);
    const size_t n = b.size() - x;
    for (size_t i = 0; i < x; ++i) {
        const float w = static_cast<float>(i) / x;
        b[i] = b[i] * w + b[n + i] * (1.f - w);
    }
    b.resize(n);
    return Mono(name, std::move(b), peak);
}

// Tyres sliding on tarmac: a wavering squeal of two resonances over the rasp of the rubber.
std::shared_ptr<AudioClip> Skid() {
    std::vector<float> b(Frames(2.3f));
    Noise noise(71);
    // Two-pole resonators, re-tuned every few milliseconds as the squeal wanders.
    float y1[2] = {0, 0}, y2[2] = {0, 0}, rasp = 0, drift = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        const float t = static_cast<float>(i) / kRate;
        drift += (noise() * 0.5f - drift) * 0.0004f;
        const float centre[2] = {1050.f * (1.f + 0.06f * std::sin(kTau * 5.3f * t) + drift * 0.2f),
                                 2150.f * (1.f + 0.05f * std::sin(kTau * 7.1f * t + 1.f) + drift * 0.2f)};
        const float x = noise();
        float out = 0;
        for (int k = 0; k < 2; ++k) {
            const float w = kTau * centre[k] / kRate;
            const float r = 0.9985f;
            const float y = x * (1.f - r) * 2.f + 2.f * r * std::cos(w) * y1[k] - r * r * y2[k];
            y2[k] = y1[k];
            y1[k] = y;
            out += y * (k == 0 ? 1.f : 0.5f);
        }
        rasp += (x - rasp) * 0.2f;
        b[i] = out * 6.f + rasp * 0.25f;
    }
    return SeamlessMono("skid", std::move(b), 0.3f, 0.6f);
}

// Tyres rolling on tarmac: a low road roar with a little hiss of the tread.
std::shared_ptr<AudioClip> Roll() {
    std::vector<float> b(Frames(2.3f));
    Noise noise(73);
    float lp = 0, lp2 = 0, hp = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        const float x = noise();
        lp += (x - lp) * Coef(500.f, kRate);
        lp2 += (lp - lp2) * Coef(500.f, kRate);
        hp += (x - hp) * Coef(3000.f, kRate);
        b[i] = lp2 * 3.f + (x - hp) * 0.06f;
    }
    return SeamlessMono("roll", std::move(b), 0.3f, 0.45f);
}

// Loose ground: stones crunching under the tread, grains over a low rumble.
std::shared_ptr<AudioClip> Gravel() {
    std::vector<float> b(Frames(2.3f));
    Noise noise(79);
    float lp = 0, grain = 0, grainLp = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        const float x = noise();
        lp += (x - lp) * Coef(300.f, kRate);
        if (std::abs(noise()) > 0.996f) grain = noise();   // a stone
        grain *= 0.992f;
        grainLp += (grain * x - grainLp) * 0.35f;
        b[i] = lp * 2.f + grainLp * 1.5f;
    }
    return SeamlessMono("gravel", std::move(b), 0.3f, 0.5f);
}

// One sweep of the wipers: the motor's whirr and the rubber juddering over wet glass.
std::shared_ptr<AudioClip> Wiper() {
    const float len = 1.0f;
    std::vector<float> b(Frames(len));
    Noise noise(83);
    double phase = 0;
    float lp = 0, band = 0, band2 = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        const float t = static_cast<float>(i) / kRate;
        const float x = t / len;
        const float env = std::sin(3.14159265f * x);
        // The motor: a buzzy low tone that rises as the arm speeds up mid-sweep.
        phase += (62.0 + 18.0 * env) / kRate;
        const float saw = static_cast<float>(2.0 * (phase - std::floor(phase)) - 1.0);
        lp += (saw - lp) * Coef(400.f, kRate);
        // The blade: band noise, judder at some 28 Hz, loudest where the arm is fastest.
        const float nz = noise();
        band += (nz - band) * Coef(2600.f, kRate);
        band2 += (band - band2) * Coef(700.f, kRate);
        const float judder = 0.6f + 0.4f * std::sin(kTau * 28.f * t);
        b[i] = lp * 0.35f * std::min(1.f, env * 3.f) + (band - band2) * env * env * judder * 1.4f;
    }
    return Mono("wiper", std::move(b), 0.45f);
}

// A police siren: a wail that climbs for a second and a half and falls for two and a half.
std::shared_ptr<AudioClip> Siren() {
    const float cycle = 4.f;
    std::vector<float> b(Frames(cycle + 0.2f));
    double phase = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        const float t = std::fmod(static_cast<float>(i) / kRate, cycle);
        const float x = t < 1.5f ? t / 1.5f : 1.f - (t - 1.5f) / 2.5f;
        const float f = 650.f + 850.f * (0.5f - 0.5f * std::cos(3.14159265f * x));
        phase += f / kRate;
        phase -= std::floor(phase);
        const float th = static_cast<float>(phase) * kTau;
        b[i] = std::sin(th) + 0.3f * std::sin(2 * th) + 0.15f * std::sin(3 * th);
    }
    return SeamlessMono("siren", std::move(b), 0.2f, 0.55f);
}

// A footstep on a pavement: the heel's thud and the sole's scuff.
std::shared_ptr<AudioClip> Footstep() {
    std::vector<float> b(Frames(0.14f));
    Noise noise(89);
    float band = 0, band2 = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        const float t = static_cast<float>(i) / kRate;
        const float x = noise();
        band += (x - band) * Coef(3000.f, kRate);
        band2 += (band - band2) * Coef(900.f, kRate);
        const float scuff = (band - band2) * std::exp(-std::abs(t - 0.02f) / 0.012f);
        b[i] = scuff * 1.2f + x * std::exp(-t / 0.0015f) * 0.2f;
    }
    Partial(b, 0, 95.f, 0.8f, 0.001f, 0.02f, 0.1f);
    Partial(b, 0, 210.f, 0.3f, 0.001f, 0.012f, 0.06f);
    return Mono("footstep", std::move(b), 0.5f);
}

// A car door: the latch, then the door swinging; closing is a heavy thump with the latch after it.
std::shared_ptr<AudioClip> Door(bool open) {
    const float len = open ? 0.55f : 0.5f;
    std::vector<float> b(Frames(len));
    Noise noise(open ? 97 : 101);
    float lp = 0;
    const size_t latch = open ? 0 : Frames(0.012f);
    for (size_t i = 0; i < b.size(); ++i) {
        const float t = static_cast<float>(i) / kRate;
        const float x = noise();
        lp += (x - lp) * Coef(open ? 900.f : 500.f, kRate);
        float v = 0;
        if (i >= latch) v += x * std::exp(-(t - latch / static_cast<float>(kRate)) / 0.003f) * 0.6f;
        // The seal and the panel: a rattle that dies away.
        v += lp * std::exp(-t / (open ? 0.12f : 0.06f)) * (open ? 0.7f : 1.6f);
        b[i] = v;
    }
    Partial(b, latch, 2100.f, 0.25f, 0.0003f, 0.006f, 0.05f);
    if (open) {
        Partial(b, Frames(0.02f), 140.f, 0.35f, 0.004f, 0.05f, 0.2f);
    } else {
        Partial(b, 0, 62.f, 1.2f, 0.002f, 0.09f, 0.45f);
        Partial(b, 0, 118.f, 0.6f, 0.002f, 0.05f, 0.3f);
    }
    return Mono(open ? "door_open" : "door_close", std::move(b), open ? 0.5f : 0.7f);
}

// ---- beds ------------------------------------------------------------------------------------

// A slow random wander in 0..1: gusts, the swell of traffic.
struct Wander {
    float value = 0.5f, target = 0.5f, speed = 0.0001f;
    Noise noise{3};
    float Step(int frames) {
        value += (target - value) * std::min(1.f, speed * frames);
        if (std::abs(target - value) < 0.02f) target = 0.5f + 0.5f * noise();
        return value;
    }
};

// A sound that comes and goes somewhere round the listener: a car passing, a bird, a drip.
struct Event {
    float age = 0, length = 0, pan = 0, panTo = 0, freq = 0, amp = 0;
    float s1 = 0, s2 = 0, state = 0, state2 = 0;
    double phase = 0;
    bool on = false;
};

class BedStream : public AudioStream {
public:
    enum class Kind { Rain, Wind, City, Town, Night, CarPark };
    // Each bed has noise of its own, so two places loaded together (the cities of free drive) add
    // up as two crowds rather than one twice as loud.
    explicit BedStream(Kind kind) : kind_(kind) {
        static uint32_t made = 0;
        noise_.s = 907u + 7919u * made++;
        wander_.noise.s = 3u + 104729u * made;
    }

    void Render(float* out, int frames, int sampleRate, float) override {
        if (sampleRate != rate_) Init(sampleRate);
        constexpr int kSub = 64;
        for (int base = 0; base < frames; base += kSub) {
            const int n = std::min(kSub, frames - base);
            Control(n);
            for (int i = base; i < base + n; ++i) {
                float l = 0, r = 0;
                Frame(l, r);
                out[2 * i] = l;
                out[2 * i + 1] = r;
            }
        }
    }

private:
    void Init(int rate) {
        rate_ = rate;
        echo_.assign(static_cast<size_t>(rate), 0.f);   // a second of car-park echo
        echoPos_ = 0;
    }

    float Rand01() { return 0.5f * (noise_() + 1.f); }

    // Once every few dozen frames: the slow changes and the start of new events.
    void Control(int n) {
        const float dt = static_cast<float>(n) / rate_;
        level_ = wander_.Step(n);
        auto maybe = [&](float perSecond) { return Rand01() < perSecond * dt; };
        auto start = [&](float length, float freq, float amp) -> Event* {
            for (Event& e : events_)
                if (!e.on) {
                    e = Event{};
                    e.on = true;
                    e.length = length;
                    e.freq = freq;
                    e.amp = amp;
                    e.pan = noise_();
                    e.panTo = noise_();
                    return &e;
                }
            return nullptr;
        };
        switch (kind_) {
        case Kind::Rain:
            if (maybe(7.f)) start(0.02f, 250.f + 500.f * Rand01(), 0.25f + 0.3f * Rand01());   // heavy drops
            break;
        case Kind::Wind:
            break;
        case Kind::City:
            if (maybe(0.35f)) start(3.f + 3.f * Rand01(), 0.f, 0.35f + 0.4f * Rand01());        // a car passing
            if (maybe(0.03f)) start(0.5f, 370.f + 60.f * Rand01(), 0.05f);                      // a far horn
            break;
        case Kind::Town:
            if (maybe(0.12f)) start(4.f + 3.f * Rand01(), 0.f, 0.3f + 0.3f * Rand01());
            if (maybe(0.5f)) start(0.08f + 0.08f * Rand01(), 2600.f + 2400.f * Rand01(), 0.08f + 0.08f * Rand01());
            break;
        case Kind::Night:
            if (maybe(0.06f)) start(5.f + 3.f * Rand01(), 0.f, 0.2f);
            if (maybe(2.5f)) start(0.12f, 4300.f + 500.f * Rand01(), 0.03f + 0.02f * Rand01());  // a cricket's chirp
            break;
        case Kind::CarPark:
            if (maybe(0.4f)) start(0.25f, 900.f + 2200.f * Rand01(), 0.12f * Rand01() + 0.04f);   // a drip
            if (maybe(0.05f)) start(0.3f, 70.f, 0.5f);                                           // a far door
            break;
        }
        for (Event& e : events_)
            if (e.on && e.age >= e.length + 0.05f) e.on = false;
    }

    void Frame(float& l, float& r) {
        const float a = noise_(), b = noise_();
        const float rate = static_cast<float>(rate_);
        switch (kind_) {
        case Kind::Rain: {
            // A hiss of countless drops, a little different in each ear, and the nearer drops.
            lpL_ += (a - lpL_) * 0.45f;
            lpR_ += (b - lpR_) * 0.45f;
            lowL_ += (lpL_ - lowL_) * 0.04f;
            lowR_ += (lpR_ - lowR_) * 0.04f;
            l = (lpL_ - lowL_) * 0.22f * (0.85f + 0.3f * level_);
            r = (lpR_ - lowR_) * 0.22f * (0.85f + 0.3f * level_);
            if (std::abs(a) > 0.9992f) patter_ = a;   // a drop close by
            patter_ *= 0.97f;
            l += patter_ * b * 0.5f;
            r += patter_ * a * 0.3f;
            break;
        }
        case Kind::Wind: {
            // Rushing air whose pitch and strength follow the gusts.
            const float c = 0.01f + 0.05f * level_;
            lpL_ += (a - lpL_) * c;
            lpR_ += (b - lpR_) * c;
            lowL_ += (lpL_ - lowL_) * 0.002f;
            lowR_ += (lpR_ - lowR_) * 0.002f;
            const float g = 1.2f * (0.3f + level_);
            l = (lpL_ - lowL_) * g;
            r = (lpR_ - lowR_) * g;
            break;
        }
        case Kind::City:
        case Kind::Town:
        case Kind::Night: {
            // The far traffic: a brown rumble that swells and settles.
            brown_ = brown_ * 0.998f + a * 0.02f;
            lowL_ += (brown_ - lowL_) * 0.05f;
            const float amount = kind_ == Kind::City ? 1.f : kind_ == Kind::Town ? 0.8f : 0.6f;
            const float rumble = lowL_ * amount * (0.7f + 0.6f * level_) * 0.4f;
            l = rumble + b * 0.004f * amount;
            r = rumble + a * 0.004f * amount;
            break;
        }
        case Kind::CarPark: {
            // Ventilation: a low hum and moving air in a concrete room.
            hum_ += 50.0 / rate;
            if (hum_ >= 1.0) hum_ -= 1.0;
            const float h = static_cast<float>(hum_) * kTau;
            lpL_ += (a - lpL_) * 0.01f;
            lpR_ += (b - lpR_) * 0.01f;
            const float air = 1.1f;
            l = 0.05f * std::sin(h) + 0.025f * std::sin(2 * h) + lpL_ * air;
            r = 0.05f * std::sin(h) + 0.02f * std::sin(3 * h) + lpR_ * air;
            break;
        }
        }
        float el = 0, er = 0;   // what the car park echoes
        for (Event& e : events_) {
            if (!e.on) continue;
            const float t = e.age;
            float v = 0;
            if (e.freq == 0.f) {
                // A car passing: a tyre-and-engine noise that rises, peaks and falls as it goes by.
                const float x = std::clamp(t / e.length, 0.f, 1.f);
                const float env = std::pow(std::sin(3.14159265f * x), 3.f);
                e.state += (a - e.state) * (0.02f + 0.05f * env);
                e.state2 += (e.state - e.state2) * 0.01f;
                v = (e.state - e.state2) * env * e.amp * 1.1f;
                const float pan = e.pan + (e.panTo - e.pan) * x;
                l += v * (1.f - 0.6f * std::max(0.f, pan));
                r += v * (1.f - 0.6f * std::max(0.f, -pan));
                e.age = t + 1.f / rate;
                continue;
            }
            e.phase += e.freq / rate;
            if (e.phase >= 1.0) e.phase -= 1.0;
            const float ph = static_cast<float>(e.phase) * kTau;
            switch (kind_) {
            case Kind::Rain:   // a heavy drop: a short knock on the roof
                v = std::sin(ph) * std::exp(-t / 0.006f) * e.amp;
                break;
            case Kind::City:   // a far horn: two soft tones
                v = (std::sin(ph) + 0.6f * std::sin(ph * 1.26f)) * std::min(1.f, t / 0.03f) *
                    std::max(0.f, 1.f - t / e.length) * e.amp;
                break;
            case Kind::Town: {  // a bird: a quick falling chirp
                const float sweep = 1.f + 0.35f * std::max(0.f, 1.f - t / e.length);
                e.s1 += kTau * e.freq * sweep / rate;
                if (e.s1 > kTau) e.s1 -= kTau;
                v = std::sin(e.s1) * std::sin(3.14159265f * std::min(1.f, t / e.length)) * e.amp;
                break;
            }
            case Kind::Night:  // a cricket: three quick pulses of a high tone
                v = std::sin(ph) * std::max(0.f, std::sin(kTau * 25.f * t)) * (t < 0.12f ? 1.f : 0.f) * e.amp;
                break;
            case Kind::CarPark:
                if (e.freq < 100.f) v = (std::sin(ph) + 0.5f * a) * std::exp(-t / 0.05f) * e.amp;   // a door
                else v = std::sin(ph) * std::exp(-t / 0.03f) * e.amp;                               // a drip
                break;
            case Kind::Wind:
                break;
            }
            e.age = t + 1.f / rate;
            const float gl = 1.f - 0.6f * std::max(0.f, e.pan), gr = 1.f - 0.6f * std::max(0.f, -e.pan);
            if (kind_ == Kind::CarPark) {
                el += v * gl;
                er += v * gr;
            }
            l += v * gl;
            r += v * gr;
        }
        if (kind_ == Kind::CarPark) {
            // Concrete walls: taps at a fifth, a third and a half of a second, fed back softly.
            const int n = static_cast<int>(echo_.size());
            auto tap = [&](float s) { return echo_[(echoPos_ + n - static_cast<int>(s * rate)) % n]; };
            const float back = 0.5f * tap(0.19f) + 0.35f * tap(0.31f) + 0.25f * tap(0.47f);
            echo_[echoPos_] = 0.5f * (el + er) + back * 0.55f;
            echoPos_ = (echoPos_ + 1) % n;
            l += back * 0.9f;
            r += back * 0.8f;
        }
    }

    Kind kind_;
    int rate_ = 0;
    Noise noise_{907};
    Wander wander_;
    float level_ = 0.5f;
    float lpL_ = 0, lpR_ = 0, lowL_ = 0, lowR_ = 0, brown_ = 0, patter_ = 0;
    double hum_ = 0;
    Event events_[8];
    std::vector<float> echo_;
    int echoPos_ = 0;
};

std::shared_ptr<AudioClip> Bed(const char* name, BedStream::Kind kind) {
    return AudioClip::CreateProcedural(std::string(Synth::kPrefix) + name, 2,
                                       [kind] { return std::make_unique<BedStream>(kind); });
}

}  // namespace

void AddWorldSounds(Makers& m) {
    m.emplace("skid", Skid);
    m.emplace("roll", Roll);
    m.emplace("gravel", Gravel);
    m.emplace("wiper", Wiper);
    m.emplace("siren", Siren);
    m.emplace("footstep", Footstep);
    m.emplace("door_open", [] { return Door(true); });
    m.emplace("door_close", [] { return Door(false); });
    m.emplace("rain", [] { return Bed("rain", BedStream::Kind::Rain); });
    m.emplace("wind", [] { return Bed("wind", BedStream::Kind::Wind); });
    m.emplace("city", [] { return Bed("city", BedStream::Kind::City); });
    m.emplace("town", [] { return Bed("town", BedStream::Kind::Town); });
    m.emplace("night", [] { return Bed("night", BedStream::Kind::Night); });
    m.emplace("carpark", [] { return Bed("carpark", BedStream::Kind::CarPark); });
}

}  // namespace km::synth_kit
