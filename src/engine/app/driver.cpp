/*
 * Runs a text script against the engine, one step per line: the first word names a verb, the rest
 * are its arguments. RunFile reads the text, ParseScript splits and checks the lines, and RunText
 * looks up each verb in ScriptVerbs and calls its handler, stopping at the first failure.
 * RegisterBasicVerbs has to run before a script that uses its verbs. A check returns an empty
 * string for sound words and the complaint otherwise, and handlers index their arguments relying
 * on it. Verbs such as frames and wait step the engine by ScriptVerbs::frameStep.
 */
#include "engine/app/driver.hpp"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>

#include <unistd.h>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/core/outside_json.hpp"
#include "engine/core/paths.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/scene_file.hpp"
#include "engine/core/script_verbs.hpp"
#include "engine/prefs/prefs.hpp"
#include "engine/render/render_components.hpp"

using nlohmann::json;

namespace km {
namespace {

VerbResult Usage(const char* u) { return VerbResult::Fail(std::string("usage: ") + u); }

// The whole text has to be a number: "1e3" gives 1000, while "5px" and an empty text give false.
// strtod also takes "inf" and "nan", so callers that need a finite value test for that themselves.
// out may be written even when the result is false.
bool ParseNumber(const std::string& s, double& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return end && *end == 0;
}

// A whole number that fits 32 bits, with nothing after it.
bool ParseInt(const std::string& s, int32_t& out) {
    // strtoll would skip leading blanks, so they are refused here first.
    if (s.empty() || std::isspace(static_cast<unsigned char>(s[0]))) return false;
    // strtoll sets errno on overflow but does not clear it on success, so an ERANGE left from an
    // earlier call would reject a good number. 2147483647 passes the range test below and
    // 2147483648 does not.
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, 10);
    if (errno == ERANGE || !end || *end || v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<int32_t>(v);
    return true;
}

// A finite number that a 32-bit float holds.
bool ParseFloat(const std::string& s, float& out) {
    double d;
    // The range is tested on the double because converting one outside float's range is undefined.
    // "1e39" fails here, as the largest float is about 3.4e38.
    if (!ParseNumber(s, d) || !std::isfinite(d) || std::abs(d) > std::numeric_limits<float>::max()) return false;
    out = static_cast<float>(d);
    return true;
}

// Compares seen against expected with op; numbers compare numerically when both parse.
bool Compare(const std::string& seen, const std::string& op, const std::string& expected) {
    double a, b;
    if (op != "contains" && ParseNumber(seen, a) && ParseNumber(expected, b)) {
        // The tolerance is 1e-6, scaled by the expected value once its size is above 1: 0.3000001
        // equals 0.3, and against 2000000 a difference of up to 2 passes. The ordering operators
        // below use no tolerance.
        if (op == "==") return std::abs(a - b) <= 1e-6 * std::max(1.0, std::abs(b));
        if (op == "!=") return std::abs(a - b) > 1e-6 * std::max(1.0, std::abs(b));
        if (op == "<") return a < b;
        if (op == "<=") return a <= b;
        if (op == ">") return a > b;
        if (op == ">=") return a >= b;
        return false;
    }
    // Reached when either side is not a number, or for contains. Ordering operators give false for
    // text, so "abc" < "abd" does not hold.
    if (op == "==") return seen == expected;
    if (op == "!=") return seen != expected;
    if (op == "contains") return seen.find(expected) != std::string::npos;
    return false;
}

// A missing key reads as the text "<missing>", which does not parse as a number. An assertion that
// it == 3 fails and shows that text, while != 3 passes.
std::string PrefText(std::string_view key, bool* present) {
    auto v = Prefs::Raw(key);
    *present = v.has_value();
    if (!v) return "<missing>";
    if (auto* i = std::get_if<int32_t>(&*v)) return std::to_string(*i);
    if (auto* f = std::get_if<float>(&*v)) {
        // A stream prints six significant digits by default, so the float nearest to 0.1 reads as
        // 0.1 and not as 0.10000000149.
        std::ostringstream s;
        s << *f;
        return s.str();
    }
    return std::get<std::string>(*v);
}

// Keeps the stored type of a value, so the int 1 and the text "1" stay distinct in the dump.
json PrefsJson() {
    json j = json::object();
    for (auto& [k, v] : Prefs::All()) {
        if (auto* i = std::get_if<int32_t>(&v)) j[k] = *i;
        else if (auto* f = std::get_if<float>(&v)) j[k] = *f;
        else j[k] = std::get<std::string>(v);
    }
    return j;
}

// An empty path dumps the loaded scenes and then the survivors scene. With a path, the array holds
// that one object, or nothing when it is not found, so an unknown path shows as an empty array and
// not as an error.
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

// Every registered component type with the types it derives from, so a dump of the scene trees
// can be checked against what the game could place.
json ComponentTypesJson() {
    json out = json::array();
    for (const TypeInfo* t : Registry::All()) {
        json bases = json::array();
        for (const TypeInfo* b : Registry::All())
            if (b != t && t->IsA(b->name)) bases.push_back(b->name);
        out.push_back({{"type", t->name}, {"bases", std::move(bases)}});
    }
    return out;
}

// fileArg is the position of the optional file word: 0 for prefs and components, 1 for tree, whose
// first word is the path. Without that word the JSON goes to standard output. A file that cannot
// be opened gives false.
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
    // Three passes, and the first hit wins: the engine's own lookup, the path within the loaded
    // scenes and the survivors, then an object whose name equals the whole text. The last pass
    // lets a script write just "Star" for an object deep in a tree.
    if (Object* o = FindObject(path)) return o;
    std::vector<Scene*> scenes = SceneManager::LoadedScenes();
    scenes.push_back(SceneManager::survivors());
    for (Scene* s : scenes)
        if (Object* o = s->FindPath(path)) return o;
    Object* found = nullptr;
    ForEachObject([&](Object& o) {
        // The callback cannot stop the walk, so the test of found keeps a later object of the same
        // name from replacing the first.
        if (!found && o.name == path) found = &o;
    });
    return found;
}

// Gives a field's value as text for Compare. False means that the object lacks the component, the
// component has no type information, or the field is not registered.
bool FieldText(Object* o, const std::string& type, const std::string& field, std::string& out) {
    Component* c = o->GetComponent(type);
    if (!c || !c->type()) return false;
    const FieldInfo* f = c->type()->FindField(field);
    // "enabled" reads the component's own switch unless the type registers a field of that name.
    if (!f && field == "enabled") {
        out = c->enabled() ? "true" : "false";
        return true;
    }
    if (!f) return false;
    json j;
    f->write(*c, j);
    // A string field gives its bare text, so an assertion can write Hello without JSON quotes.
    // Other values give compact JSON, such as true or 3.
    out = j.is_string() ? j.get<std::string>() : j.dump();
    return true;
}

// Picks the argument's type from its spelling: true and false become bool, "3" an int, "3.0" and
// "3e2" floats, and anything else stays text. The call verb has compared the word with the
// method's declared kind before it gets here.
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

std::string UsageOf(const char* u) { return std::string("usage: ") + u; }

bool IsOperator(const std::string& op) {
    for (const char* o : {"==", "!=", "<", "<=", ">", ">=", "contains"})
        if (op == o) return true;
    return false;
}

// The shape of an assertion: its form, its word count, its operator. Empty when it is sound.
std::string AssertionSyntax(const std::vector<std::string>& a) {
    // The words are counted without the leading "assert". In "assert pref coins >= 10" the list is
    // pref, coins, >=, 10: four words, with the operator at index 2.
    struct Form {
        const char* what;
        size_t words;   // with the form's name
        int op;         // index of the operator word, or -1
        const char* usage;
    };
    // A new form needs a row here and a branch in Check. A row without a branch would pass the
    // syntax test and then fail as unknown when it runs.
    static const Form forms[] = {
        {"pref", 4, 2, "assert pref KEY OP VALUE"},
        {"nopref", 2, -1, "assert nopref KEY"},
        {"field", 6, 4, "assert field PATH TYPE FIELD OP VALUE"},
        {"active", 3, -1, "assert active PATH true|false"},
        {"exists", 2, -1, "assert exists|missing PATH"},
        {"missing", 2, -1, "assert exists|missing PATH"},
        {"scene", 2, -1, "assert scene NAME [loaded|active]"},
        {"text", 4, 2, "assert text PATH OP VALUE"},
        {"count", 4, 2, "assert count NAME OP N"},
        {"meshes", 4, 2, "assert meshes PATH OP N"},
    };
    if (a.empty()) return UsageOf("assert pref|nopref|field|active|exists|missing|scene|text|count|meshes ...");
    for (const Form& f : forms) {
        if (a[0] != f.what) continue;
        bool scene = a[0] == "scene";
        // scene is the one form in the table whose length varies; its optional third word picks
        // loaded or active.
        if (a.size() != f.words && !(scene && a.size() == 3)) return UsageOf(f.usage);
        if (scene && a.size() == 3 && a[2] != "loaded" && a[2] != "active") return UsageOf(f.usage);
        if (a[0] == "active" && a[2] != "true" && a[2] != "false") return UsageOf(f.usage);
        if (f.op >= 0 && !IsOperator(a[f.op]))
            return "unknown operator '" + a[f.op] + "' (==, !=, <, <=, >, >=, contains)";
        return {};
    }
    // A looking verb of a module ("apart", "life", ...).
    if (ScriptVerbs::IsAssertion(a[0])) {
        // The module's check gets the words after the form's name, the same list its handler gets
        // in Check. An assertion without a check passes here and is judged when it runs.
        const VerbCheck* check = ScriptVerbs::FindCheck(a[0]);
        return check ? (*check)(std::vector<std::string>(a.begin() + 1, a.end())) : std::string();
    }
    return "unknown assertion '" + a[0] + "'";
}

// Evaluates an assertion; returns ok or the value seen.
VerbResult Check(const std::vector<std::string>& a) {
    // Comes first so that the branches below can index their words. A wait step calls this
    // function again after each frame, so it must not change the game's state.
    if (std::string why = AssertionSyntax(a); !why.empty()) return VerbResult::Fail(why);
    const std::string& what = a[0];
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
        // A missing object reads as "missing", which matches neither true nor false, so both
        // assertions fail on it.
        std::string seen = !o ? "missing" : o->activeInHierarchy() ? "true" : "false";
        return cmp(seen, "==", a[2], "active " + a[1]);
    }
    if (what == "exists" || what == "missing") {
        if (a.size() != 2) return Usage("assert exists|missing PATH");
        bool there = FindAny(a[1]) != nullptr;
        return there == (what == "exists") ? VerbResult::Ok()
                                           : VerbResult::Fail(a[1] + (there ? " exists" : " is missing"));
    }
    if (what == "scene") {
        if (a.size() != 2 && a.size() != 3) return Usage("assert scene NAME [loaded|active]");
        // Without a third word the active scene is meant. For loaded, the scene is looked up by
        // the expected name, so one that is not loaded shows as "none" in the message.
        bool active = a.size() == 2 || a[2] == "active";
        Scene* s = active ? SceneManager::GetActiveScene() : SceneManager::GetSceneByName(a[1]);
        std::string seen = s ? s->name() : "none";
        return cmp(seen, "==", a[1], active ? "active scene" : "loaded scene");
    }
    if (what == "text") {
        if (a.size() != 4) return Usage("assert text PATH OP VALUE");
        std::string seen;
        // readText is a hook that has to be set elsewhere; until then a text assertion fails in
        // the same way as for a path without text.
        if (!ScriptVerbs::readText || !ScriptVerbs::readText(a[1], seen)) return VerbResult::Fail("no text at " + a[1]);
        return cmp(seen, a[2], a[3], "text " + a[1]);
    }
    if (what == "meshes") {
        // Meshes drawn under PATH: active objects whose enabled renderer has a mesh that resolves
        // to triangles (a mesh named but not found draws nothing).
        if (a.size() != 4) return Usage("assert meshes PATH OP N");
        Object* o = FindAny(a[1]);
        if (!o) return VerbResult::Fail("no object " + a[1]);
        int n = 0;
        for (MeshFilter* f : o->GetComponentsInChildren<MeshFilter>()) {
            auto* r = f->gameObject()->GetComponent<MeshRenderer>();
            const Mesh* m = f->mesh();
            n += r && r->enabled() && m && !m->indices.empty() ? 1 : 0;
        }
        return cmp(std::to_string(n), a[2], a[3], "meshes under " + a[1]);
    }
    if (what == "count") {
        // Root objects of that name in every loaded scene and among the survivors of loads.
        std::vector<Scene*> scenes = SceneManager::LoadedScenes();
        scenes.push_back(SceneManager::survivors());
        int n = 0;
        for (Scene* s : scenes)
            for (Object* o : s->GetRootObjects()) n += o->name == a[1] ? 1 : 0;
        return cmp(std::to_string(n), a[2], a[3], "objects named " + a[1]);
    }
    if (ScriptVerbs::IsAssertion(what))
        if (const VerbHandler* h = ScriptVerbs::Find(what)) return (*h)(std::vector<std::string>(a.begin() + 1, a.end()));
    return VerbResult::Fail("unknown assertion '" + what + "'");
}

}  // namespace

// Drops the complaint about an open quote; use SplitChecked where such a line has to be refused.
std::vector<std::string> Driver::Split(const std::string& line) {
    std::vector<std::string> out;
    SplitChecked(line, out);
    return out;
}

// Splits at blanks, with quotes keeping blanks inside a word. The line: echo "a b" #ff0000 # note
// gives the words echo, a b and #ff0000; the last # is followed by a blank and starts a comment.
// Quotes may stand in the middle of a word, so a"b c"d is the one word ab cd.
std::string Driver::SplitChecked(const std::string& line, std::vector<std::string>& out) {
    out.clear();
    std::string cur;
    // any records that a word has begun, even one without characters, so an empty pair of quotes
    // gives an empty word instead of nothing.
    bool inQuote = false, any = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (inQuote) {
            // Inside quotes a backslash takes the next character as it is, so it can put a quote
            // mark into a word; before an n it gives just the letter n. Outside quotes a backslash
            // is an ordinary character.
            if (c == '\\' && i + 1 < line.size()) cur += line[++i];
            else if (c == '"') inQuote = false;
            else cur += c;
        } else if (c == '"') {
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
    // The last word has no blank after it to end it. With an unterminated quote the partial word
    // is still added, along with the complaint.
    if (any) out.push_back(cur);
    return inQuote ? "unterminated quote" : "";
}

namespace {
// Checks of argument words shared by the verbs' checks.
std::string Count(const std::vector<std::string>& a, size_t lo, size_t hi, const char* usage) {
    // Both limits are included, so a verb with exactly one argument passes 1 and 1.
    return a.size() < lo || a.size() > hi ? UsageOf(usage) : std::string();
}
std::string Number(const std::vector<std::string>& a, size_t i, double lo, bool loOpen, const char* usage,
                   double hi = ScriptVerbs::kMaxSeconds) {
    double d;
    // The finite test is needed because ParseNumber accepts "nan", and the range comparisons are
    // false for it, which would let it through. With loOpen, lo itself is refused as well: step
    // uses that to rule out 0.
    if (a.size() <= i || !ParseNumber(a[i], d) || !std::isfinite(d) || d < lo || (loOpen && d == lo) || d > hi)
        return UsageOf(usage) + (a.size() > i ? " ('" + a[i] + "' is not a number in range)" : "");
    return {};
}

std::string PrefSyntax(const std::vector<std::string>& a) {
    const char* usage = "pref set int|float|string KEY VALUE | pref get KEY | pref delete KEY | pref save";
    if (a.size() == 4 && a[0] == "set") {
        // These two take trial results that are thrown away; the handler parses the value again. A
        // type word that is none of the three falls through to the usage text.
        int32_t i;
        float f;
        if (a[1] == "string") return {};
        if (a[1] == "int") return ParseInt(a[3], i) ? "" : "'" + a[3] + "' is not a whole number in the 32-bit range";
        if (a[1] == "float") return ParseFloat(a[3], f) ? "" : "'" + a[3] + "' is not a finite 32-bit number";
    }
    if (a.size() == 2 && (a[0] == "get" || a[0] == "delete")) return {};
    if (a.size() == 1 && a[0] == "save") return {};
    return UsageOf(usage);
}

std::string WaitSyntax(const std::vector<std::string>& a) {
    const char* usage = "wait SECONDS until ASSERTION...";
    if (a.size() < 3 || a[1] != "until") return UsageOf(usage);
    // 0 seconds is allowed: the condition is then tested once without a frame passing.
    if (std::string why = Number(a, 0, 0, false, usage); !why.empty()) return why;
    // The words after "until" are an assertion of their own, checked here so that a mistyped
    // condition is refused at once and not after the full wait.
    return AssertionSyntax(std::vector<std::string>(a.begin() + 2, a.end()));
}

// A method's argument as the method takes it: text where a number is expected would otherwise
// reach the method as zero.
std::string ArgumentFor(Object* o, const std::string& method, const std::string& word) {
    for (auto& c : o->components()) {
        const MethodInfo* m = c->type() ? c->type()->FindMethod(method) : nullptr;
        // Components without the method are passed over. If none has it the result is empty, and
        // the call verb reports the missing method itself.
        if (!m) continue;
        int32_t i;
        float f;
        if (m->takes == ArgKind::Int && !ParseInt(word, i))
            return method + " takes a whole number, not '" + word + "'";
        if (m->takes == ArgKind::Float && !ParseFloat(word, f)) return method + " takes a number, not '" + word + "'";
        if (m->takes == ArgKind::Bool && word != "true" && word != "false")
            return method + " takes true or false, not '" + word + "'";
    }
    return {};
}
// A verb of one finite number, at least lo (above it when open), handed to apply.
void RegisterNumberVerb(const char* name, const char* usage, double lo, bool open, double hi, void (*apply)(double)) {
    // apply is a plain function pointer, so a lambda passed for it cannot capture anything. The
    // check keeps the usage pointer for later calls, so it has to point to text that lasts, such
    // as a literal.
    ScriptVerbs::Register(
        name, usage,
        [apply](const std::vector<std::string>& a) {
            // The check has accepted the word before the handler is called, so the conversion
            // needs no error test.
            apply(std::strtod(a[0].c_str(), nullptr));
            return VerbResult::Ok();
        },
        [usage, lo, open, hi](const std::vector<std::string>& a) {
            std::string why = Count(a, 1, 1, usage);
            return why.empty() ? Number(a, 0, lo, open, usage, hi) : why;
        });
}
}  // namespace

// Registers each verb with a usage text, a handler and, except for echo, a check. RunText calls
// the check right before the handler; code that calls a handler another way has to check the words
// first, or an index may run past the list.
void Driver::RegisterBasicVerbs() {
    ScriptVerbs::Register(
        "load", "load SCENE [additive]",
        [](const std::vector<std::string>& a) {
            // The check lets no second word through but "additive", so the number of words is
            // enough to tell the mode.
            LoadMode mode = a.size() > 1 ? LoadMode::Additive : LoadMode::Single;
            if (!SceneManager::LoadSceneNow(a[0], mode)) return VerbResult::Fail("scene " + a[0] + " did not load");
            return VerbResult::Ok();
        },
        [](const std::vector<std::string>& a) {
            const char* usage = "load SCENE [additive]";
            if (a.empty() || a.size() > 2 || (a.size() == 2 && a[1] != "additive")) return UsageOf(usage);
            return std::string();
        });
    ScriptVerbs::Register(
        "unload", "unload SCENE",
        [](const std::vector<std::string>& a) {
            SceneManager::UnloadScene(a[0]);
            // A frame passes here, so the next step does not run in the same frame as the request
            // to unload.
            Engine::Tick(ScriptVerbs::frameStep);
            return VerbResult::Ok();
        },
        [](const std::vector<std::string>& a) { return Count(a, 1, 1, "unload SCENE"); });
    ScriptVerbs::Register(
        "frames", "frames N",
        [](const std::vector<std::string>& a) {
            int32_t n = 0;
            ParseInt(a[0], n);
            Engine::Run(n, ScriptVerbs::frameStep);
            return VerbResult::Ok();
        },
        [](const std::vector<std::string>& a) {
            int32_t n;
            if (a.size() != 1 || !ParseInt(a[0], n) || n < 0 || n > ScriptVerbs::kMaxFrames)
                return UsageOf("frames N") + (a.size() == 1 ? " ('" + a[0] + "' is not a whole number of frames)" : "");
            return std::string();
        });
    RegisterNumberVerb("seconds", "seconds S", 0, false, ScriptVerbs::kMaxSeconds,
                       [](double v) { Engine::RunSeconds(v, ScriptVerbs::frameStep); });
    // For measuring, not for tests: frames on the wall clock, each advancing by the time the last
    // one took, as the game runs in a window (a script run in a window shows and times them).
    RegisterNumberVerb("realtime", "realtime S", 0, false, ScriptVerbs::kMaxSeconds, [](double v) {
        using clock = std::chrono::steady_clock;
        const clock::time_point start = clock::now();
        clock::time_point last = start;
        // Nothing has been measured before the first frame, so that one advances by the script's
        // frame step.
        double dt = ScriptVerbs::frameStep;
        // The limit is tested between frames, so the run may go over by part of a frame. With 0
        // seconds no frame runs.
        while (!Engine::quitRequested && std::chrono::duration<double>(last - start).count() < v) {
            Engine::Tick(dt);
            const clock::time_point now = clock::now();
            dt = std::chrono::duration<double>(now - last).count();
            last = now;
        }
    });
    // The new step stays in force for later steps that read frameStep, such as frames, seconds,
    // wait and tap. "step 0.02" makes 50 frames per simulated second; 0 is refused because time
    // would stand still, and 1 is the largest step.
    RegisterNumberVerb("step", "step SECONDS_PER_FRAME", 0, true, 1, [](double v) { ScriptVerbs::frameStep = v; });
    RegisterNumberVerb("timescale", "timescale X", 0, false, ScriptVerbs::kMaxTimeScale,
                       [](double v) { Time::timeScale = static_cast<float>(v); });
    ScriptVerbs::Register(
        "pref", "pref set int|float|string KEY VALUE | pref get KEY | pref delete KEY | pref save",
        [](const std::vector<std::string>& a) {
            // set and delete save at once, so a store that cannot be written fails the very step
            // that changed it.
            auto saved = [] {
                return Prefs::Save() ? VerbResult::Ok() : VerbResult::Fail("the preferences store did not save");
            };
            if (a[0] == "set") {
                int32_t i;
                float f;
                if (a[1] == "string") Prefs::SetString(a[2], a[3]);
                else if (a[1] == "int" && ParseInt(a[3], i)) Prefs::SetInt(a[2], i);
                else if (ParseFloat(a[3], f)) Prefs::SetFloat(a[2], f);
                return saved();
            }
            if (a[0] == "delete") {
                Prefs::DeleteKey(a[1]);
                return saved();
            }
            if (a[0] == "get") {
                bool present;
                std::cout << a[1] << " = " << PrefText(a[1], &present) << std::endl;
                return VerbResult::Ok();
            }
            // The one form left that the check accepts is "pref save".
            return saved();
        },
        PrefSyntax);
    ScriptVerbs::Register(
        "prefs", "prefs [FILE]",
        [](const std::vector<std::string>& a) {
            return WriteOrPrint(a, 0, PrefsJson()) ? VerbResult::Ok() : VerbResult::Fail("cannot write " + a[0]);
        },
        [](const std::vector<std::string>& a) { return Count(a, 0, 1, "prefs [FILE]"); });
    ScriptVerbs::Register(
        "tree", "tree [PATH] [FILE]",
        [](const std::vector<std::string>& a) {
            // The file is the second word, so dumping the whole tree to a file takes an empty path
            // in quotes: tree "" out.json.
            return WriteOrPrint(a, 1, TreeJson(a.empty() ? "" : a[0])) ? VerbResult::Ok()
                                                                      : VerbResult::Fail("cannot write");
        },
        [](const std::vector<std::string>& a) { return Count(a, 0, 2, "tree [PATH] [FILE]"); });
    ScriptVerbs::Register(
        "components", "components [FILE]",
        [](const std::vector<std::string>& a) {
            return WriteOrPrint(a, 0, ComponentTypesJson()) ? VerbResult::Ok() : VerbResult::Fail("cannot write");
        },
        [](const std::vector<std::string>& a) { return Count(a, 0, 1, "components [FILE]"); });
    ScriptVerbs::Register(
        "call", "call PATH METHOD [ARG]",
        [](const std::vector<std::string>& a) {
            Object* o = FindAny(a[0]);
            if (!o) return VerbResult::Fail("no object " + a[0]);
            if (a.size() == 3)
                if (std::string why = ArgumentFor(o, a[1], a[2]); !why.empty()) return VerbResult::Fail(why);
            Arg arg = a.size() == 3 ? ParseArg(a[2]) : Arg{};
            // A result of 0 is taken to mean that nothing on the object has the method, so a
            // mistyped name fails the step.
            if (o->SendMessage(a[1], arg) == 0) return VerbResult::Fail(a[0] + " has no method " + a[1]);
            return VerbResult::Ok();
        },
        [](const std::vector<std::string>& a) { return Count(a, 2, 3, "call PATH METHOD [ARG]"); });
    ScriptVerbs::Register(
        "set", "set PATH TYPE FIELD JSON_VALUE",
        [](const std::vector<std::string>& a) {
            Object* o = FindAny(a[0]);
            Component* c = o ? o->GetComponent(a[1]) : nullptr;
            const FieldInfo* f = c && c->type() ? c->type()->FindField(a[2]) : nullptr;
            if (!f) return VerbResult::Fail("no field " + a[1] + "." + a[2] + " on " + a[0]);
            // Text that is not JSON is used as a plain string, so Hello needs no quotes, while 5
            // becomes a number. To set the text 5, the word itself has to carry JSON quotes,
            // written in the script as "\"5\"".
            json v = ParseOutsideJson(a[3]);
            if (v.is_discarded()) v = a[3];
            LoadContext ctx("script");
            if (!f->read(*c, v, ctx)) return VerbResult::Fail("wrong value for " + a[2] + ": " + a[3]);
            // References are resolved after the field has been read, and through FindAny, so the
            // target may be an inactive object. The error count is tested after this because
            // resolving can add to it.
            ctx.ResolveRefs([](std::string_view p) { return FindAny(p); });
            // A reference that resolves to nothing has been logged; the step fails with it.
            if (ctx.errors > 0) return VerbResult::Fail("the value of " + a[2] + " does not resolve: " + a[3]);
            return VerbResult::Ok();
        },
        [](const std::vector<std::string>& a) { return Count(a, 4, 4, "set PATH TYPE FIELD JSON_VALUE"); });
    ScriptVerbs::Register(
        "active", "active PATH true|false",
        [](const std::vector<std::string>& a) {
            // Looked up with inactive objects included, since an object to be switched on is
            // usually inactive.
            Object* o = FindAny(a[0]);
            if (!o) return VerbResult::Fail("no object " + a[0]);
            o->SetActive(a[1] == "true");
            return VerbResult::Ok();
        },
        [](const std::vector<std::string>& a) {
            return a.size() == 2 && (a[1] == "true" || a[1] == "false") ? std::string()
                                                                         : UsageOf("active PATH true|false");
        });
    // Basic pointer verbs: messages to scene objects. The UI module replaces these with real
    // pointer events for UI elements.
    for (auto [verb, message] : {std::pair{"tap", "OnMouseUpAsButton"}, std::pair{"press", "OnMouseDown"},
                                 std::pair{"release", "OnMouseUp"}}) {
        // The handlers keep their own copies of these strings, because they outlive the loop.
        std::string msg = message, v = verb;
        ScriptVerbs::Register(
            v, v + " PATH",
            [msg, v](const std::vector<std::string>& a) {
                Object* o = FindAny(a[0]);
                if (!o) return VerbResult::Fail("no object " + a[0]);
                o->SendMessage(msg);
                // One frame runs after the message, so the next step sees the game a frame later
                // and not in the middle of this one.
                Engine::Tick(ScriptVerbs::frameStep);
                return VerbResult::Ok();
            },
            [](const std::vector<std::string>& a) { return Count(a, 1, 1, "tap|press|release PATH"); });
    }
    ScriptVerbs::Register(
        "assert",
        "assert pref KEY OP VALUE | nopref KEY | field PATH TYPE FIELD OP VALUE | active PATH BOOL | "
        "exists PATH | missing PATH | scene NAME [loaded|active] | text PATH OP VALUE",
        [](const std::vector<std::string>& a) { return Check(a); }, AssertionSyntax);
    ScriptVerbs::Register(
        "wait", "wait SECONDS until ASSERTION...",
        [](const std::vector<std::string>& a) {
            double limit = std::strtod(a[0].c_str(), nullptr);
            std::vector<std::string> cond(a.begin() + 2, a.end());
            // The limit counts on realtimeSinceStartup and not on Time::time(), so the loop ends
            // only if that clock moves on while frames are ticked.
            double end = Time::realtimeSinceStartup() + limit;
            // Tested before the first frame, so a condition that already holds passes without any
            // time going by.
            VerbResult r = Check(cond);
            while (!r.ok && Time::realtimeSinceStartup() < end && !Engine::quitRequested) {
                Engine::Tick(ScriptVerbs::frameStep);
                r = Check(cond);
            }
            // The last value seen is in the message, with the wait in front: "after 2 s: pref
            // coins: expected >= 10, seen 7". A quit during the wait also ends up here if the
            // condition still fails.
            if (!r.ok) r.message = "after " + a[0] + " s: " + r.message;
            return r;
        },
        WaitSyntax);
    // One line for long sessions: the frame, the game time, the live objects, the loaded scenes and
    // the resident memory, so a run can show they stay flat.
    ScriptVerbs::Register(
        "stats", "stats [LABEL]",
        [](const std::vector<std::string>& a) {
            int objects = 0;
            ForEachObject([&](Object&) { ++objects; });
            long pages = 0, resident = 0;
            // The second number in /proc/self/statm is the resident size in pages. Where the file
            // cannot be read, the line shows 0 instead of failing the step.
            if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
                if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
                std::fclose(f);
            }
            // Pages to kilobytes: with 4096-byte pages, 25000 pages are 25000 * 4 = 100000.
            const long kb = resident * (::sysconf(_SC_PAGESIZE) / 1024);
            std::printf("stats: %s frame %lld time %.1f objects %d scenes %zu rss_kb %ld\n", a.empty() ? "-" : a[0].c_str(),
                        static_cast<long long>(Time::frameCount()), Time::time(), objects, SceneManager::LoadedScenes().size(), kb);
            std::fflush(stdout);
            return VerbResult::Ok();
        },
        [](const std::vector<std::string>& a) { return Count(a, 0, 1, "stats [LABEL]"); });
    ScriptVerbs::Register("echo", "echo TEXT...", [](const std::vector<std::string>& a) {
        std::string line;
        // Joined with single blanks, whatever spacing the script had between the words; text in
        // quotes keeps its own.
        for (auto& w : a) line += (line.empty() ? "" : " ") + w;
        std::cout << line << std::endl;
        return VerbResult::Ok();
    });
}

namespace {
// One line of the script, ready to run: its number counted from 1, the line as written for failure
// messages, and its words with the verb first.
struct Step {
    int line;
    std::string text;
    std::vector<std::string> words;
};

// Goes to standard error, apart from what echo, prefs and tree print on standard output.
void Report(const std::string& name, int at, const std::string& step, const std::string& why) {
    std::fprintf(stderr, "%s:%d: FAILED: %s\n  %s\n", name.c_str(), at, step.c_str(), why.c_str());
}

// The whole script is checked before its first step runs, so a broken step late in a long script
// is found at once. A verb that a module registers only later is checked when reached.
int ParseScript(const std::string& text, const std::string& name, bool report, std::vector<Step>& steps) {
    std::istringstream in(text);
    std::string line;
    int lineNo = 0, broken = 0;
    while (std::getline(in, line)) {
        // Blank and comment lines count too, so the number matches the one a text editor shows.
        ++lineNo;
        Step st{lineNo, line, {}};
        if (std::string why = Driver::SplitChecked(line, st.words); !why.empty()) {
            if (report) Report(name, lineNo, line, why);
            // A line that cannot be split is not kept as a step. One that fails its check is kept,
            // which has no effect on a run because RunText stops when the count is above 0.
            ++broken;
            continue;
        }
        if (st.words.empty()) continue;
        std::vector<std::string> args(st.words.begin() + 1, st.words.end());
        // A verb without a check is accepted here, whether it exists or not; RunText finds that
        // out when it reaches the step.
        if (const VerbCheck* check = ScriptVerbs::FindCheck(st.words[0]))
            if (std::string why = (*check)(args); !why.empty()) {
                if (report) Report(name, lineNo, line, why);
                ++broken;
            }
        steps.push_back(std::move(st));
    }
    return broken;
}
}  // namespace

// Returns the number of broken steps and runs none of them. With report off it prints nothing, so
// a caller can use the count alone.
int Driver::CheckText(const std::string& text, const std::string& name, bool report) {
    std::vector<Step> steps;
    return ParseScript(text, name, report, steps);
}

// Returns 0 when the steps passed or a quit ended the script, and 1 for a broken script, an
// unknown verb or a failed step. Nothing is undone after a failure: the game stays as the earlier
// steps left it.
int Driver::RunText(const std::string& text, const std::string& name) {
    std::vector<Step> steps;
    const int broken = ParseScript(text, name, true, steps);
    auto report = [&](int at, const std::string& step, const std::string& why) { Report(name, at, step, why); };
    if (broken > 0) return 1;
    int passed = 0;
    for (const Step& st : steps) {
        const VerbHandler* h = ScriptVerbs::Find(st.words[0]);
        if (!h) {
            std::fprintf(stderr, "%s:%d: unknown verb '%s'\n", name.c_str(), st.line, st.words[0].c_str());
            return 1;
        }
        std::vector<std::string> args(st.words.begin() + 1, st.words.end());
        VerbResult r;
        try {
            // Checked again because an earlier step may have registered the verb, or an assertion
            // it uses, after ParseScript had looked.
            const VerbCheck* check = ScriptVerbs::FindCheck(st.words[0]);
            std::string why = check ? (*check)(args) : std::string();
            r = why.empty() ? (*h)(args) : VerbResult::Fail(why);
        } catch (const std::exception& e) {
            // An exception from a handler becomes a failed step, reported with its line, instead
            // of ending the program.
            r = VerbResult::Fail(std::string("step threw: ") + e.what());
        }
        // Counted before the result is looked at, but a failed step returns before the total is
        // printed.
        ++passed;
        if (!r.ok) {
            report(st.line, st.text, r.message);
            return 1;
        }
        // A quit counts as success: the remaining steps are not run, and the total covers the
        // steps up to this one.
        if (Engine::quitRequested) break;
    }
    std::fprintf(stderr, "%s: %d steps passed\n", name.c_str(), passed);
    return 0;
}

// Returns 2 when the text cannot be read, otherwise the 0 or 1 of RunText. The run functions in
// app.cpp pass this on as the exit status, so the numbers have to agree with the help text.
int Driver::RunFile(const std::string& path) {
    std::error_code ec;
    // A folder is told apart first, so the message says what is wrong instead of only that reading
    // failed. If the test itself fails, the path goes on to ReadFile.
    if (std::filesystem::is_directory(path, ec)) {
        std::fprintf(stderr, "cannot read script %s: it is a folder\n", path.c_str());
        return 2;
    }
    std::string text;
    if (!ReadFile(path, text)) {
        std::fprintf(stderr, "cannot read script %s\n", path.c_str());
        return 2;
    }
    return RunText(text, path);
}

}  // namespace km
