/*
 * Keeps a field's text, its visible label and its focus in step. One shared reference holds the
 * focused field: focusing another ends the first one's edit, and typing, deleting and the Enter
 * and Escape keys act only while a field is focused. Edits pass through SetText, which redraws the
 * label and then raises onValueChanged; onEndEdit follows when focus is dropped. A value written
 * straight into the public text member is drawn by the next Update without any event.
 */
#include "engine/ui/input_field.hpp"

#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/time.hpp"
#include "engine/input/input.hpp"
#include "engine/ui/utf8.hpp"

namespace km {

namespace {
Ref<InputField>& Focus() {
    static Ref<InputField> f;
    return f;
}
// The field that read the keys last, and in which frame.
struct KeysTaken {
    Ref<InputField> field;
    int64_t frame = -1;
} gKeys;
}  // namespace

// Stays true for the rest of the frame after Enter or Escape has ended the edit, when focused()
// already answers null.
bool InputField::tookKeysThisFrame() { return gKeys.field && gKeys.frame == Time::frameCount(); }

// The shared reference alone is not enough: a field that is still referenced but disabled or
// inactive must not receive typed text.
InputField* InputField::focused() {
    InputField* f = Focus().get();
    return f && f->focused_ && f->isActiveAndEnabled() ? f : nullptr;
}

void InputField::Start() { Show(); }

void InputField::SetTextWithoutNotify(std::string s) {
    text = std::move(s);
    Show();
}

void InputField::SetText(std::string s) {
    // Equal text raises no event, which also stops a listener that sets the same text again from
    // looping.
    if (s == text) return;
    text = std::move(s);
    Show();
    onValueChanged.Invoke(text);
}

void InputField::Show() {
    shown_ = text;
    // Tells "never drawn" from "drawn while empty", since shown_ is empty in both cases.
    shownOnce_ = true;
    if (textComponent) {
        // Only the label is masked; text and the events keep the real characters.
        if (contentType == ContentType::Password) textComponent->text = std::string(Utf8Length(text), '*');
        else textComponent->text = text;
    }
    if (placeholder) placeholder->SetEnabled(text.empty());
}

void InputField::ActivateInputField() {
    if (readOnly || !isActiveAndEnabled() || !IsInteractable()) return;
    if (InputField* other = focused(); other && other != this) other->DeactivateInputField();
    // Click, submit and select can each activate a field that is already being edited; the text
    // Escape restores must stay the one from the first activation.
    if (!focused_) original_ = text;
    focused_ = true;
    Focus() = this;
}

void InputField::DeactivateInputField() {
    if (!focused_) return;
    // Cleared before the event, so a listener that deactivates the field again returns at once and
    // onEndEdit is raised once per edit.
    focused_ = false;
    if (Focus().get() == this) Focus().reset();
    onEndEdit.Invoke(text);
}

bool InputField::Accepts(char32_t c, const std::u32string& before) const {
    // Must precede the control-character test, which would refuse a line break too.
    if (c == U'\n') return lineType == LineType::MultiLineNewline;
    if (c < 0x20 || c == 0x7F) return false;   // control characters never enter the text
    auto ascii = [&](char32_t x) { return x < 0x80; };
    auto digit = [&](char32_t x) { return x >= U'0' && x <= U'9'; };
    auto letter = [&](char32_t x) { return (x >= U'a' && x <= U'z') || (x >= U'A' && x <= U'Z'); };
    switch (contentType) {
        case ContentType::Standard:
        case ContentType::Password: return true;
        // Typing only adds at the end, so an empty "before" means the sign comes first: "-5"
        // passes, the sign in "5-" does not.
        case ContentType::IntegerNumber: return digit(c) || (c == U'-' && before.empty());
        case ContentType::DecimalNumber:
            return digit(c) || (c == U'-' && before.empty()) || (c == U'.' && before.find(U'.') == std::u32string::npos);
        case ContentType::Alphanumeric: return ascii(c) && (digit(c) || letter(c));
        case ContentType::Name: return !digit(c) && (c == U' ' || c == U'\'' || c == U'-' || !ascii(c) || letter(c));
        case ContentType::EmailAddress:
            return ascii(c) && (digit(c) || letter(c) || std::u32string_view(U"!#$%&'*+-/=?^_`{|}~.@").find(c) != std::u32string_view::npos);
    }
    return false;
}

void InputField::Append(std::string_view utf8) {
    if (!focused_ || readOnly) return;
    std::u32string cur = Utf8Decode(text);
    bool changed = false;
    for (char32_t c : Utf8Decode(utf8)) {
        if (c == U'\r') c = U'\n';
        // The limit stops the loop while a refused character is merely skipped: "12" with limit 3
        // and integer content, given "a34", becomes "123".
        if (characterLimit > 0 && static_cast<int>(cur.size()) >= characterLimit) break;
        if (!Accepts(c, cur)) continue;
        cur.push_back(c);
        changed = true;
    }
    if (changed) SetText(Utf8Encode(cur));
}

void InputField::Backspace() {
    if (!focused_ || readOnly || text.empty()) return;
    // Decoding first removes a whole code point, never a single byte of a multi-byte one.
    std::u32string cur = Utf8Decode(text);
    cur.pop_back();
    SetText(Utf8Encode(cur));
}

void InputField::Update() {
    Selectable::Update();
    if (text != shown_ || !shownOnce_) Show();
    if (!focused_) return;
    // Recorded before the keys are handled, because Enter or Escape may drop the focus below.
    gKeys = {this, Time::frameCount()};
    if (Input::GetKeyDown(KeyCode::Backspace)) Backspace();
    bool enter = Input::GetKeyDown(KeyCode::Return) || Input::GetKeyDown(KeyCode::KeypadEnter);
    if (enter) {
        if (lineType == LineType::MultiLineNewline) Append("\n");
        else DeactivateInputField();
    }
    if (Input::GetKeyDown(KeyCode::Escape)) {
        // Restored before the edit ends, so onEndEdit carries the original text.
        SetText(original_);
        DeactivateInputField();
    }
}

void InputField::OnDisable() {
    DeactivateInputField();
    Selectable::OnDisable();
}

void InputField::OnPointerClick(PointerEventData&) { ActivateInputField(); }
void InputField::OnSubmit(BaseEventData&) { ActivateInputField(); }
void InputField::OnSelect(BaseEventData& e) {
    Selectable::OnSelect(e);
    ActivateInputField();
}
void InputField::OnDeselect(BaseEventData& e) {
    DeactivateInputField();
    Selectable::OnDeselect(e);
}

// Focus and the remembered texts are left out here, being state of a running edit.
KM_COMPONENT(InputField) {
    t.Base<Selectable>();
    t.Field("textComponent", &InputField::textComponent);
    t.Field("placeholder", &InputField::placeholder);
    t.Field("text", &InputField::text);
    t.Field("characterLimit", &InputField::characterLimit);
    t.Enum("contentType", &InputField::contentType,
           {{"Standard", InputField::ContentType::Standard}, {"IntegerNumber", InputField::ContentType::IntegerNumber},
            {"DecimalNumber", InputField::ContentType::DecimalNumber}, {"Alphanumeric", InputField::ContentType::Alphanumeric},
            {"Name", InputField::ContentType::Name}, {"EmailAddress", InputField::ContentType::EmailAddress},
            {"Password", InputField::ContentType::Password}});
    t.Enum("lineType", &InputField::lineType,
           {{"SingleLine", InputField::LineType::SingleLine}, {"MultiLineSubmit", InputField::LineType::MultiLineSubmit},
            {"MultiLineNewline", InputField::LineType::MultiLineNewline}});
    t.Field("readOnly", &InputField::readOnly);
    t.Field("onValueChanged", &InputField::onValueChanged);
    t.Field("onEndEdit", &InputField::onEndEdit);
    t.Method("SetText", &InputField::SetText);
    t.Method("ActivateInputField", &InputField::ActivateInputField);
    t.Method("DeactivateInputField", &InputField::DeactivateInputField);
}

}  // namespace km
