/*
 * Runs text scripts against the game, one step a line. RunText splits each line into words, looks
 * the first one up in the ScriptVerbs table and hands the rest to its handler, stopping at the
 * first result that is not ok. RegisterBasicVerbs has to fill that table first, or the basic verbs
 * are reported as unknown. Handlers that advance the game share ScriptVerbs::frameStep as the
 * length of a frame. Check evaluates assertions for both `assert` and `wait`, reading values as
 * text and leaving the choice of numeric or text comparison to Compare.
 */
#include "platform/app/driver.hpp"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/core/paths.hpp"
#include "platform/core/registry.hpp"
#include "platform/core/scene_file.hpp"
#include "platform/core/script_verbs.hpp"
#include "platform/prefs/prefs.hpp"

using nlohmann::json;

namespace km {
namespace {

// A misused verb is an ordinary failed step, so the script stops there with the usage text as its
// message.
VerbResult Usage(const char* u) { return VerbResult::Fail(std::string("usage: ") + u); }

bool ParseNumber(const std::string& s, double& out) {
    // Without this test an empty string would count as 0: strtod would stop where it began, which
    // is also the terminator.
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    // The whole text has to be consumed: `12x` stops at the x and is refused.
    return end && *end == 0;
}

// A whole number that fits 32 bits, with nothing after it.
bool ParseInt(const std::string& s, int32_t& out) {
    // strtoll skips leading white space by itself, so a quoted `" 5"` would otherwise pass.
    if (s.empty() || std::isspace(static_cast<unsigned char>(s[0]))) return false;
    // strtoll sets errno on overflow but does not reset it on success, so an old ERANGE would
    // reject a good number.
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, 10);
    // ERANGE catches what overflows 64 bits; the limits catch the rest, such as 2147483648, one
    // above the largest accepted value.
    if (errno == ERANGE || !end || *end || v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<int32_t>(v);
    return true;
}

// A finite number that a 32-bit float holds.
bool ParseFloat(const std::string& s, float& out) {
    double d;
    // strtod also reads `inf` and `nan`, which isfinite refuses. The size test comes before the
    // cast, so 1e39, a valid double, is refused instead of leaving the float range.
    if (!ParseNumber(s, d) || !std::isfinite(d) || std::abs(d) > std::numeric_limits<float>::max()) return false;
    out = static_cast<float>(d);
    return true;
}

// Compares seen against expected with op; numbers compare numerically when both parse.
bool Compare(const std::string& seen, const std::string& op, const std::string& expected) {
    double a, b;
    if (ParseNumber(seen, a) && ParseNumber(expected, b)) {
        // The tolerance grows with the expected value: 1e-6 up to a magnitude of 1, but 0.001 for
        // an expected 1000. This absorbs float rounding, so a stored 0.1f, which is about
        // 0.1000000015 as a double, still equals 0.1.
        if (op == "==") return std::abs(a - b) <= 1e-6 * std::max(1.0, std::abs(b));
        if (op == "!=") return std::abs(a - b) > 1e-6 * std::max(1.0, std::abs(b));
        if (op == "<") return a < b;
        if (op == "<=") return a <= b;
        if (op == ">") return a > b;
        if (op == ">=") return a >= b;
        return false;
    }
    // At least one side is not a number here, so the texts must match exactly, letter case
    // included.
    if (op == "==") return seen == expected;
    if (op == "!=") return seen != expected;
    if (op == "contains") return seen.find(expected) != std::string::npos;
    return false;
}

// `present` is written unconditionally and must not be null. The type tests cover int and float;
// what remains has to be a string, or std::get throws.
std::string PrefText(std::string_view key, bool* present) {
    auto v = Prefs::Raw(key);
    *present = v.has_value();
    // The placeholder takes part in comparisons like any other text, so `assert pref KEY ==
    // <missing>` holds for an absent key.
    if (!v) return "<missing>";
    if (auto* i = std::get_if<int32_t>(&*v)) return std::to_string(*i);
    if (auto* f = std::get_if<float>(&*v)) {
        // Default stream formatting gives six significant digits, so 0.1f reads `0.1`;
        // std::to_string would give `0.100000`.
        std::ostringstream s;
        s << *f;
        return s.str();
    }
    return std::get<std::string>(*v);
}

// Each value keeps its stored type, so the string "5" and the int 5 stay distinct in the output.
json PrefsJson() {
    json j = json::object();
    for (auto& [k, v] : Prefs::All()) {
        if (auto* i = std::get_if<int32_t>(&v)) j[k] = *i;
        else if (auto* f = std::get_if<float>(&v)) j[k] = *f;
        else j[k] = std::get<std::string>(v);
    }
    return j;
}

// Returns an array in both cases. A path gives the dump of that one object, or an empty array when
// FindObject does not find it; FindAny's fallbacks are not used. An empty path gives one entry per
// scene with its root objects.
json TreeJson(std::string_view path) {
    json out = json::array();
    if (!path.empty()) {
        if (Object* o = FindObject(path)) {
            json j;
            SceneFile::Dump(*o, j);
            out.push_back(std::move(j));
        }
        return out;
    }
    std::vector<Scene*> scenes = SceneManager::LoadedScenes();
    // The survivors scene is not taken from LoadedScenes, so it is added by hand to have its
    // objects in the dump.
    scenes.push_back(SceneManager::survivors());
    for (Scene* s : scenes) {
        json js = {{"scene", s->name()}, {"objects", json::array()}};
        for (Object* r : s->GetRootObjects()) {
            json j;
            SceneFile::Dump(*r, j);
            js["objects"].push_back(std::move(j));
        }
        out.push_back(std::move(js));
    }
    return out;
}

// `fileArg` is the position of the optional file name among the verb's words: 0 for `prefs`, 1 for
// `tree`. When the word is absent the JSON goes to standard output and the result is true.
bool WriteOrPrint(const std::vector<std::string>& a, size_t fileArg, const json& j) {
    if (a.size() > fileArg) {
        std::ofstream f(a[fileArg]);
        f << j.dump(2) << "\n";
        return static_cast<bool>(f);
    }
    std::cout << j.dump(2) << std::endl;
    return true;
}

// "Root/Child" or "/Root/Child" with inactive objects included, so scripts can inspect them.
Object* FindAny(std::string_view path) {
    // Three searches, from strict to loose: the normal lookup, then the path within each scene,
    // then the first object whose bare name equals the whole text. Where several objects share a
    // name, a full path is the way to pick one.
    if (Object* o = FindObject(path)) return o;
    std::vector<Scene*> scenes = SceneManager::LoadedScenes();
    scenes.push_back(SceneManager::survivors());
    for (Scene* s : scenes)
        if (Object* o = s->FindPath(path)) return o;
    Object* found = nullptr;
    ForEachObject([&](Object& o) {
        if (!found && o.name == path) found = &o;
    });
    return found;
}

// Looks the field up through the component's type information and leaves `out` untouched when the
// component, its type or the field is missing.
bool FieldText(Object* o, const std::string& type, const std::string& field, std::string& out) {
    Component* c = o->GetComponent(type);
    if (!c || !c->type()) return false;
    const FieldInfo* f = c->type()->FindField(field);
    if (!f) return false;
    json j;
    f->write(*c, j);
    // A JSON string is taken without its quotes, so scripts can compare with plain words; other
    // values use their JSON form, such as `true` or `[1,2]`.
    out = j.is_string() ? j.get<std::string>() : j.dump();
    return true;
}

// The spelling picks the type a called method receives: `true` gives a bool, `3` an int, `3.0` or
// `3e0` a float, and anything else stays a string.
Arg ParseArg(const std::string& s) {
    double d;
    if (s == "true") return true;
    if (s == "false") return false;
    if (ParseNumber(s, d)) {
        if (s.find_first_of(".eE") == std::string::npos) return static_cast<int>(d);
        return static_cast<float>(d);
    }
    return s;
}

// Evaluates an assertion; returns ok or the value seen.
VerbResult Check(const std::vector<std::string>& a) {
    if (a.empty()) return Usage("assert pref|field|active|exists|missing|scene|text ...");
    const std::string& what = a[0];
    // Builds the failure text from the value seen, for example `pref Coins: expected >= 100, seen
    // 40`.
    auto cmp = [](const std::string& seen, const std::string& op, const std::string& exp, const std::string& label) {
        return Compare(seen, op, exp) ? VerbResult::Ok()
                                      : VerbResult::Fail(label + ": expected " + op + " " + exp + ", seen " + seen);
    };
    if (what == "pref") {
        if (a.size() != 4) return Usage("assert pref KEY OP VALUE");
        bool present;
        std::string seen = PrefText(a[1], &present);
        return cmp(seen, a[2], a[3], "pref " + a[1]);
    }
    // Tests for the key itself, whatever its value; a key holding 0 or an empty string still
    // counts as set.
    if (what == "nopref") {
        if (a.size() != 2) return Usage("assert nopref KEY");
        return Prefs::HasKey(a[1]) ? VerbResult::Fail("pref " + a[1] + " is set") : VerbResult::Ok();
    }
    if (what == "field") {
        if (a.size() != 6) return Usage("assert field PATH TYPE FIELD OP VALUE");
        Object* o = FindAny(a[1]);
        if (!o) return VerbResult::Fail("no object " + a[1]);
        std::string seen;
        if (!FieldText(o, a[2], a[3], seen)) return VerbResult::Fail(a[1] + " has no " + a[2] + "." + a[3]);
        return cmp(seen, a[4], a[5], a[1] + " " + a[2] + "." + a[3]);
    }
    if (what == "active") {
        if (a.size() != 3) return Usage("assert active PATH true|false");
        Object* o = FindAny(a[1]);
        // An absent object yields a third value, `missing`, so it fails against `true` and also
        // against `false`.
        std::string seen = !o ? "missing" : o->activeInHierarchy() ? "true" : "false";
        return cmp(seen, "==", a[2], "active " + a[1]);
    }
    if (what == "exists" || what == "missing") {
        if (a.size() != 2) return Usage("assert exists|missing PATH");
        bool there = FindAny(a[1]) != nullptr;
        // One test serves both words: the assertion passes when being found agrees with having
        // asked for `exists`.
        return there == (what == "exists") ? VerbResult::Ok()
                                           : VerbResult::Fail(a[1] + (there ? " exists" : " is missing"));
    }
    if (what == "scene") {
        if (a.size() != 2 && a.size() != 3) return Usage("assert scene NAME [loaded|active]");
        // Without a third word the active scene is meant. With `loaded`, the scene is looked up by
        // name, so one loaded additively passes too.
        bool active = a.size() == 2 || a[2] == "active";
        Scene* s = active ? SceneManager::GetActiveScene() : SceneManager::GetSceneByName(a[1]);
        std::string seen = s ? s->name() : "none";
        return cmp(seen, "==", a[1], active ? "active scene" : "loaded scene");
    }
    if (what == "text") {
        if (a.size() != 4) return Usage("assert text PATH OP VALUE");
        std::string seen;
        // readText is a hook that may be unset; it is tested before the call, and an unset hook
        // fails like a path without text.
        if (!ScriptVerbs::readText || !ScriptVerbs::readText(a[1], seen)) return VerbResult::Fail("no text at " + a[1]);
        return cmp(seen, a[2], a[3], "text " + a[1]);
    }
    return VerbResult::Fail("unknown assertion '" + what + "'");
}

}  // namespace

std::vector<std::string> Driver::Split(const std::string& line) {
    std::vector<std::string> out;
    std::string cur;
    // `any` records that a word has begun even if it has no characters yet. That is how `""`
    // becomes an empty argument, as in `tree "" out.json`, which writes all scenes to a file.
    bool inQuote = false, any = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (inQuote) {
            // A backslash escapes only inside quotes, where `\"` gives a quote and `\\` a
            // backslash; outside it is an ordinary character.
            if (c == '\\' && i + 1 < line.size()) cur += line[++i];
            else if (c == '"') inQuote = false;
            else cur += c;
        } else if (c == '"') {
            // A quote does not start a new word: `a"b c"d` gives the single word `ab cd`.
            inQuote = any = true;
        } else if (c == '#' && cur.empty() && !any &&
                   (out.empty() || i + 1 >= line.size() || std::isspace(static_cast<unsigned char>(line[i + 1])))) {
            break;   // a comment: at the start of a line, or "# " after a step (colours are "#RRGGBB")
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            if (any) out.push_back(cur);
            cur.clear();
            any = false;
        } else {
            cur += c;
            any = true;
        }
    }
    // The last word has no space after it to end it, so it is added here; a quote left open runs
    // to the end of the line.
    if (any) out.push_back(cur);
    return out;
}

// Registers handlers that receive the words after the verb. They report bad input through
// VerbResult and capture no driver state, so what passes between steps lives in the engine, the
// preferences and frameStep.
void Driver::RegisterBasicVerbs() {
    ScriptVerbs::Register("load", "load SCENE [additive]", [](const std::vector<std::string>& a) {
        if (a.empty()) return Usage("load SCENE [additive]");
        LoadMode mode = a.size() > 1 && a[1] == "additive" ? LoadMode::Additive : LoadMode::Single;
        if (!SceneManager::LoadSceneNow(a[0], mode)) return VerbResult::Fail("scene " + a[0] + " did not load");
        return VerbResult::Ok();
    });
    ScriptVerbs::Register("unload", "unload SCENE", [](const std::vector<std::string>& a) {
        if (a.size() != 1) return Usage("unload SCENE");
        SceneManager::UnloadScene(a[0]);
        // A frame runs after the request, before the next step looks at the scenes.
        Engine::Tick(ScriptVerbs::frameStep);
        return VerbResult::Ok();
    });
    ScriptVerbs::Register("frames", "frames N", [](const std::vector<std::string>& a) {
        double n;
        if (a.size() != 1 || !ParseNumber(a[0], n)) return Usage("frames N");
        Engine::Run(static_cast<int>(n), ScriptVerbs::frameStep);
        return VerbResult::Ok();
    });
    ScriptVerbs::Register("seconds", "seconds S", [](const std::vector<std::string>& a) {
        double s;
        if (a.size() != 1 || !ParseNumber(a[0], s)) return Usage("seconds S");
        Engine::RunSeconds(s, ScriptVerbs::frameStep);
        return VerbResult::Ok();
    });
    ScriptVerbs::Register("step", "step SECONDS_PER_FRAME", [](const std::vector<std::string>& a) {
        double s;
        // Zero is refused because frames of no length would not advance the clock; `timescale`
        // below does accept 0.
        if (a.size() != 1 || !ParseNumber(a[0], s) || s <= 0) return Usage("step SECONDS_PER_FRAME");
        // Stays in force for the steps that follow, until another `step` changes it.
        ScriptVerbs::frameStep = s;
        return VerbResult::Ok();
    });
    ScriptVerbs::Register("timescale", "timescale X", [](const std::vector<std::string>& a) {
        double s;
        if (a.size() != 1 || !ParseNumber(a[0], s) || s < 0) return Usage("timescale X");
        Time::timeScale = static_cast<float>(s);
        return VerbResult::Ok();
    });
    ScriptVerbs::Register("pref", "pref set int|float|string KEY VALUE | pref delete KEY | pref save",
                          [](const std::vector<std::string>& a) {
        // Each change is saved at once, so a store that cannot write fails the very step that
        // changed it.
        auto saved = [] { return Prefs::Save() ? VerbResult::Ok() : VerbResult::Fail("the preferences store did not save"); };
        if (a.size() == 4 && a[0] == "set") {
            int32_t i;
            float f;
            // The typed branches parse before they write. With `pref set int Coins 12x` the parse
            // fails, control falls through to the message for `int`, and the stored value remains
            // as it was.
            if (a[1] == "string") Prefs::SetString(a[2], a[3]);
            else if (a[1] == "int" && ParseInt(a[3], i)) Prefs::SetInt(a[2], i);
            else if (a[1] == "float" && ParseFloat(a[3], f)) Prefs::SetFloat(a[2], f);
            else if (a[1] == "int") return VerbResult::Fail("'" + a[3] + "' is not a whole number in the 32-bit range");
            else if (a[1] == "float") return VerbResult::Fail("'" + a[3] + "' is not a finite 32-bit number");
            else return Usage("pref set int|float|string KEY VALUE");
            return saved();
        }
        if (a.size() == 2 && a[0] == "delete") {
            Prefs::DeleteKey(a[1]);
            return saved();
        }
        if (a.size() == 2 && a[0] == "get") {
            bool present;
            std::cout << a[1] << " = " << PrefText(a[1], &present) << std::endl;
            return VerbResult::Ok();
        }
        if (a.size() == 1 && a[0] == "save") return saved();
        return Usage("pref set int|float|string KEY VALUE | pref get KEY | pref delete KEY | pref save");
    });
    ScriptVerbs::Register("prefs", "prefs [FILE]", [](const std::vector<std::string>& a) {
        // a[0] is read only after a failure, which can only come from writing a file, so the word
        // exists then.
        return WriteOrPrint(a, 0, PrefsJson()) ? VerbResult::Ok() : VerbResult::Fail("cannot write " + a[0]);
    });
    ScriptVerbs::Register("tree", "tree [PATH] [FILE]", [](const std::vector<std::string>& a) {
        return WriteOrPrint(a, 1, TreeJson(a.empty() ? "" : a[0])) ? VerbResult::Ok() : VerbResult::Fail("cannot write");
    });
    ScriptVerbs::Register("call", "call PATH METHOD [ARG]", [](const std::vector<std::string>& a) {
        if (a.size() < 2 || a.size() > 3) return Usage("call PATH METHOD [ARG]");
        Object* o = FindAny(a[0]);
        if (!o) return VerbResult::Fail("no object " + a[0]);
        Arg arg = a.size() == 3 ? ParseArg(a[2]) : Arg{};
        // A result of 0 from SendMessage is taken as nobody having handled the message, so a
        // misspelt method fails the step.
        if (o->SendMessage(a[1], arg) == 0) return VerbResult::Fail(a[0] + " has no method " + a[1]);
        return VerbResult::Ok();
    });
    ScriptVerbs::Register("set", "set PATH TYPE FIELD JSON_VALUE", [](const std::vector<std::string>& a) {
        if (a.size() != 4) return Usage("set PATH TYPE FIELD JSON_VALUE");
        Object* o = FindAny(a[0]);
        Component* c = o ? o->GetComponent(a[1]) : nullptr;
        // Each lookup depends on the one before; a missing object, component or type ends as a
        // null field and shares one message.
        const FieldInfo* f = c && c->type() ? c->type()->FindField(a[2]) : nullptr;
        if (!f) return VerbResult::Fail("no field " + a[1] + "." + a[2] + " on " + a[0]);
        // Parses without exceptions. Text that is not JSON is kept as a string, so `red` needs no
        // quotes, while `12` becomes a number and `true` a bool.
        json v = json::parse(a[3], nullptr, false);
        if (v.is_discarded()) v = a[3];
        LoadContext ctx("script");
        if (!f->read(*c, v, ctx)) return VerbResult::Fail("wrong value for " + a[2] + ": " + a[3]);
        // References are resolved once the value has been read, through FindAny, so they may name
        // inactive objects.
        ctx.ResolveRefs([](std::string_view p) { return FindAny(p); });
        return VerbResult::Ok();
    });
    ScriptVerbs::Register("active", "active PATH true|false", [](const std::vector<std::string>& a) {
        if (a.size() != 2) return Usage("active PATH true|false");
        Object* o = FindAny(a[0]);
        if (!o) return VerbResult::Fail("no object " + a[0]);
        o->SetActive(a[1] == "true");
        return VerbResult::Ok();
    });
    // Basic pointer verbs: messages to scene objects. The UI module replaces these with real
    // pointer events for UI elements.
    for (auto [verb, message] : {std::pair{"tap", "OnMouseUpAsButton"}, std::pair{"press", "OnMouseDown"},
                                 std::pair{"release", "OnMouseUp"}}) {
        // Copied by value into the handler, which runs long after this loop has ended.
        std::string msg = message, v = verb;
        ScriptVerbs::Register(v, v + " PATH", [msg, v](const std::vector<std::string>& a) {
            if (a.size() != 1) return Usage("tap|press|release PATH");
            Object* o = FindAny(a[0]);
            if (!o) return VerbResult::Fail("no object " + a[0]);
            o->SendMessage(msg);
            // Gives the game one frame to react before the next step runs.
            Engine::Tick(ScriptVerbs::frameStep);
            return VerbResult::Ok();
        });
    }
    ScriptVerbs::Register("assert", "assert pref KEY OP VALUE | field PATH TYPE FIELD OP VALUE | active PATH BOOL | "
                                    "exists PATH | missing PATH | scene NAME [loaded|active] | text PATH OP VALUE",
                          [](const std::vector<std::string>& a) { return Check(a); });
    ScriptVerbs::Register("wait", "wait SECONDS until ASSERTION...", [](const std::vector<std::string>& a) {
        double limit;
        if (a.size() < 3 || !ParseNumber(a[0], limit) || a[1] != "until") return Usage("wait SECONDS until ASSERTION...");
        std::vector<std::string> cond(a.begin() + 2, a.end());
        // The limit is measured on Time::realtimeSinceStartup, not by counting frames.
        double end = Time::realtimeSinceStartup() + limit;
        // Checked before the first tick, so a condition that already holds passes without
        // advancing the game.
        VerbResult r = Check(cond);
        // A quit request also ends the wait; the last check then decides the result.
        while (!r.ok && Time::realtimeSinceStartup() < end && !Engine::quitRequested) {
            Engine::Tick(ScriptVerbs::frameStep);
            r = Check(cond);
        }
        if (!r.ok) r.message = "after " + a[0] + " s: " + r.message;
        return r;
    });
    ScriptVerbs::Register("echo", "echo TEXT...", [](const std::vector<std::string>& a) {
        std::string line;
        // Words are joined with single spaces; wider gaps survive only inside quotes.
        for (auto& w : a) line += (line.empty() ? "" : " ") + w;
        std::cout << line << std::endl;
        return VerbResult::Ok();
    });
}

// Returns 0 or 1 as RunFile describes; `name` only labels the messages.
int Driver::RunText(const std::string& text, const std::string& name) {
    std::istringstream in(text);
    std::string line;
    int lineNo = 0, steps = 0;
    while (std::getline(in, line)) {
        // Counts blank and comment lines too, so the number printed matches the file, whereas
        // `steps` counts only handlers that ran.
        ++lineNo;
        auto words = Split(line);
        if (words.empty()) continue;
        const VerbHandler* h = ScriptVerbs::Find(words[0]);
        if (!h) {
            std::fprintf(stderr, "%s:%d: unknown verb '%s'\n", name.c_str(), lineNo, words[0].c_str());
            return 1;
        }
        std::vector<std::string> args(words.begin() + 1, words.end());
        VerbResult r;
        try {
            r = (*h)(args);
        } catch (const std::exception& e) {
            // An exception becomes a failed step, so it is reported with its line and does not end
            // the process.
            r = VerbResult::Fail(std::string("step threw: ") + e.what());
        }
        ++steps;
        if (!r.ok) {
            // Results go to stderr, apart from the JSON and echoed text that verbs print on
            // stdout.
            std::fprintf(stderr, "%s:%d: FAILED: %s\n  %s\n", name.c_str(), lineNo, line.c_str(), r.message.c_str());
            return 1;
        }
        // A quit asked for by a successful step ends the script as passed, with the remaining
        // lines not run.
        if (Engine::quitRequested) break;
    }
    std::fprintf(stderr, "%s: %d steps passed\n", name.c_str(), steps);
    return 0;
}

int Driver::RunFile(const std::string& path) {
    std::string text;
    if (!ReadFile(path, text)) {
        std::fprintf(stderr, "cannot read script %s\n", path.c_str());
        // Kept apart from 1, so a caller can tell an unreadable script from a failed step.
        return 2;
    }
    return RunText(text, path);
}

}  // namespace km
