// Music from scores: the shipped tracks, how a score resolves into notes, refusals of broken
// scores, and the player's repeat from the loop point.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "audio_helpers.hpp"
#include "engine/audio/audio_voice.hpp"
#include "engine/audio/music.hpp"
#include "engine/core/log.hpp"
#include "engine/core/paths.hpp"

using namespace km;
using namespace audiotest;

namespace {

std::vector<float> Play(const std::shared_ptr<const music::Score>& score, float seconds) {
    auto stream = music::NewStream(score);
    std::vector<float> out(static_cast<size_t>(seconds * 48000) * 2);
    for (size_t at = 0; at < out.size(); at += 1600) stream->Render(out.data() + at, 800, 48000, 1.f);
    return out;
}

// Mean square of both channels in [from, to) seconds.
double Energy(const std::vector<float>& stereo, float from, float to) {
    size_t a = static_cast<size_t>(from * 48000) * 2, b = std::min(stereo.size(), static_cast<size_t>(to * 48000) * 2);
    double sum = 0;
    for (size_t i = a; i < b; ++i) sum += static_cast<double>(stereo[i]) * stereo[i];
    return b > a ? sum / (b - a) : 0;
}

std::shared_ptr<const music::Score> Parse(const std::string& text) {
    std::string why;
    auto s = music::ParseScore(text, why);
    EXPECT_NE(s, nullptr) << why;
    return s;
}

}  // namespace

TEST(MusicTracks, EachIsMinutesLongInSectionsAndPlaysCleanly) {
    const std::filesystem::path dir = std::filesystem::path(KM_SOURCE_ASSETS) / "audio/music";
    int tracks = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".json") continue;
        ++tracks;
        const std::string name = entry.path().filename().string();
        std::string text, why;
        ASSERT_TRUE(ReadFile(entry.path(), text)) << name;
        auto score = music::ParseScore(text, why);
        ASSERT_NE(score, nullptr) << name << ": " << why;
        EXPECT_GE(score->lengthSeconds(), 120.0) << name;
        std::set<std::string> distinct;
        for (const auto& m : score->sections) distinct.insert(m.section);
        EXPECT_GE(distinct.size(), 5u) << name;
        EXPECT_GT(score->loopBeat, 0.0) << name << " repeats its intro";
        // The start and a stretch from the middle: sounding, and never at the ceiling.
        auto out = Play(score, 12.f);
        EXPECT_GT(Energy(out, 2.f, 12.f), 1e-4) << name;
        EXPECT_LT(Peak(out), 0.98f) << name;
    }
    EXPECT_GE(tracks, 4);
}

TEST(MusicScore, ChordsPartsAndTheFormBecomeNotes) {
    auto s = Parse(R"({
        "tempo": 120, "humanise": 0,
        "instruments": {"bass": {"sound": "bass"}, "keys": {"sound": "epiano"}, "drum": {"sound": "kick"}},
        "sections": {
            "A": {"bars": 2, "chords": "C | G/B", "parts": {
                "bass": {"bass": "R - . 5", "step": 1},
                "drum": {"hits": "x.o.", "step": 1},
                "keys": "chord"}},
            "B": {"bars": 1, "chords": "Am7", "transpose": 2, "parts": {
                "keys": {"melody": "e5 - . g5", "step": 1}}}
        },
        "form": ["A", "B"], "loopFrom": "B"})");
    ASSERT_NE(s, nullptr);
    EXPECT_DOUBLE_EQ(s->lengthBeats, 12.0);
    EXPECT_DOUBLE_EQ(s->loopBeat, 8.0);
    EXPECT_DOUBLE_EQ(s->secondsPerBeat(), 0.5);
    struct Want {
        const char* inst;
        double beat, length;
        int pitch;
    };
    const Want wants[] = {
        {"bass", 0, 2, 36},         // C2 held over its "-"
        {"bass", 3, 1, 43},         // the fifth of C
        {"bass", 4, 2, 47},         // G over B: the bass plays B
        {"keys", 0, 4, 60},         // the chord, voiced round middle C
        {"keys", 4, 4, 62},         // G/B voiced near: D4 G4 B4
        {"keys", 8, 2, 78},         // the melody, two semitones up: E5 -> F#5
        {"keys", 11, 1, 81},        // G5 -> A5
    };
    auto idx = [&](const char* n) {
        for (size_t i = 0; i < s->instruments.size(); ++i)
            if (s->instruments[i].name == n) return static_cast<int>(i);
        return -1;
    };
    for (const Want& w : wants) {
        bool found = false;
        for (const music::Note& n : s->notes)
            found |= n.instrument == idx(w.inst) && n.beat == w.beat && n.length == w.length && n.pitch == w.pitch;
        EXPECT_TRUE(found) << w.inst << " at beat " << w.beat << " pitch " << w.pitch;
    }
    int hits = 0;
    float soft = 1;
    for (const music::Note& n : s->notes)
        if (n.instrument == idx("drum")) {
            ++hits;
            soft = std::min(soft, n.velocity);
        }
    EXPECT_EQ(hits, 4);           // "x.o." over two bars of four beats
    EXPECT_LT(soft, 0.8f);        // the "o" hits are softer
}

TEST(MusicScore, BrokenScoresAreRefusedWithAReason) {
    const std::string inst = R"("instruments": {"k": {"sound": "kick"}})";
    struct Case {
        std::string doc, reason;
    };
    const Case cases[] = {
        {"[1, 2]", "JSON object"},
        {"{ not json", "not JSON"},
        {R"({"tempo": 5000, )" + inst + R"(, "sections": {"A": {"bars": 1}}, "form": ["A"]})", "tempo"},
        {R"({"instruments": {"k": {"sound": "kazoo"}}, "sections": {"A": {"bars": 1}}, "form": ["A"]})", "unknown sound"},
        {"{" + inst + R"(, "sections": {"A": {"bars": 1}}, "form": ["B"]})", "missing section"},
        {"{" + inst + R"(, "sections": {"A": {"bars": 1, "chords": "H7"}}, "form": ["A"]})", "not a chord"},
        {"{" + inst + R"(, "sections": {"A": {"bars": 1, "parts": {"k": {"hits": "x?x"}}}}, "form": ["A"]})", "rhythm"},
        {"{" + inst + R"(, "sections": {"A": {"bars": 1, "parts": {"k": {"melody": "c4 q9"}}}}, "form": ["A"]})", "not a note"},
        {"{" + inst + R"(, "sections": {"A": {"bars": 1, "parts": {"z": "chord"}}}, "form": ["A"]})", "no instrument"},
        {"{" + inst + R"(, "sections": {"A": {"bars": 400}}, "form": ["A", "A"]})", "512"},
        {"{" + inst + R"(, "sections": {"A": {"bars": 1, "parts": {"k": {"hits": "x", "step": 0}}}}, "form": ["A"]})", "step"},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(music::ParseScore(c.doc, why), nullptr) << c.doc;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.doc << " gave: " << why;
    }
    // As a clip: one error line, no clip.
    Log::quietStderr = true;
    LogCapture log;
    EXPECT_EQ(AudioClip::Decode("broken", "{\"form\": []}"), nullptr);
    EXPECT_EQ(log.Count("music score 'broken'", LogLevel::Error), 1);
    Log::quietStderr = false;
}

TEST(MusicPlayer, RepeatsFromTheLoopPointNotFromTheTop) {
    // A two-second bar of one hit, then a bar of two; the repeat is of the second bar only.
    auto s = Parse(R"({
        "tempo": 120, "humanise": 0, "room": 0.2, "gain": 1,
        "instruments": {"k": {"sound": "kick", "reverb": 0}},
        "sections": {"intro": {"bars": 1, "parts": {"k": {"hits": "x...", "step": 1}}},
                     "B": {"bars": 1, "parts": {"k": {"hits": "x.x.", "step": 1}}}},
        "form": ["intro", "B"], "loopFrom": "B"})");
    ASSERT_NE(s, nullptr);
    auto out = Play(s, 8.f);
    // Onsets every second from 2 s on: 2, 3 (B), 4, 5, 6, 7 (B again); nothing new at 1 s.
    EXPECT_LT(Energy(out, 1.0f, 1.1f), 0.05 * Energy(out, 0.f, 0.1f));
    for (float t : {2.f, 3.f, 4.f, 5.f, 6.f, 7.f})
        EXPECT_GT(Energy(out, t, t + 0.1f), 0.5 * Energy(out, 0.f, 0.1f)) << "no hit at " << t << " s";

    // Through a clip and a voice: endless, and stopping then playing starts from the top again.
    auto clip = music::DecodeScore("loop", R"({"tempo": 120, "instruments": {"k": {"sound": "kick"}},
        "sections": {"A": {"bars": 1, "parts": {"k": {"hits": "x...", "step": 1}}}}, "form": ["A"]})");
    ASSERT_NE(clip, nullptr);
    EXPECT_TRUE(clip->procedural());
    EXPECT_EQ(clip->channels(), 2);
    AudioRenderer r;
    r.SetListener({0, 0, 0}, glm::quat(1, 0, 0, 0));
    AudioVoice v;
    r.Add(&v);
    v.clip = clip;
    v.Play();
    auto first = Render(r, 4800);
    Render(r, 48000);
    v.Stop();
    Render(r, AudioRenderer::kFadeFrames);   // the stopped voice's fade
    v.Play();
    auto again = Render(r, 4800);
    EXPECT_GT(Peak(first), 0.1f);
    EXPECT_NEAR(Peak(again), Peak(first), 1e-4f);
}
