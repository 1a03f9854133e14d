// The headless driver's audio verbs:
//   mixer PARAMETER DECIBELS             set an exposed mixer parameter
//   audio capture start                  from now on the mix is kept (a headless game mixes)
//   audio capture save FILE              stops the capture and writes it as a 48 kHz 16-bit WAV
//   audio loudness SECONDS OP DBFS       plays SECONDS and compares the mix's RMS level
//   audio playing PATH [WITHIN_SECONDS] | audio silent PATH
//                                        a source on the object sounds (or begins to within the
//                                        time given, frames running), or none does
//   audio clips [NAME ...]               every audio source in the loaded scenes has a clip,
//                                        except on objects of the names given
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/audio/audio_clip.hpp"
#include "engine/audio/audio_source.hpp"
#include "engine/audio/audio_system.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/object.hpp"
#include "engine/core/script_verbs.hpp"
#include "engine/core/time.hpp"

namespace km {
namespace {

bool Number(const std::string& s, double& out) {
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return !s.empty() && end && !*end && std::isfinite(out);
}

bool Compare(double v, const std::string& op, double w) {
    if (op == "<") return v < w;
    if (op == "<=") return v <= w;
    if (op == ">") return v > w;
    if (op == ">=") return v >= w;
    return false;
}

std::string Check(const std::vector<std::string>& a) {
    if (a.empty()) return "usage: audio capture start|save FILE, audio loudness SECONDS OP DBFS, audio playing|silent PATH, audio clips [NAME ...]";
    const std::string& what = a[0];
    double n;
    if (what == "capture") {
        if (a.size() == 2 && a[1] == "start") return {};
        if (a.size() == 3 && a[1] == "save") return {};
        return "usage: audio capture start | audio capture save FILE";
    }
    if (what == "loudness") {
        if (a.size() != 4 || !Number(a[1], n) || n <= 0 || !Number(a[3], n)) return "usage: audio loudness SECONDS OP DBFS";
        if (a[2] != "<" && a[2] != "<=" && a[2] != ">" && a[2] != ">=") return "audio loudness: the operator is <, <=, > or >=";
        return {};
    }
    if (what == "playing" && a.size() == 3) return Number(a[2], n) && n > 0 ? std::string() : "usage: audio playing PATH [WITHIN_SECONDS]";
    if (what == "playing" || what == "silent") return a.size() == 2 ? std::string() : "usage: audio " + what + " PATH";
    if (what == "clips") return {};
    return "unknown audio step \"" + what + "\"";
}

VerbResult Run(const std::vector<std::string>& a) {
    if (std::string why = Check(a); !why.empty()) return VerbResult::Fail(why);
    AudioSystem* sys = AudioSystem::instance();
    const std::string& what = a[0];
    if (what == "capture" || what == "loudness") {
        if (!sys) return VerbResult::Fail("no audio system");
        if (what == "capture" && a[1] == "start") {
            sys->StartCapture();
            return VerbResult::Ok();
        }
        if (what == "capture") {
            if (!sys->capturing()) return VerbResult::Fail("audio capture save: no capture was started");
            const std::string wav = EncodeWav16(sys->StopCapture(), AudioRenderer::kChannels, AudioRenderer::kSampleRate);
            std::FILE* f = std::fopen(a[2].c_str(), "wb");
            const bool ok = f && std::fwrite(wav.data(), 1, wav.size(), f) == wav.size();
            if (f && std::fclose(f) != 0) return VerbResult::Fail("cannot write " + a[2]);
            return ok ? VerbResult::Ok() : VerbResult::Fail("cannot write " + a[2]);
        }
        double seconds, limit;
        Number(a[1], seconds);
        Number(a[3], limit);
        // Within a capture the level is read off what it kept meanwhile; else a capture of its own.
        const bool own = !sys->capturing();
        if (own) sys->StartCapture();
        const size_t from = sys->captured().size();
        Engine::RunSeconds(seconds, ScriptVerbs::frameStep);
        const std::vector<float>& kept = sys->captured();
        double sum = 0;
        for (size_t i = from; i < kept.size(); ++i) sum += static_cast<double>(kept[i]) * kept[i];
        const size_t count = kept.size() - from;
        if (own) sys->StopCapture();
        const double db = count == 0 ? -200.0 : 10.0 * std::log10(sum / count + 1e-20);
        if (Compare(db, a[2], limit)) return VerbResult::Ok();
        char buf[96];
        std::snprintf(buf, sizeof buf, "the mix is at %.1f dBFS over %.1f s", db, seconds);
        return VerbResult::Fail(std::string(buf) + ", expected " + a[2] + " " + a[3]);
    }
    if (what == "playing" || what == "silent") {
        // Every object of that path counts (a car has four "WheelParticle"s).
        std::string path = a[1];
        if (!path.empty() && path[0] == '/') path.erase(0, 1);
        auto sounding = [&](bool& found) {
            found = false;
            bool any = false;
            ForEachObject([&](Object& o) {
                if (o.name != path && o.path() != path) return;
                found = true;
                for (AudioSource* s : o.GetComponents<AudioSource>()) any |= s->isPlaying();
            });
            return any;
        };
        bool found = false;
        bool any = sounding(found);
        if (what == "playing" && a.size() == 3) {   // frames run until it sounds
            double within;
            Number(a[2], within);
            const double end = Time::realtimeSinceStartup() + within;
            while (!any && Time::realtimeSinceStartup() < end && !Engine::quitRequested) {
                Engine::Tick(ScriptVerbs::frameStep);
                any = sounding(found);
            }
        }
        if (!found) return VerbResult::Fail("no object " + a[1]);
        if (any == (what == "playing")) return VerbResult::Ok();
        return VerbResult::Fail(a[1] + (any ? " is playing" : " plays nothing") + (a.size() == 3 ? " within " + a[2] + " s" : ""));
    }
    // clips
    std::vector<std::string> missing;
    ForEachObject([&](Object& o) {
        for (size_t k = 1; k < a.size(); ++k)
            if (o.name == a[k]) return;
        for (AudioSource* s : o.GetComponents<AudioSource>())
            if (!s->clip) missing.push_back(o.path());
    });
    if (missing.empty()) return VerbResult::Ok();
    std::string list;
    for (const std::string& m : missing) list += (list.empty() ? "" : ", ") + m;
    return VerbResult::Fail("audio sources without a clip: " + list);
}

bool Register() {
    ScriptVerbs::Register("mixer", "mixer PARAMETER DECIBELS", [](const std::vector<std::string>& a) {
        if (a.size() != 2) return VerbResult::Fail("usage: mixer PARAMETER DECIBELS");
        char* end = nullptr;
        float db = std::strtof(a[1].c_str(), &end);
        if (a[1].empty() || !end || *end) return VerbResult::Fail("not a number: " + a[1]);
        if (!AudioSystem::mixer().SetFloat(a[0], db)) return VerbResult::Fail("no mixer parameter " + a[0]);
        return VerbResult::Ok();
    });
    ScriptVerbs::Register("audio", "audio capture start|save FILE | audio loudness SECONDS OP DBFS | audio playing PATH [WITHIN_SECONDS] | audio silent PATH | audio clips [NAME ...]",
                          Run, Check);
    return true;
}

[[maybe_unused]] const bool registered = Register();

}  // namespace
}  // namespace km
