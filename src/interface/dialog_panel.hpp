#pragma once
// The one message dialog shown over any screen: plain, no-internet (with its icon) and feedback
// acknowledgement. Its layout lives in assets/prefabs/state/DialogPanel.prefab.json: `panel` is
// shown and hidden, `_icon` is the no-internet picture, `_lblMessage` the message label, and
// `closeButton` (bound to HideDialog) is selected while the dialog shows, so Enter or the
// controller's A button closes it. The one in use is also the game state's `MessageDialog`.
#include <string>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "state/state_links.hpp"

namespace km {
class Object;
class Image;
class UiText;
class Button;
}  // namespace km

class DialogPanel : public km::Component, public MessageDialog {
public:
    // The first dialog is the one in use; a later copy removes itself.
    static inline km::Ref<DialogPanel> Instance;

    km::Ref<km::Object> panel;        // shown and hidden; the dialog's own object when unset
    km::Ref<km::Image> _icon;         // the no-internet icon
    km::Ref<km::UiText> _lblMessage;  // the message label
    km::Ref<km::Button> closeButton;  // selected while shown

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    void ShowDialog(const std::string& message, bool show);
    void ShowNoInternetNetworkPanel(const std::string& message) override;
    void ShowFeedbackOKDialog(const std::string& message);
    void HideDialog();
    bool IsPanelOn() const { return panelOn_; }
    bool IsIconOn() const { return iconOn_; }
    // The message last set (also without a label).
    const std::string& Message() const { return message_; }

private:
    void SetPanel(bool on);
    void SetIcon(bool on);
    std::string message_;
    bool panelOn_ = false;
    bool iconOn_ = false;
};
