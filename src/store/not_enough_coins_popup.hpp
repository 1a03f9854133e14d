#pragma once
// The one pop-up every screen opens when an unlock costs more coins than the balance holds. For
// a chapter it offers unlocking by a number of rewarded videos; for a car, by the car's own video
// count. Its close callback reports whether the item was unlocked inside the pop-up.
#include <functional>
#include <string>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"

namespace km {
class Canvas;
class Object;
class UiText;
}  // namespace km

class NotEnoughCoinsPopup : public km::Component {
public:
    static inline km::Ref<NotEnoughCoinsPopup> Instance;
    // The kept pop-up, made (hidden) on a surviving object when no scene brought one.
    static NotEnoughCoinsPopup& Ensure();

    km::Ref<km::Object> VideoPanel;
    km::Ref<km::UiText> lblChapterCarText;
    km::Ref<km::UiText> lblTitle;
    km::Ref<km::UiText> lblRVsToUnlock;
    bool popupForChapter = false;
    std::string chapterOrCarName;
    std::function<void(bool)> closeCallback;
    km::Ref<km::Canvas> myCanvas;

    void ShowNotEnoughCoins(bool isForChapter, const std::string& chapterCarName, std::function<void(bool)> onCloseCallback);
    void ClosePopup(bool isUnlocked);
    void Close() { ClosePopup(false); }   // the close control and the back key
    // Bindings for a scene's controls (no close callback).
    void ShowForChapter(std::string chapter);
    void ShowForCar(std::string car);
    void WatchVideo();
    void WatchRVForChapterUnlock();
    bool shown() const;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    void Build();
    void WatchVideoForCarUnlock();
    void UnlockRVWatched(bool success);
    void VideoWatchedForChapter(bool success);
    void RVWatchedFor(const std::string& chapter);
    static void UnlockColors(const std::string& name);
    int VideosToUnlockCar(const std::string& carName) const;
    void WriteRemaining(int n);
    void SetShown(bool on);

    km::Ref<km::Object> window_;
    int backToken_ = 0;
    bool built_ = false;
};
