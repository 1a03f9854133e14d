// Reading a score: chords, parts and the form, resolved into one sorted list of notes.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>

#include "engine/audio/music.hpp"

namespace km::music {
namespace {

using nlohmann::json;

// Limits that keep a broken or hostile score from asking for the moon.
constexpr int kMaxBars = 512;
// Tested in ParseScore after each instrument's parts in a section have been built, not on every
// note added.
constexpr size_t kMaxNotes = 200000;
// The error texts in ParseScore spell out 32 and 512 as plain numbers, so they have to change
// together with these limits.
constexpr size_t kMaxInstruments = 32;

struct Chord {
    int root = 60;                 // MIDI, in the octave of middle C
    int bass = 48;                 // the note the bass plays for "R"
    std::vector<int> intervals;    // from the root, ascending
};

// ChordSpans lays these end to end in rising order from beat 0 to the end of the section, and
// ChordAt depends on that order.
struct Span {
    double beat, length;           // from the section's start
    Chord chord;
};

std::vector<std::string> Words(std::string_view s) {
    std::vector<std::string> out;
    std::string w;
    for (char c : s) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!w.empty()) out.push_back(std::move(w));
            // A moved-from string has an unspecified value, so it is cleared before it collects
            // the next word.
            w.clear();
        } else {
            w += c;
        }
    }
    if (!w.empty()) out.push_back(std::move(w));
    return out;
}

// "c4" = 60, "f#5", "bb2"; -1 when it is not a note.
int PitchClass(std::string_view s, size_t& at) {
    if (s.empty()) return -1;
    static const int kLetters[7] = {9, 11, 0, 2, 4, 5, 7};   // a b c d e f g
    char l = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
    if (l < 'a' || l > 'g') return -1;
    int pc = kLetters[l - 'a'];
    at = 1;
    // The first character is already taken as the letter, so in "bb2" only the second b counts as
    // a flat: 11 - 1 = 10.
    while (at < s.size() && (s[at] == '#' || s[at] == 'b')) {
        pc += s[at] == '#' ? 1 : -1;
        ++at;
    }
    return pc;
}

// The whole string must be used up: letter, accidentals, an optional minus and the octave digits.
// Anything left over, or no octave at all, gives -1.
int ParsePitch(std::string_view s) {
    size_t at = 0;
    int pc = PitchClass(s, at);
    if (pc < 0 || at >= s.size()) return -1;
    int sign = 1;
    if (s[at] == '-') {
        sign = -1;
        ++at;
    }
    if (at >= s.size() || !std::isdigit(static_cast<unsigned char>(s[at]))) return -1;
    int octave = 0;
    for (; at < s.size(); ++at) {
        if (!std::isdigit(static_cast<unsigned char>(s[at]))) return -1;
        octave = octave * 10 + (s[at] - '0');
        // Stopping as soon as the octave passes 9 also keeps a long run of digits from overflowing
        // the int.
        if (octave > 9) return -1;
    }
    // Octave -1 starts at MIDI 0, hence the + 1: "c4" is 0 + 12 * 5 = 60 and "g9" is 7 + 12 * 10 =
    // 127, the highest note accepted.
    int p = pc + 12 * (sign * octave + 1);
    return p >= 0 && p <= 127 ? p : -1;
}

// Splits off a bass note after the slash, reads the root, and looks up whatever is left as the
// quality, which must match a table key exactly, case included. On failure c may already be partly
// filled, so callers must drop it.
bool ParseChord(std::string_view s, Chord& c) {
    std::string_view bassPart;
    if (auto slash = s.find('/'); slash != std::string_view::npos) {
        bassPart = s.substr(slash + 1);
        s = s.substr(0, slash);
    }
    size_t at = 0;
    int pc = PitchClass(s, at);
    if (pc < 0) return false;
    // The order of the intervals matters beyond this table: Voicing keeps the first few, and the
    // bass steps "3" and "7" in BuildPart pick the second and fourth by position.
    static const std::map<std::string, std::vector<int>, std::less<>> kQualities = {
        {"", {0, 4, 7}},           {"m", {0, 3, 7}},          {"7", {0, 4, 7, 10}},
        {"maj7", {0, 4, 7, 11}},   {"m7", {0, 3, 7, 10}},     {"9", {0, 4, 7, 10, 14}},
        {"maj9", {0, 4, 7, 11, 14}}, {"m9", {0, 3, 7, 10, 14}}, {"add9", {0, 4, 7, 14}},
        {"madd9", {0, 3, 7, 14}},  {"sus2", {0, 2, 7}},       {"sus4", {0, 5, 7}},
        {"7sus4", {0, 5, 7, 10}},  {"6", {0, 4, 7, 9}},       {"m6", {0, 3, 7, 9}},
        {"dim", {0, 3, 6}},        {"m7b5", {0, 3, 6, 10}},   {"aug", {0, 4, 8}},
        {"6/9", {0, 4, 7, 9, 14}}, {"m11", {0, 3, 7, 10, 14, 17}}, {"maj7#11", {0, 4, 7, 11, 18}},
    };
    auto q = kQualities.find(s.substr(at));
    if (q == kQualities.end()) return false;
    // Folded into one octave, so "b#" (12) becomes 0 and the root is 60. The root always starts
    // out in 60..71, before any transposing.
    c.root = 60 + ((pc % 12) + 12) % 12;
    c.intervals = q->second;
    int bassPc = pc;
    if (!bassPart.empty()) {
        size_t bat = 0;
        bassPc = PitchClass(bassPart, bat);
        // The bass must be a bare note, so anything after its accidentals rejects the chord.
        if (bassPc < 0 || bat != bassPart.size()) return false;
    }
    c.bass = 36 + ((bassPc % 12) + 12) % 12;   // C2..B2
    return true;
}

// The chord spans of a section: bars split by "|", each bar shared evenly by its chords; the
// list repeats until the section is full.
bool ChordSpans(const std::string& text, int bars, int beatsPerBar, int transpose, std::vector<Span>& out,
                std::string& why) {
    std::vector<std::vector<std::string>> barList;
    // A single "|" anywhere changes how the text is read: with one, the words between bars share a
    // bar; without one, every word fills a bar of its own.
    bool hasBars = text.find('|') != std::string::npos;
    if (hasBars) {
        size_t start = 0;
        while (start <= text.size()) {
            size_t end = text.find('|', start);
            if (end == std::string::npos) end = text.size();
            auto w = Words(std::string_view(text).substr(start, end - start));
            // Empty bars are skipped, so a leading or trailing "|" adds no silent bar.
            if (!w.empty()) barList.push_back(std::move(w));
            start = end + 1;
        }
    } else {
        for (auto& w : Words(text)) barList.push_back({w});
    }
    // No chords is a valid section. It yields no spans, ChordAt then returns null, and the parts
    // that follow the harmony stay silent.
    if (barList.empty()) return true;
    for (int b = 0; b < bars; ++b) {
        const auto& bar = barList[b % barList.size()];
        // In "c | am f" with 4 beats to the bar, the second bar gives each chord 2 beats, so f
        // starts at 1 * 4 + 1 * 2 = beat 6.
        const double each = static_cast<double>(beatsPerBar) / bar.size();
        for (size_t k = 0; k < bar.size(); ++k) {
            Span s;
            s.beat = b * beatsPerBar + k * each;
            s.length = each;
            // Chords are parsed only as bars are filled, so a bad name in a bar beyond the
            // section's length goes unreported.
            if (!ParseChord(bar[k], s.chord)) {
                why = "not a chord: \"" + bar[k] + "\"";
                return false;
            }
            // Root and bass move by the full transposition, so from here on the root may lie
            // outside 60..71. Code that needs a pitch class takes it modulo 12 again.
            s.chord.root += transpose;
            s.chord.bass += transpose;
            out.push_back(std::move(s));
        }
    }
    return true;
}

// The last span that starts at or before beat wins, with a small tolerance because starts such as
// 4/3 are not exact in floating point. Null means there are no spans for that beat; the pointer is
// into spans and lasts only as long as they do.
const Chord* ChordAt(const std::vector<Span>& spans, double beat) {
    const Chord* c = nullptr;
    for (const Span& s : spans)
        if (s.beat <= beat + 1e-9) c = &s.chord;
    return c;
}

// Chord tones placed nearest to centre, low to high: neighbouring chords share a register, so
// the voicing moves little from one to the next.
std::vector<int> Voicing(const Chord& c, int centre, size_t maxTones) {
    std::vector<int> tones;
    // The tones are taken from the root upwards before they are moved, so a limit drops the upper
    // extensions: a "9" chord held to four tones loses its ninth.
    for (size_t k = 0; k < c.intervals.size() && tones.size() < maxTones; ++k) {
        int p = c.root + c.intervals[k];
        while (p < centre - 6) p += 12;
        while (p > centre + 6) p -= 12;
        tones.push_back(p);
    }
    std::sort(tones.begin(), tones.end());
    tones.erase(std::unique(tones.begin(), tones.end()), tones.end());
    return tones;
}

// Counts through the chord's tones from 0 and carries on into the octaves above and below. Only
// the root's pitch class is used, so the requested octave holds whatever the transposition.
int ArpTone(const Chord& c, int octave, int index) {
    const int n = static_cast<int>(c.intervals.size());
    const int base = (c.root % 12) + 12 * (octave + 1);
    // Integer division rounds towards zero, so negative indexes are rounded down by hand to keep k
    // within 0..n-1. For a C triad in octave 4, index 4 gives 60 + 4 + 12 = 76 and index -1 gives
    // 60 + 7 - 12 = 55.
    const int oct = index >= 0 ? index / n : -((-index + n - 1) / n);
    const int k = index - oct * n;
    return base + c.intervals[k] + 12 * oct;
}

// What the parts of one instrument share within one pass through a section. It holds references to
// the caller's spans and to the score being built, with notes being that same score's list, so it
// must not outlive the loop that makes it.
struct PartContext {
    const Score& score;
    int instrument;
    double sectionBeat;      // where the section starts in the form
    double sectionBeats;
    int transpose;
    const std::vector<Span>& spans;
    std::vector<Note>& notes;
};

// The one place where parts create notes. It turns section beats into score beats, and quietly
// drops notes that start at or past the section's end, have no length, or fall outside MIDI
// 0..127; none of these is an error.
void Add(PartContext& p, double beat, double length, int pitch, float velocity, float pan = 0) {
    if (beat >= p.sectionBeats - 1e-9 || length <= 0 || pitch < 0 || pitch > 127) return;
    Note n;
    n.beat = p.sectionBeat + beat;
    n.length = std::min(length, p.sectionBeats - beat + 2.0);   // a tail may ring into the next section
    n.instrument = p.instrument;
    n.pitch = pitch;
    n.velocity = std::clamp(velocity, 0.f, 1.f);
    n.pan = pan;
    p.notes.push_back(n);
}

// A missing key and a value of the wrong type both give the default, so a number written as a
// string is ignored without complaint.
float Number(const json& spec, const char* key, float def) {
    auto it = spec.find(key);
    return it != spec.end() && it->is_number() ? it->get<float>() : def;
}

// A rhythm of characters: x hit, o soft hit, - hold, . rest. Calls hit(beat, length, soft).
template <class Hit>
bool Rhythm(const std::string& text, double step, double total, Hit hit, std::string& why) {
    // All marks are checked before the first hit is sent, so an unknown mark fails the part
    // without leaving notes behind.
    std::string cells;
    for (char c : text)
        if (c == 'x' || c == 'o' || c == '-' || c == '.') cells += c;
        else if (!std::isspace(static_cast<unsigned char>(c)) && c != '|') {
            why = std::string("unknown rhythm mark '") + c + "'";
            return false;
        }
    if (cells.empty()) return true;
    // Rounds up, so a last step that only partly fits still sounds. The small subtraction keeps
    // rounding error in the division from adding an extra step.
    const int steps = static_cast<int>(std::ceil(total / step - 1e-9));
    for (int i = 0; i < steps; ++i) {
        // The pattern repeats until total is filled, and holds carry over the seam. "x--o" at step
        // 0.5 gives a hit of 1.5 beats at 0 and a soft one of 0.5 at 1.5. A "-" with no hit before
        // it is silent.
        char c = cells[i % cells.size()];
        if (c != 'x' && c != 'o') continue;
        int len = 1;
        while (i + len < steps && cells[(i + len) % cells.size()] == '-') ++len;
        hit(i * step, len * step, c == 'o');
    }
    return true;
}

// Tokens for tunes: a note or number, "-" holding the one before, "." a rest. Calls tone(token,
// beat, length) for each sounding token.
template <class Tone>
void Tokens(const std::string& text, double step, double total, bool repeat, Tone tone) {
    std::vector<std::string> cells;
    for (auto& w : Words(text))
        if (w != "|") cells.push_back(w);
    if (cells.empty()) return;
    // Without repeat the text plays once and total is not consulted, so a tune longer than its
    // section relies on Add to drop the excess.
    const int steps = repeat ? static_cast<int>(std::ceil(total / step - 1e-9)) : static_cast<int>(cells.size());
    for (int i = 0; i < steps; ++i) {
        const std::string& c = cells[i % cells.size()];
        if (c == "-" || c == ".") continue;
        int len = 1;
        while (i + len < steps && cells[(i + len) % cells.size()] == "-") ++len;
        tone(c, i * step, len * step);
    }
}

// Turns one part description into notes. The first of chord, hits, arp, bass and melody that holds
// a string decides the kind, and the rest are ignored. On false, why is set and notes may already
// have been added, which is harmless because ParseScore then discards the score.
bool BuildPart(PartContext& p, const json& spec, std::string& why) {
    const Instrument& inst = p.score.instruments[p.instrument];
    const float vel = spec.is_object() ? Number(spec, "velocity", 0.8f) : 0.8f;
    const double bar = p.score.beatsPerBar;
    if (spec.is_string() && spec.get<std::string>() == "chord") {
        // A held chord keeps to three tones: a pad's fourth adds little but its cost.
        for (const Span& s : p.spans)
            for (int t : Voicing(s.chord, 60, 3)) Add(p, s.beat, s.length, t, vel);
        return true;
    }
    if (!spec.is_object()) {
        why = "a part is \"chord\" or an object";
        return false;
    }
    const double step = Number(spec, "step", 0.5f);
    // The lower bound also limits the work: 512 bars of 12 beats at 16 steps a beat is 98304 steps
    // for one part. The negated test refuses NaN as well.
    if (!(step >= 1.0 / 16) || step > bar * 4) {
        why = "step out of range";
        return false;
    }
    // The bass reads its octave from C2, everything else from C4.
    const int octave = static_cast<int>(Number(spec, "octave", spec.contains("bass") ? 2 : 4));
    const double hold = Number(spec, "hold", 1.f);
    // Points at the string inside spec, without a copy. A key whose value is not a string counts
    // as absent.
    auto str = [&](const char* key) -> const std::string* {
        auto it = spec.find(key);
        return it != spec.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
    };
    if (const std::string* rhythm = str("chord")) {
        // The G of the chosen octave: 67 for octave 4, so the voicing stays within 61..73.
        const int centre = 12 * (octave + 1) + 7;
        return Rhythm(*rhythm, step, p.sectionBeats, [&](double beat, double len, bool soft) {
            if (const Chord* c = ChordAt(p.spans, beat))
                for (int t : Voicing(*c, centre, 4)) Add(p, beat, len * hold, t, soft ? vel * 0.6f : vel);
        }, why);
    }
    if (const std::string* hits = str("hits")) {
        (void)inst;
        // Hits have no written pitch. They sit at 60 plus the section's transposition, and neither
        // octave nor hold applies to them.
        const int pitch = 60 + p.transpose;
        return Rhythm(*hits, step, p.sectionBeats, [&](double beat, double len, bool soft) {
            Add(p, beat, len, pitch, soft ? vel * 0.55f : vel);
        }, why);
    }
    if (const std::string* arp = str("arp")) {
        bool ok = true;
        int k = 0;
        // Tokens cannot be stopped from inside the callback, so a bad step is noted in ok and the
        // walk goes on; why ends up naming the last bad token.
        Tokens(*arp, step, p.sectionBeats, true, [&](const std::string& t, double beat, double len) {
            char* end = nullptr;
            long idx = std::strtol(t.c_str(), &end, 10);
            // The whole token must be a number from -8 to 16. A lone "-" never gets here, since
            // Tokens has taken it as a hold, while "-1" does.
            if (!end || *end || idx < -8 || idx > 16) {
                why = "not an arpeggio step: \"" + t + "\"";
                ok = false;
                return;
            }
            if (const Chord* c = ChordAt(p.spans, beat))
                Add(p, beat, len * hold, ArpTone(*c, octave, static_cast<int>(idx)), vel, (k++ % 2 ? 0.15f : -0.15f));
        });
        return ok;
    }
    if (const std::string* bass = str("bass")) {
        bool ok = true;
        Tokens(*bass, step, p.sectionBeats, true, [&](const std::string& t, double beat, double len) {
            const Chord* c = ChordAt(p.spans, beat);
            if (!c) return;
            const int shift = 12 * (octave - 2);
            const int root = c->root % 12 + 36 + shift;
            int pitch;
            // "R" follows a slash bass while the numbered steps count from the root: over "c/g" in
            // octave 2, "R" is 43 and "1" is 36.
            if (t == "R") pitch = c->bass + shift;
            else if (t == "1") pitch = root;
            else if (t == "3") pitch = root + (c->intervals.size() > 1 ? c->intervals[1] : 4);
            else if (t == "5") pitch = root + 7;
            else if (t == "7") pitch = root + (c->intervals.size() > 3 ? c->intervals[3] : 10);
            else if (t == "8") pitch = root + 12;
            else if (t == "-5") pitch = root - 5;
            else {
                why = "not a bass step: \"" + t + "\"";
                ok = false;
                return;
            }
            Add(p, beat, len * hold, pitch, vel);
        });
        return ok;
    }
    if (const std::string* tune = str("melody")) {
        bool ok = true;
        Tokens(*tune, step, p.sectionBeats, spec.value("repeat", false), [&](const std::string& t, double beat, double len) {
            // Melody notes carry their own octave, so only the transposition is added. The check
            // comes first because -1 marks a parse failure.
            int pitch = ParsePitch(t);
            if (pitch < 0) {
                why = "not a note: \"" + t + "\"";
                ok = false;
                return;
            }
            Add(p, beat, len * hold, pitch + p.transpose, vel);
        });
        return ok;
    }
    why = "a part needs one of chord, hits, arp, bass or melody";
    return false;
}

// Leaves out untouched when the name is unknown.
bool ParseSound(const std::string& s, Sound& out) {
    static const std::map<std::string, Sound, std::less<>> kSounds = {
        {"epiano", Sound::EPiano}, {"pluck", Sound::Pluck}, {"pad", Sound::Pad},   {"bass", Sound::Bass},
        {"lead", Sound::Lead},     {"bell", Sound::Bell},   {"kick", Sound::Kick}, {"snare", Sound::Snare},
        {"rim", Sound::Rim},       {"hat", Sound::Hat},     {"openhat", Sound::OpenHat}, {"shaker", Sound::Shaker},
    };
    auto it = kSounds.find(s);
    if (it == kSounds.end()) return false;
    out = it->second;
    return true;
}

// A little looseness, the same on every run: notes drift a few milliseconds and vary in weight.
void Humanise(Score& s, float ms, float swing) {
    // A fixed seed makes the drift repeatable. It must not be zero, as the shifts and xors below
    // would then give zero for ever.
    uint32_t seed = 0x9e3779b9u;
    auto rnd = [&] {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        // Maps the 32-bit state onto roughly -1 to 1.
        return static_cast<float>(seed) / 2147483648.f - 1.f;
    };
    // At tempo 100, 6 ms is 6 * 100 / 60000 = 0.01 beat.
    const double beatsPerMs = s.tempo / 60000.0;
    for (Note& n : s.notes) {
        const double inBeat = n.beat - std::floor(n.beat);
        // Swing delays only notes exactly on the half beat: 0.2 moves 0.5 to 0.6. It has to come
        // before the random drift, which would push notes outside this narrow test.
        if (swing > 0 && std::abs(inBeat - 0.5) < 1e-6) n.beat += swing * 0.5;
        const Sound snd = s.instruments[n.instrument].sound;
        // Kick, snare and rim drift by less than a third as much, so the main beat stays steady.
        // Hats and shaker drift fully.
        const bool drum = snd == Sound::Kick || snd == Sound::Snare || snd == Sound::Rim;
        // Each note draws twice, here and for its velocity, so the result depends on the order of
        // the notes. The floor at 0 keeps an opening note from starting before the score.
        n.beat = std::max(0.0, n.beat + rnd() * ms * beatsPerMs * (drum ? 0.3 : 1.0));
        n.velocity = std::clamp(n.velocity * (1.f + 0.08f * rnd()), 0.f, 1.f);
    }
}

}  // namespace

// Checks and builds in dependency order: globals, instruments, then the form, whose parts look
// instruments up by name. Any failure returns null with why set, and the half-built score is freed
// with its pointer.
std::shared_ptr<const Score> ParseScore(const json& doc, std::string& why) {
    if (!doc.is_object()) {
        why = "a score is a JSON object";
        return nullptr;
    }
    auto score = std::make_shared<Score>();
    Score& s = *score;
    s.title = doc.value("title", "");
    s.tempo = Number(doc, "tempo", 100);
    s.beatsPerBar = static_cast<int>(Number(doc, "meter", 4));
    s.gain = Number(doc, "gain", 1);
    s.roomSeconds = Number(doc, "room", 1.8f);
    s.echoBeats = Number(doc, "echo", 0.75f);
    s.echoFeedback = Number(doc, "echoFeedback", 0.35f);
    // Written as negated ranges so that NaN, which fails every comparison, is refused too.
    if (!(s.tempo >= 30 && s.tempo <= 300) || s.beatsPerBar < 1 || s.beatsPerBar > 12 || !(s.gain >= 0 && s.gain <= 4) ||
        !(s.roomSeconds >= 0.1f && s.roomSeconds <= 8) || !(s.echoBeats >= 0.125f && s.echoBeats <= 2) ||
        !(s.echoFeedback >= 0 && s.echoFeedback < 0.9f)) {
        why = "tempo, meter, gain, room or echo out of range";
        return nullptr;
    }
    auto insts = doc.find("instruments");
    if (insts == doc.end() || !insts->is_object() || insts->empty() || insts->size() > kMaxInstruments) {
        why = "instruments: an object of 1 to 32 named instruments";
        return nullptr;
    }
    std::map<std::string, int, std::less<>> byName;
    // By default nlohmann objects iterate in key order, so instrument indexes follow the names
    // alphabetically, not the order in the text.
    for (auto& [name, spec] : insts->items()) {
        Instrument in;
        in.name = name;
        if (!spec.is_object() || !ParseSound(spec.value("sound", ""), in.sound)) {
            why = "instrument \"" + name + "\": unknown sound";
            return nullptr;
        }
        in.gain = Number(spec, "gain", 0.5f);
        in.pan = std::clamp(Number(spec, "pan", 0), -1.f, 1.f);
        in.reverb = std::clamp(Number(spec, "reverb", 0.2f), 0.f, 1.f);
        in.delay = std::clamp(Number(spec, "delay", 0), 0.f, 1.f);
        in.cutoff = std::clamp(Number(spec, "cutoff", 0), 0.f, 18000.f);
        // Only the upper end is limited, so the default of -1, like any negative value, reaches
        // the instrument unchanged. The same goes for release.
        in.attack = std::min(Number(spec, "attack", -1), 4.f);
        in.release = std::min(Number(spec, "release", -1), 6.f);
        if (!(in.gain >= 0 && in.gain <= 4)) {
            why = "instrument \"" + name + "\": gain out of range";
            return nullptr;
        }
        byName[name] = static_cast<int>(s.instruments.size());
        s.instruments.push_back(std::move(in));
    }
    auto sections = doc.find("sections");
    auto form = doc.find("form");
    if (sections == doc.end() || !sections->is_object() || form == doc.end() || !form->is_array() || form->empty()) {
        why = "sections (an object) and form (a list of section names) are needed";
        return nullptr;
    }
    const std::string loopFrom = doc.value("loopFrom", "");
    double beat = 0;
    int totalBars = 0;
    bool loopSet = false;
    // Sections are resolved once for each time the form names them, so a repeated section gets its
    // own notes at a new position, and one the form never names is not checked.
    for (const json& entry : *form) {
        if (!entry.is_string()) {
            why = "form: section names only";
            return nullptr;
        }
        const std::string name = entry.get<std::string>();
        auto sec = sections->find(name);
        if (sec == sections->end() || !sec->is_object()) {
            why = "form names a missing section \"" + name + "\"";
            return nullptr;
        }
        const int bars = static_cast<int>(Number(*sec, "bars", 0));
        totalBars += bars;
        if (bars < 1 || totalBars > kMaxBars) {
            why = "section \"" + name + "\": 1 or more bars, at most 512 in all";
            return nullptr;
        }
        const int transpose = std::clamp(static_cast<int>(Number(*sec, "transpose", 0)), -12, 12);
        const double beats = static_cast<double>(bars) * s.beatsPerBar;
        std::vector<Span> spans;
        if (!ChordSpans(sec->value("chords", std::string()), bars, s.beatsPerBar, transpose, spans, why)) {
            why = "section \"" + name + "\": " + why;
            return nullptr;
        }
        // Only the first appearance of the section in the form sets the loop point; if none
        // matches, loopBeat keeps its initial value.
        if (!loopSet && name == loopFrom) {
            s.loopBeat = beat;
            loopSet = true;
        }
        s.sections.push_back({name, beat});
        if (auto parts = sec->find("parts"); parts != sec->end()) {
            if (!parts->is_object()) {
                why = "section \"" + name + "\": parts is an object";
                return nullptr;
            }
            for (auto& [instName, specs] : parts->items()) {
                auto in = byName.find(instName);
                if (in == byName.end()) {
                    why = "section \"" + name + "\": no instrument \"" + instName + "\"";
                    return nullptr;
                }
                PartContext ctx{s, in->second, beat, beats, transpose, spans, s.notes};
                // An instrument may have one part or a list of them; a single part is wrapped so
                // that both take the same path.
                const json list = specs.is_array() ? specs : json::array({specs});
                for (const json& spec : list)
                    if (!BuildPart(ctx, spec, why)) {
                        why = "section \"" + name + "\", " + instName + ": " + why;
                        return nullptr;
                    }
                if (s.notes.size() > kMaxNotes) {
                    why = "too many notes";
                    return nullptr;
                }
            }
        }
        beat += beats;
    }
    // The sum of the sections' beats. Tails that Add lets ring on are not counted.
    s.lengthBeats = beat;
    Humanise(s, std::clamp(Number(doc, "humanise", 6), 0.f, 30.f), std::clamp(Number(doc, "swing", 0), 0.f, 0.34f));
    // Notes were added section by section and instrument by instrument, then shifted, so sorting
    // must come last. A stable sort keeps notes on the same beat in building order, which keeps
    // the result identical between runs.
    std::stable_sort(s.notes.begin(), s.notes.end(), [](const Note& a, const Note& b) { return a.beat < b.beat; });
    return score;
}

std::shared_ptr<const Score> ParseScore(std::string_view text, std::string& why) {
    // With exceptions turned off, bad text comes back as a discarded value, so it can be reported
    // through why like every other failure.
    json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded()) {
        why = "not JSON";
        return nullptr;
    }
    return ParseScore(doc, why);
}

}  // namespace km::music
