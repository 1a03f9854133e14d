#pragma once
// The one message dialog shown over any screen: plain, no-internet (with its icon) and feedback
// acknowledgement. It keeps the message text and whether the panel and the icon are shown; the
// interface toolkit draws `panel`, `_icon` and `_lblMessage` from these.
#include <string>

#include "platform/core/component.hpp"
#include "platform/core/ref.hpp"

namespace km { class Object; }

class DialogPanel : public km::Component {
public:
    // The dialog that started last is the one in use.
    static inline km::Ref<DialogPanel> Instance;

    km::Ref<km::Object> panel;   // shown and hidden; the dialog's own object when unset
    km::Ref<km::Object> _icon;   // the no-internet icon
    std::string _lblMessage;     // the message text

    void Start() override;
    void OnDestroy() override;

    void ShowDialog(const std::string& message, bool show);
    void ShowNoInternetNetworkPanel(const std::string& message);
    void ShowFeedbackOKDialog(const std::string& message);
    void HideDialog();
    bool IsPanelOn() const { return panelOn_; }
    bool IsIconOn() const { return iconOn_; }

private:
    void SetPanel(bool on);
    void SetIcon(bool on);
    bool panelOn_ = false;
    bool iconOn_ = false;
};
