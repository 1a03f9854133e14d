#pragma once
// Music played from a score: a small sequencer and a set of synthesised instruments that render
// in real time, so a track minutes long costs a few kilobytes on disk, no time at load and no
// memory to speak of, and nothing at all where nobody hears it (headless).
//
// A score is a JSON document (assets/audio/music/*.json, docs/audio.md "Music scores"): tempo,
// instruments, sections of bars with their chords and parts, and the form that strings the
// sections together. The stream plays the form and then repeats it from `loopFrom`, for ever.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/audio/audio_clip.hpp"

namespace km::music {

enum class Sound { EPiano, Pluck, Pad, Bass, Lead, Bell, Kick, Snare, Rim, Hat, OpenHat, Shaker };

struct Instrument {
    std::string name;
    Sound sound = Sound::EPiano;
    float gain = 0.5f;      // linear, before the mix
    float pan = 0;          // -1 left .. 1 right
    float reverb = 0.2f;    // send to the room, 0..1
    float delay = 0;        // send to the echo, 0..1
    float cutoff = 0;       // Hz of the tone filter where the sound has one; 0: the sound's own
    float attack = -1;      // s; below 0: the sound's own
    float release = -1;     // s; below 0: the sound's own
};

struct Note {
    double beat = 0;        // from the start of the form
    double length = 1;      // beats
    int instrument = 0;     // index into Score::instruments
    int pitch = 60;         // MIDI note number (drums ignore it)
    float velocity = 0.8f;  // 0..1
    float pan = 0;          // added to the instrument's pan
};

struct Score {
    std::string title;
    float tempo = 100;          // beats a minute
    int beatsPerBar = 4;
    float gain = 1;             // of the whole mix
    float roomSeconds = 1.8f;   // reverb decay to -60 dB
    float echoBeats = 0.75f;    // delay time
    float echoFeedback = 0.35f;
    std::vector<Instrument> instruments;
    std::vector<Note> notes;    // sorted by beat
    double lengthBeats = 0;     // the whole form
    double loopBeat = 0;        // where the repeat starts
    struct Mark {
        std::string section;
        double beat;
    };
    std::vector<Mark> sections; // the form as played: each section's start

    double secondsPerBeat() const { return 60.0 / tempo; }
    double lengthSeconds() const { return lengthBeats * secondsPerBeat(); }
};

// Reads a score; null with the reason in why when the document is malformed.
std::shared_ptr<const Score> ParseScore(const nlohmann::json& doc, std::string& why);
// The same from the text of a file.
std::shared_ptr<const Score> ParseScore(std::string_view text, std::string& why);

// A player of the score at the output rate; each voice of a clip gets its own.
std::unique_ptr<AudioStream> NewStream(std::shared_ptr<const Score> score);

// The score as a procedural stereo clip (null, logged, when the document is malformed).
std::shared_ptr<AudioClip> DecodeScore(std::string name, const std::string& text);

}  // namespace km::music
