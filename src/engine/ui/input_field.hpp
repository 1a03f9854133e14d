#pragma once
// A text entry field. Selecting it (a tap, or navigation) focuses it; typed text arrives through
// Ui::OnTextInput (the app layer forwards the window's text-input events; the driver injects
// text the same way); Backspace deletes, Enter ends the edit (or adds a line in a multi-line
// field), Escape ends it restoring the text it had when it was focused.
#include <string>

#include "engine/core/ref.hpp"
#include "engine/ui/selectable.hpp"

namespace km {

class InputField : public Selectable, public IPointerClickHandler, public ISubmitHandler {
public:
    enum class ContentType { Standard, IntegerNumber, DecimalNumber, Alphanumeric, Name, EmailAddress, Password };
    enum class LineType { SingleLine, MultiLineSubmit, MultiLineNewline };

    Ref<UiText> textComponent;   // shows the text
    Ref<Graphic> placeholder;    // shown while the text is empty
    std::string text;
    int characterLimit = 0;      // code points; 0: no limit
    ContentType contentType = ContentType::Standard;
    LineType lineType = LineType::SingleLine;
    bool readOnly = false;
    UiEvent<std::string> onValueChanged;
    UiEvent<std::string> onEndEdit;

    void SetText(std::string s);
    void SetTextWithoutNotify(std::string s);
    bool isFocused() const { return focused_; }
    void ActivateInputField();
    void DeactivateInputField();
    // Inserts typed text at the end, filtered by the content type and the limit.
    void Append(std::string_view utf8);
    void Backspace();
    // The field that takes typed text now, or null.
    static InputField* focused();
    // A field took this frame's keys (so Enter / Escape do not also reach navigation).
    static bool tookKeysThisFrame();

    void Start() override;
    void Update() override;
    void OnDisable() override;
    void OnPointerClick(PointerEventData& e) override;
    void OnSubmit(BaseEventData& e) override;
    void OnSelect(BaseEventData& e) override;
    void OnDeselect(BaseEventData& e) override;

private:
    bool Accepts(char32_t c, const std::u32string& before) const;
    void Show();
    bool focused_ = false;
    std::string original_;
    std::string shown_;
    bool shownOnce_ = false;
};

}  // namespace km
