/*
 * Re-lays out text when the interface language changes, along two separate paths. The line-spacing
 * manager turns language and scene events into a delayed sweep over the texts found at that
 * moment, so texts of a newly loaded scene are reached too. The per-text fixer looks after the one
 * text on its own object and reacts to announcements while enabled. Both ask Localization for the
 * language instead of trusting the message, and they share no state but the texts.
 */
#include "interface/text_fixes.hpp"

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/singleton.hpp"
#include "engine/ui/graphic.hpp"

KM_COMPONENT(ArabicParams) {
    t.Field("othersMaxFontSize", &ArabicParams::othersMaxFontSize);
    t.Field("arabicMaxFontSize", &ArabicParams::arabicMaxFontSize);
}
KM_COMPONENT(ArabicLinespacingManager) {
    t.Handler("UpdateLineSpacing", [](ArabicLinespacingManager& m, const km::Arg&) { m.UpdateLineSpacing(); });
}
KM_COMPONENT(LocalisationFixerScript) {
    t.Field("japaneseRemoveBestFit", &LocalisationFixerScript::japaneseRemoveBestFit);
    t.Field("currentTextSizeBackup", &LocalisationFixerScript::currentTextSizeBackup);
    t.Field("minTextSizeBackup", &LocalisationFixerScript::minTextSizeBackup);
    t.Field("maxTextSizeBackup", &LocalisationFixerScript::maxTextSizeBackup);
    t.Field("targetTextSize", &LocalisationFixerScript::targetTextSize);
    t.Field("chineseRemoveBestFit", &LocalisationFixerScript::chineseRemoveBestFit);
    t.Field("chinesetargetTextSize", &LocalisationFixerScript::chinesetargetTextSize);
    t.Field("thaiRemoveBestFit", &LocalisationFixerScript::thaiRemoveBestFit);
    t.Field("thaiTargetTextSize", &LocalisationFixerScript::thaiTargetTextSize);
    t.Field("arabicFit", &LocalisationFixerScript::arabicFit);
}

// ---- ArabicLinespacingManager ---------------------------------------------------------------

// One manager for the run: a copy that comes with a later load of the first scene removes itself.
void ArabicLinespacingManager::Awake() { km::ClaimSingleton(this, INSTANCE); }

// On first activation OnEnable runs before Start and skips Listen while started_ is false, so the
// first subscription is made here.
void ArabicLinespacingManager::Start() {
    started_ = true;
    Listen(true);
}

void ArabicLinespacingManager::OnEnable() {
    if (started_) Listen(true);
}

void ArabicLinespacingManager::OnDisable() { Listen(false); }

void ArabicLinespacingManager::OnDestroy() {
    if (INSTANCE.get() == this) INSTANCE.reset();
}

// languageToken_ stands for all three subscriptions: nonzero means listening. They are added and
// removed together, so a repeated call in either direction does nothing.
void ArabicLinespacingManager::Listen(bool on) {
    if (on && !languageToken_) {
        languageToken_ = km::Localization::languageChanged.Add(this, [this](const km::LanguageChange& m) {
            km::Log::Info("ROM:");
            UpdateLineSpacing(m);
        });
        loadedToken_ = km::SceneManager::sceneLoaded.Add(this, [this](km::Scene*, km::LoadMode) { UpdateLineSpacing(); });
        unloadedToken_ = km::SceneManager::sceneUnloaded.Add(this, [this](km::Scene*) { UpdateLineSpacing(); });
    } else if (!on && languageToken_) {
        km::Localization::languageChanged.Remove(languageToken_);
        km::SceneManager::sceneLoaded.Remove(loadedToken_);
        km::SceneManager::sceneUnloaded.Remove(unloadedToken_);
        languageToken_ = 0;
    }
}

// The message only feeds the log line; the spacing comes from the current language, so scene
// events can call this without one.
void ArabicLinespacingManager::UpdateLineSpacing(const std::optional<km::LanguageChange>& message) {
    std::string language = km::Localization::CurrentLanguage();
    if (message) km::Log::Info("ROM:" + message->oldLanguage + "=" + message->newLanguage + "=" + language);
    StartRoutine(Respace(language == "Arabic" ? -1.f : 1.f));
}

// The first wait counts real seconds, so a stopped game clock does not hold it up. Each call runs
// its own pass with the spacing chosen at that call.
km::Routine ArabicLinespacingManager::Respace(float spacing) {
    co_await km::WaitRealSeconds{0.1f};
    for (km::UiText* text : km::FindObjectsOfType<km::UiText>(true)) {
        text->lineSpacing = spacing;
        if (auto* p = text->gameObject()->GetComponent<ArabicParams>()) {
            // With the default sizes Arabic gets 12 - 1 = 11 and the others 18. The exact
            // comparison holds because UpdateLineSpacing passes that very literal.
            int size = spacing == -1.f ? p->arabicMaxFontSize - ADDITIONAL_FONT_REDUCTION : p->othersMaxFontSize;
            text->fontSize = size;
            text->resizeTextMaxSize = size;
        }
    }
    co_await km::WaitSeconds{0.01f};
}

// ---- LocalisationFixerScript ----------------------------------------------------------------

void LocalisationFixerScript::Start() {
    textComponent = gameObject()->GetComponent<km::UiText>();
    if (textComponent && (japaneseRemoveBestFit || thaiRemoveBestFit)) SetBestFitAccordingToLanguage();
}

// An announcement may come before Start has found the text; SetBestFitAccordingToLanguage returns
// early on a null textComponent.
void LocalisationFixerScript::OnEnable() {
    languageToken_ = km::Localization::languageChanged.Add(this, [this](const km::LanguageChange&) {
        if (japaneseRemoveBestFit || thaiRemoveBestFit) SetBestFitAccordingToLanguage();
    });
}

void LocalisationFixerScript::OnDisable() {
    if (languageToken_) km::Localization::languageChanged.Remove(languageToken_);
    languageToken_ = 0;
}

void LocalisationFixerScript::RemoveBestFit(int size) {
    if (!textComponent->resizeTextForBestFit) return;   // the first switch's backups stay
    // Read before the text is changed below, because SetBestFitAccordingToLanguage later puts
    // these two limits back.
    minTextSizeBackup = textComponent->resizeTextMinSize;
    maxTextSizeBackup = textComponent->resizeTextMaxSize;
    currentTextSizeBackup = textComponent->fontSize;
    textComponent->fontSize = size;
    textComponent->resizeTextForBestFit = false;
}

// Cases are tried in order and each match returns, so the tail is reached when no rule applies. A
// text with best fit from 10 to 40 and japaneseRemoveBestFit set gets a fixed 28 in Japanese; a
// change to English brings 10 to 40 and best fit back.
void LocalisationFixerScript::SetBestFitAccordingToLanguage() {
    if (!textComponent) return;
    const std::string& l = km::Localization::CurrentLanguage();
    if (l == "Japanese" && japaneseRemoveBestFit) return RemoveBestFit(targetTextSize);
    if (l == "Thai" && thaiRemoveBestFit) return RemoveBestFit(thaiTargetTextSize);
    if ((l == "ChineseTraditional" || l == "ChineseSimplified") && chineseRemoveBestFit)
        return RemoveBestFit(chinesetargetTextSize);
    if (arabicFit && l == "Arabic") {
        textComponent->fontSize = 32;
        textComponent->resizeTextForBestFit = false;
        textComponent->resizeTextMinSize = 1;
        textComponent->resizeTextMaxSize = 30;
        return;
    }
    // Best fit still on means nothing was swapped out, and the backups must not overwrite the
    // text's own limits.
    if (textComponent->resizeTextForBestFit) return;
    textComponent->resizeTextMinSize = minTextSizeBackup;
    textComponent->resizeTextMaxSize = maxTextSizeBackup;
    textComponent->resizeTextForBestFit = true;
}

// For "3 level(s) left" and 3 the mark is found at 7, "3 level" and "s" are copied, from becomes
// 10 and " left" follows. Every mark gets the same ending, and a count of 0 takes the "s".
std::string AgreeWithCount(std::string text, int count) {
    const std::string_view mark = "(s)", ending = count == 1 ? "" : "s";
    std::string out;
    out.reserve(text.size());
    size_t from = 0;
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, from)) {
        out.append(text, from, at - from).append(ending);
        from = at + mark.size();
    }
    return out.append(text, from, std::string::npos);
}
