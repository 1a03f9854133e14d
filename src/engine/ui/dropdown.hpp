#pragma once
// A drop-down list: a caption showing the chosen option and, when opened, a list made from a
// template (an inactive child holding one item: a toggle with a text label) with one item per
// option, drawn above everything else, closed by choosing an item, tapping outside or the back
// key.
#include <string>
#include <vector>

#include "engine/core/ref.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/ui/selectable.hpp"

namespace km {

struct DropdownOption {
    std::string text;
    std::string image;   // assets-relative picture, may be empty
};
template <> struct FieldCodec<DropdownOption> {
    static bool Read(const Json& j, DropdownOption& out, LoadContext& ctx);
    static void Write(const DropdownOption& v, Json& out);
};

class Dropdown : public Selectable, public IPointerClickHandler, public ISubmitHandler, public ICancelHandler {
public:
    Ref<RectTransform> templateRect;   // scene field "template"
    Ref<UiText> captionText;
    Ref<Image> captionImage;
    Ref<UiText> itemText;              // the label inside the template's item
    Ref<Image> itemImage;
    std::vector<DropdownOption> options;
    int value = 0;
    UiEvent<int> onValueChanged;

    void SetValue(int v) { Set(v, true); }
    void SetValueWithoutNotify(int v) { Set(v, false); }
    void AddOptions(const std::vector<std::string>& texts);
    void ClearOptions();
    void RefreshShownValue();
    void Show();
    void Hide();
    bool isShown() const { return static_cast<bool>(list_); }
    // The item objects of the open list, in option order (empty when closed).
    std::vector<Object*> items() const;

    void Start() override;
    void OnDisable() override;
    void OnPointerClick(PointerEventData& e) override;
    void OnSubmit(BaseEventData& e) override;
    void OnCancel(BaseEventData& e) override;

private:
    void Set(int v, bool notify);
    void OnItemChosen(int index);
    Ref<Object> list_, blocker_;
    std::vector<Ref<Object>> items_;
};

}  // namespace km
