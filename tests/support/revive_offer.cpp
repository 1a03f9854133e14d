/*
 * Assembles the offer on an inactive object, so the component has its camera before it is first
 * activated.
 */
#include "support/revive_offer.hpp"

#include "hud/revive_screen_update.hpp"
#include "engine/core/object.hpp"

namespace km::test {

ReviveScreenUpdate* ReviveOfferAlone() {
    km::Object* popup = km::CreateObject("RevivePopup");
    popup->SetActive(false);
    auto* revive = popup->AddComponent<ReviveScreenUpdate>();
    revive->carCamera = km::CreateObject("ReviveCarCamera");
    popup->SetActive(true);
    // After activation, so calls scheduled while waking are cancelled too.
    revive->CancelInvoke();
    return revive;
}

}  // namespace km::test
