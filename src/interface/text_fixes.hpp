#pragma once
// Per-language text layout: Arabic gets line spacing -1 (every other language 1) on every text
// after a change of language or a scene load or unload, with per-language sizes for texts that
// carry ArabicParams; LocalisationFixerScript swaps best-fit sizing for fixed sizes in Japanese,
// Thai and Chinese and gives Arabic a fixed layout. Both listen to the interface toolkit's
// language announcement.
#include <optional>
#include <string>

#include "engine/core/component.hpp"
#include "engine/core/event.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/routine.hpp"
#include "engine/core/scene.hpp"
#include "engine/ui/localization.hpp"

namespace km { class UiText; }

class ArabicParams : public km::Component {
public:
    int othersMaxFontSize = 18;
    int arabicMaxFontSize = 12;
};

class ArabicLinespacingManager : public km::Component {
public:
    static inline km::Ref<ArabicLinespacingManager> INSTANCE;
    static constexpr int ADDITIONAL_FONT_REDUCTION = 1;

    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    void UpdateLineSpacing(const std::optional<km::LanguageChange>& message = std::nullopt);

private:
    km::Routine Respace(float spacing);
    void Listen(bool on);
    km::Event<const km::LanguageChange&>::Token languageToken_ = 0;
    km::Event<km::Scene*, km::LoadMode>::Token loadedToken_ = 0;
    km::Event<km::Scene*>::Token unloadedToken_ = 0;
    bool started_ = false;
};

class LocalisationFixerScript : public km::Component {
public:
    bool japaneseRemoveBestFit = false;
    km::Ref<km::UiText> textComponent;
    int currentTextSizeBackup = 2;
    int minTextSizeBackup = 2;
    int maxTextSizeBackup = 20;
    int targetTextSize = 28;
    bool chineseRemoveBestFit = false;
    int chinesetargetTextSize = 70;
    bool thaiRemoveBestFit = false;
    int thaiTargetTextSize = 15;
    bool arabicFit = false;

    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void SetBestFitAccordingToLanguage();

private:
    void RemoveBestFit(int size);
    km::Event<const km::LanguageChange&>::Token languageToken_ = 0;
};

// English tables write a counted noun as "level(s)": the count decides, "1 level", "3 levels".
// Texts without the mark come back unchanged.
std::string AgreeWithCount(std::string text, int count);
