/*
 * Drives the interface from code with one synthetic finger, typed text and navigation moves, and
 * exposes those actions as script verbs. A verb resolves its path to an object and calls the
 * matching Ui function. The pointer functions lay out the canvases, turn the element into a screen
 * point and send events there through the current event system. Verbs that act then run one engine
 * frame, so the next script line sees the result, while the two assertion verbs only look. A
 * failing step leaves its reason in one shared string, which the verbs put into their own failure
 * message.
 */
#include "engine/ui/ui.hpp"

#include <algorithm>
#include <cstdlib>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/script_verbs.hpp"
#include "engine/render/text.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/dropdown.hpp"
#include "engine/ui/input_field.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/utf8.hpp"

namespace km {

namespace {

// Reason for the latest failure. Success does not clear it, so it means something only right after
// a call that returned false, and the text readers return false without setting it.
std::string gError;

// Returns false so that a check can record its reason and leave in one statement.
bool Fail(std::string why) {
    gError = std::move(why);
    return false;
}

// A null result has already recorded its reason, so callers just return.
EventSystem* Need() {
    EventSystem* es = EventSystem::current();
    if (!es) Fail("no event system is running");
    return es;
}

// The null test has to come first because the later messages call o->path().
bool Showing(Object* o) {
    if (!o) return Fail("no object");
    if (!o->activeInHierarchy()) return Fail(o->path() + " is not showing");
    if (!o->GetComponent<RectTransform>() || !o->GetComponentInParent<Canvas>())
        return Fail(o->path() + " is not an interface element");
    return true;
}

// The walk starts at inner's own transform, so an object counts as within itself. A null inner is
// within nothing.
bool Within(const Object* inner, const Object* outer) {
    for (const Transform* t = inner ? &inner->transform() : nullptr; t; t = t->parent())
        if (t->gameObject() == outer) return true;
    return false;
}

// What the press at pos reaches; false (with the reason) when something else covers o.
bool Reaches(Object* o, glm::vec2 pos) {
    Object* hit = Ui::HitAt(pos);
    if (!hit) return Fail("nothing accepts the pointer at " + o->path());
    // Either direction counts as reaching o: the hit may be a label inside the button, or a parent
    // that takes the pointer for its child. Only a hit on an unrelated branch, such as a panel
    // drawn over it, is a failure.
    if (!Within(hit, o) && !Within(o, hit)) return Fail(hit->path() + " lies on top of " + o->path());
    return true;
}

// The global lookup goes first, then each loaded scene, and the surviving objects last. The first
// match wins, so a path present in two scenes gives the one earlier in the list.
Object* FindAnyObject(std::string_view path) {
    if (Object* o = FindObject(path)) return o;
    std::vector<Scene*> scenes = SceneManager::LoadedScenes();
    scenes.push_back(SceneManager::survivors());
    for (Scene* s : scenes)
        if (Object* o = s->FindPath(path)) return o;
    return nullptr;
}

// The whole string must be a number: "0.5" passes, "0.5x" stops at the x and fails. Empty input is
// refused up front because strtof would consume nothing, leave end on the terminator and pass as
// 0.
bool Number(const std::string& s, float& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtof(s.c_str(), &end);
    return end && *end == 0;
}

}  // namespace

const std::string& Ui::lastError() { return gError; }

// n is a fraction of the element's own rectangle, measured from its x, y corner. With x = -50 and
// width = 100, n.x = 0.75 gives a local x of 25, which the matrix then places. The world x and y
// are used directly as the screen point. Without a rect transform the result is 0, 0, the same as
// a real point there, so callers check the element first.
glm::vec2 Ui::ScreenPointOf(Object* o, glm::vec2 n) {
    auto* rt = o ? o->GetComponent<RectTransform>() : nullptr;
    if (!rt) return glm::vec2(0.f);
    Rect r = rt->rect();
    glm::vec4 p = rt->RectToWorld() * glm::vec4(r.x + r.width * n.x, r.y + r.height * n.y, 0.f, 1.f);
    return {p.x, p.y};
}

// The first raycast hit is taken as the one on top.
Object* Ui::HitAt(glm::vec2 screen) {
    auto hits = UiSystem::RaycastAll(screen);
    return hits.empty() ? nullptr : hits.front().gameObject;
}

namespace {
// Presses (and, for a tap, releases) the synthetic finger on o's centre.
bool PressAt(Object* o, bool release) {
    EventSystem* es = Need();
    if (!es) return false;
    // Layout is brought up to date before the element's point is read; otherwise the press could
    // land where the element stood before a change made this frame.
    Canvas::ForceUpdateCanvases();
    if (!Showing(o)) return false;
    glm::vec2 pos = Ui::ScreenPointOf(o);
    // Judged before the press, since a handler may hide, move or cover o.
    bool reached = Reaches(o, pos);
    // The press goes out even when o is covered, so whatever lies on top receives it as it would
    // from a finger. A false return therefore does not mean that no handler ran.
    es->PointerDown(Ui::kDriverPointer, pos);
    if (release) es->PointerUp(Ui::kDriverPointer, pos);
    return reached;
}
}  // namespace

// Leaves the finger down; a later Release lifts it.
bool Ui::Press(Object* o) { return PressAt(o, false); }

bool Ui::Release(Object* o) {
    EventSystem* es = Need();
    if (!es) return false;
    Canvas::ForceUpdateCanvases();
    glm::vec2 pos;
    // A missing or hidden o is no failure here, because the finger still has to come up, for
    // instance after the press itself hid the element. The finger's last position is then used.
    if (o && o->activeInHierarchy() && o->GetComponent<RectTransform>()) pos = ScreenPointOf(o);
    else if (auto* d = es->pointer(kDriverPointer)) pos = d->position;
    es->PointerUp(kDriverPointer, pos);
    return true;
}

bool Ui::Tap(Object* o) { return PressAt(o, true); }

bool Ui::DragScreen(glm::vec2 from, glm::vec2 to, int steps, float stepSeconds) {
    EventSystem* es = Need();
    if (!es) return false;
    Canvas::ForceUpdateCanvases();
    // At least one step keeps the division below valid and guarantees a move to the end point.
    steps = std::max(steps, 1);
    // Frames are run only from outside a frame, since ticking here would nest one inside another.
    // Otherwise all the moves are sent at once with no time passing between them.
    bool frames = !Engine::inFrame() && stepSeconds > 0;
    es->PointerDown(kDriverPointer, from);
    for (int i = 1; i <= steps; ++i) {
        if (frames) Engine::Tick(stepSeconds);
        // Runs from 1/steps up to exactly 1: four steps from x = 0 to x = 100 move to 25, 50, 75
        // and 100.
        float k = static_cast<float>(i) / static_cast<float>(steps);
        // The pointer may be gone if a handler disabled the event system.
        if (!(es = EventSystem::current())) return Fail("the event system stopped during the drag");
        es->PointerMove(kDriverPointer, from + (to - from) * k);
    }
    // One more frame sees the last step's speed before the finger lifts.
    if (frames) Engine::Tick(stepSeconds);
    // Fetched again because the extra frame can also run code that stops the event system.
    if (!(es = EventSystem::current())) return Fail("the event system stopped during the drag");
    es->PointerUp(kDriverPointer, to);
    return true;
}

bool Ui::Drag(Object* o, glm::vec2 from, glm::vec2 to, int steps, float stepSeconds) {
    if (!Need()) return false;
    Canvas::ForceUpdateCanvases();
    if (!Showing(o)) return false;
    // Both ends are fixed before the finger moves, so an element that follows the drag does not
    // shift its own target.
    glm::vec2 a = ScreenPointOf(o, from), b = ScreenPointOf(o, to);
    bool reached = Reaches(o, a);
    // The drag has to stand first: with reached on the left, a covered element would skip the drag
    // altogether instead of performing it and reporting the obstruction.
    return DragScreen(a, b, steps, stepSeconds) && reached;
}

bool Ui::Scroll(Object* o, glm::vec2 delta) {
    EventSystem* es = Need();
    if (!es) return false;
    Canvas::ForceUpdateCanvases();
    if (!Showing(o)) return false;
    // Only visibility was checked, not what lies on top, so true means the scroll was sent at the
    // element's point.
    es->Scroll(ScreenPointOf(o), delta);
    return true;
}

bool Ui::Type(Object* o, std::string_view text) {
    if (!o) return Fail("no object");
    auto* field = o->GetComponent<InputField>();
    if (!field) field = o->GetComponentInChildren<InputField>();
    if (!field) return Fail(o->path() + " has no input field");
    // Selection comes before activation. Without an event system the field is still activated
    // directly.
    if (EventSystem* es = EventSystem::current()) es->SetSelectedGameObject(field->gameObject());
    field->ActivateInputField();
    // Activation is judged by its effect: a field that refused it is not focused, and text is not
    // appended.
    if (!field->isFocused()) return Fail(o->path() + " does not take text (inactive, read-only or not interactable)");
    field->Append(text);
    return true;
}

// The search goes from the most specific source to the least: the object's own label, an input
// field's value, a dropdown's caption, then a label below it. Searching children earlier could
// return some inner label of a field instead of its value.
bool Ui::TextOf(Object* o, std::string& out) {
    if (!o) return false;
    if (auto* t = o->GetComponent<UiText>()) {
        out = t->displayText();
        return true;
    }
    if (auto* f = o->GetComponent<InputField>()) {
        out = f->text;
        return true;
    }
    if (auto* d = o->GetComponent<Dropdown>(); d && d->captionText) {
        out = d->captionText->displayText();
        return true;
    }
    if (auto* t = o->GetComponentInChildren<UiText>(true)) {
        out = t->displayText();
        return true;
    }
    return false;
}

bool Ui::DrawnTextOf(Object* o, std::string& out) {
    auto* t = o ? o->GetComponent<UiText>() : nullptr;
    if (!t) t = o ? o->GetComponentInChildren<UiText>(true) : nullptr;
    RectTransform* rt = t ? t->rectTransform() : nullptr;
    if (!rt) return false;
    const std::string shown = t->displayText();
    // Decoded to code points because the glyph clusters are used below as indices into this
    // string.
    const std::u32string chars = Utf8Decode(shown);
    const TextLayout layout = Text::Layout(shown, t->MakeStyle(static_cast<float>(t->effectiveFontSize())), rt->size());
    // Glyphs come line by line in visual order; each names the first character of its cluster,
    // and a cluster runs to the next one of its line.
    std::u32string drawn;
    // Runs on across lines without a reset, since the glyphs of all lines share one list.
    size_t g = 0;
    for (size_t li = 0; li < layout.lines.size(); ++li) {
        const TextLine& line = layout.lines[li];
        if (li > 0) drawn += U'\n';
        std::vector<uint32_t> starts;
        size_t end = g;
        while (end < layout.glyphs.size() && layout.glyphs[end].cluster >= line.start && layout.glyphs[end].cluster < line.end)
            starts.push_back(layout.glyphs[end++].cluster);
        // In right-to-left text the clusters arrive in descending order, so they are sorted to
        // find where each one ends. Glyph clusters 2, 1, 0 give starts 0, 1, 2, while the loop
        // below still emits characters 2, 1, 0.
        std::sort(starts.begin(), starts.end());
        starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
        std::vector<bool> done(starts.size(), false);
        for (; g < end; ++g) {
            const size_t k = std::lower_bound(starts.begin(), starts.end(), layout.glyphs[g].cluster) - starts.begin();
            // Several glyphs may share a cluster, such as a letter and its mark; its characters
            // are written once, at the first of them.
            if (done[k]) continue;
            done[k] = true;
            // With starts 0, 1, 3, the cluster at 1 stops at 3 and so yields characters 1 and 2
            // together, as for a ligature. The last cluster runs to the end of the line, capped at
            // the text length.
            const uint32_t stop = std::min<uint32_t>(k + 1 < starts.size() ? starts[k + 1] : line.end, uint32_t(chars.size()));
            drawn += chars.substr(starts[k], stop - starts[k]);
        }
    }
    out = Utf8Encode(drawn);
    return true;
}

// An object without text and one whose text is empty both give an empty string; the overload above
// tells them apart.
std::string Ui::TextOf(Object* o) {
    std::string s;
    TextOf(o, s);
    return s;
}

void Ui::OnTextInput(std::string utf8) {
    // With no field focused the text is dropped.
    if (InputField* f = InputField::focused()) f->Append(utf8);
}

bool Ui::WantsTextInput() { return InputField::focused() != nullptr; }

void Ui::Navigate(MoveDirection dir) {
    // Returns nothing, so a missing event system shows only in lastError().
    if (EventSystem* es = Need()) es->Navigate(dir);
}
void Ui::Submit() {
    if (EventSystem* es = Need()) es->Submit();
}
void Ui::Back() {
    if (EventSystem* es = EventSystem::current()) es->Cancel();
    else {
        // Cleared before the raise, so that a value left by an earlier press is not taken for this
        // one's.
        EventSystem::backTaken_ = false;
        EventSystem::backPressed.Raise();
    }
}

// Script verbs ------------------------------------------------------------------------------------

void Ui::RegisterScriptVerbs() {
    auto usage = [](const std::string& u) { return VerbResult::Fail("usage: " + u); };
    ScriptVerbs::readText = [](std::string_view path, std::string& out) {
        Object* o = FindAnyObject(path);
        return o && TextOf(o, out);
    };
    for (auto [verb, message] : {std::pair{"tap", "OnMouseUpAsButton"}, std::pair{"press", "OnMouseDown"},
                                 std::pair{"release", "OnMouseUp"}}) {
        // Copied into strings that the handler captures by value, since it outlives this loop.
        std::string v = verb, msg = message;
        ScriptVerbs::Register(v, v + " PATH", [v, msg, usage](const std::vector<std::string>& a) {
            if (a.size() != 1) return usage(v + " PATH");
            Object* o = FindAnyObject(a[0]);
            if (!o) return VerbResult::Fail("no object " + a[0]);
            bool ui = o->GetComponent<RectTransform>() && o->GetComponentInParent<Canvas>();
            if (!ui) {
                // Scene objects that are not interface elements take the pointer messages.
                o->SendMessage(msg);
            } else {
                bool ok = v == "tap" ? Tap(o) : v == "press" ? Press(o) : Release(o);
                if (!ok) return VerbResult::Fail(v + " " + a[0] + ": " + lastError());
            }
            // Lets the engine process the action before the next script line runs.
            Engine::Tick(ScriptVerbs::frameStep);
            return VerbResult::Ok();
        });
    }
    // For long sessions where a notice may or may not show: taps it when it is up, else one frame.
    ScriptVerbs::Register("tapif", "tapif PATH", [usage](const std::vector<std::string>& a) {
        if (a.size() != 1) return usage("tapif PATH");
        Object* o = FindAnyObject(a[0]);
        // A missing or hidden object is not a failure here, but one that shows and is covered
        // still fails through Tap.
        if (o && o->activeInHierarchy() && o->GetComponent<RectTransform>() && o->GetComponentInParent<Canvas>()) {
            if (!Tap(o)) return VerbResult::Fail("tapif " + a[0] + ": " + lastError());
        }
        Engine::Tick(ScriptVerbs::frameStep);
        return VerbResult::Ok();
    });
    ScriptVerbs::Register("drag", "drag PATH FROM_X FROM_Y TO_X TO_Y [STEPS] (fractions of the element)",
                          [usage](const std::vector<std::string>& a) {
                              // Four fractions and the step count, which stays 10 when left out:
                              // "drag P 0.5 0.2 0.5 0.8" fills only the first four.
                              float v[5] = {0, 0, 0, 0, 10};
                              if (a.size() < 5 || a.size() > 6) return usage("drag PATH FROM_X FROM_Y TO_X TO_Y [STEPS]");
                              for (size_t i = 1; i < a.size(); ++i)
                                  if (!Number(a[i], v[i - 1])) return usage("drag PATH FROM_X FROM_Y TO_X TO_Y [STEPS]");
                              Object* o = FindAnyObject(a[0]);
                              if (!o) return VerbResult::Fail("no object " + a[0]);
                              // The cast drops any fraction, so 2.9 becomes 2 steps, and
                              // DragScreen raises anything below 1 to a single step.
                              if (!Drag(o, {v[0], v[1]}, {v[2], v[3]}, static_cast<int>(v[4])))
                                  return VerbResult::Fail("drag " + a[0] + ": " + lastError());
                              Engine::Tick(ScriptVerbs::frameStep);
                              return VerbResult::Ok();
                          });
    ScriptVerbs::Register("scroll", "scroll PATH DX DY", [usage](const std::vector<std::string>& a) {
        float dx, dy;
        // The count is tested first, so the arguments exist before they are parsed.
        if (a.size() != 3 || !Number(a[1], dx) || !Number(a[2], dy)) return usage("scroll PATH DX DY");
        Object* o = FindAnyObject(a[0]);
        if (!o) return VerbResult::Fail("no object " + a[0]);
        if (!Scroll(o, {dx, dy})) return VerbResult::Fail("scroll " + a[0] + ": " + lastError());
        Engine::Tick(ScriptVerbs::frameStep);
        return VerbResult::Ok();
    });
    ScriptVerbs::Register("type", "type PATH TEXT", [usage](const std::vector<std::string>& a) {
        // The text must arrive as a single argument, hence the quotes in the usage line.
        if (a.size() != 2) return usage("type PATH \"TEXT\"");
        Object* o = FindAnyObject(a[0]);
        if (!o) return VerbResult::Fail("no object " + a[0]);
        if (!Type(o, a[1])) return VerbResult::Fail("type " + a[0] + ": " + lastError());
        Engine::Tick(ScriptVerbs::frameStep);
        return VerbResult::Ok();
    });
    ScriptVerbs::Register("navigate", "navigate left|right|up|down", [usage](const std::vector<std::string>& a) {
        if (a.size() != 1) return usage("navigate left|right|up|down");
        // An unknown word becomes None, which the next line turns into the usage message.
        MoveDirection d = a[0] == "left" ? MoveDirection::Left : a[0] == "right" ? MoveDirection::Right
                          : a[0] == "up" ? MoveDirection::Up : a[0] == "down" ? MoveDirection::Down : MoveDirection::None;
        if (d == MoveDirection::None) return usage("navigate left|right|up|down");
        // Checked here because Navigate returns nothing that could report it. Submit below needs
        // the same check.
        if (!EventSystem::current()) return VerbResult::Fail("navigate: no event system is running");
        Navigate(d);
        Engine::Tick(ScriptVerbs::frameStep);
        // Says where the focus went, for whoever reads a script's log.
        Object* now = EventSystem::current() ? EventSystem::current()->currentSelectedGameObject() : nullptr;
        Log::Info("navigate " + a[0] + ": focus on " + (now ? now->path() : std::string("nothing")));
        return VerbResult::Ok();
    });
    ScriptVerbs::Register("submit", "submit", [](const std::vector<std::string>&) {
        if (!EventSystem::current()) return VerbResult::Fail("submit: no event system is running");
        Submit();
        Engine::Tick(ScriptVerbs::frameStep);
        return VerbResult::Ok();
    });
    // drawn PATH OP TEXT: the characters of a text label in the order they stand on the screen,
    // left to right, its lines joined by a newline ("-10" in a right-to-left line reads "-10"
    // only when the sign really stands left of the digits).
    ScriptVerbs::Register(
        "drawn", "drawn PATH ==|!=|contains|!contains TEXT",
        [](const std::vector<std::string>& a) {
            const std::string u = "usage: drawn PATH ==|!=|contains|!contains TEXT";
            if (a.size() != 3) return VerbResult::Fail(u);
            std::string seen;
            if (!DrawnTextOf(FindAnyObject(a[0]), seen)) return VerbResult::Fail("no text label at " + a[0]);
            const bool has = seen.find(a[2]) != std::string::npos;
            // Whatever is not one of the first three operators is evaluated as !contains; the
            // checker below accepts just the four spellings.
            const bool ok = a[1] == "==" ? seen == a[2] : a[1] == "!=" ? seen != a[2] : a[1] == "contains" ? has : !has;
            if (!ok) return VerbResult::Fail(a[0] + " is drawn as \"" + seen + "\"");
            return VerbResult::Ok();
        },
        [](const std::vector<std::string>& a) -> std::string {
            // Checks the form of the arguments alone, without looking up the label.
            if (a.size() == 3 && (a[1] == "==" || a[1] == "!=" || a[1] == "contains" || a[1] == "!contains")) return "";
            return "usage: drawn PATH ==|!=|contains|!contains TEXT";
        });
    ScriptVerbs::MarkAssertion("drawn");
    // focused ==|!= PATH: the control the arrows, Enter and the controller act on.
    ScriptVerbs::Register(
        "focused", "focused ==|!= PATH",
        [](const std::vector<std::string>& a) {
            if (a.size() != 2 || (a[0] != "==" && a[0] != "!=")) return VerbResult::Fail("usage: focused ==|!= PATH");
            EventSystem* es = EventSystem::current();
            Object* now = es ? es->currentSelectedGameObject() : nullptr;
            Object* want = FindAnyObject(a[1]);
            // With no focus the left side is false even if the path is unknown too, so two nulls
            // do not count as a match: "==" fails and "!=" passes.
            if ((now && now == want) == (a[0] == "==")) return VerbResult::Ok();
            return VerbResult::Fail("the focus is on " + (now ? now->path() : std::string("nothing")));
        },
        [](const std::vector<std::string>& a) -> std::string {
            return a.size() == 2 && (a[0] == "==" || a[0] == "!=") ? "" : "usage: focused ==|!= PATH";
        });
    ScriptVerbs::MarkAssertion("focused");
    ScriptVerbs::Register("back", "back", [](const std::vector<std::string>&) {
        // No event system check is needed, since Back raises the event itself when none is
        // running.
        Back();
        Engine::Tick(ScriptVerbs::frameStep);
        return VerbResult::Ok();
    });
}

}  // namespace km
