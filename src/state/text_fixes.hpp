#pragma once
// Per-language text layout: Arabic gets line spacing -1 (every other language 1) on every text
// after a change of language or a scene load or unload, with per-language sizes for texts that
// carry ArabicParams; LocalisationFixerScript swaps best-fit sizing for fixed sizes in Japanese,
// Thai and Chinese and gives Arabic a fixed layout.
//
// The interface toolkit's texts take part through TextRegistry; the localisation facility reports
// its language and its changes through Languages.
#include <functional>
#include <optional>
#include <string>

#include "platform/core/component.hpp"
#include "platform/core/event.hpp"
#include "platform/core/ref.hpp"
#include "platform/core/routine.hpp"
#include "platform/core/scene.hpp"

namespace km { class Object; }

// The layout values of one text that these fixes change.
struct TextStyle {
    float lineSpacing = 1;
    int fontSize = 14;
    bool resizeTextForBestFit = false;
    int resizeTextMinSize = 10;
    int resizeTextMaxSize = 40;
};

struct TextRegistry {
    // Visits every text of the application, active or not.
    static inline std::function<void(const std::function<void(km::Object&, TextStyle&)>&)> forEach;
    // The text on an object, or null.
    static inline std::function<TextStyle*(km::Object&)> of;
};

struct LanguageChange {
    std::string oldLocalisation;
    std::string newLocalisation;
};

struct Languages {
    static inline std::function<std::string()> current;   // "English", "Arabic", ...
    static inline km::Event<const LanguageChange&> changed;
    static std::string Current() { return current ? current() : std::string("English"); }
};

class ArabicParams : public km::Component {
public:
    int othersMaxFontSize = 18;
    int arabicMaxFontSize = 12;
};

class ArabicLinespacingManager : public km::Component {
public:
    static inline km::Ref<ArabicLinespacingManager> INSTANCE;
    static constexpr int ADDITIONAL_FONT_REDUCTION = 1;

    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    void UpdateLineSpacing(const std::optional<LanguageChange>& message = std::nullopt);

private:
    km::Routine Respace(float spacing);
    void Listen(bool on);
    km::Event<const LanguageChange&>::Token languageToken_ = 0;
    km::Event<km::Scene*, km::LoadMode>::Token loadedToken_ = 0;
    km::Event<km::Scene*>::Token unloadedToken_ = 0;
    bool started_ = false;
};

class LocalisationFixerScript : public km::Component {
public:
    bool japaneseRemoveBestFit = false;
    TextStyle* textComponent = nullptr;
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
    km::Event<const LanguageChange&>::Token languageToken_ = 0;
};
