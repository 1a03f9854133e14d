#pragma once
// Push notifications. The push service of this machine (`PushService`) delivers messages from a
// local channel: the data folder's inbox file (one JSON message per line, read when the game
// starts listening, which stands for a launch from a notification) and the driver's "push" verb.
// `VrelPNSAndroid` listens once the analytics service is ready and opens an opened message's
// "open_url" at most once per run, only through the URL opener (https to allowed hosts).
// `PNSManager` switches the push component on and keeps the two push preferences.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/event.hpp"
#include "engine/core/ref.hpp"
#include "state/setting.hpp"

namespace km {
class Object;
}

struct PushMessage {
    std::vector<std::pair<std::string, std::string>> data;
    bool opened = false;   // the player tapped the notification to reach the game
};

class PushService {
public:
    using MessageFn = std::function<void(const PushMessage&)>;
    using TokenFn = std::function<void(const std::string&)>;
    // One listener of each kind; messages that arrive with no listener wait for one.
    static void Listen(TokenFn onToken, MessageFn onMessage);
    static void StopListening();
    static bool listening();
    static void Deliver(PushMessage message);
    // Reads and empties the inbox file; malformed lines are skipped with one warning each.
    static void ReadInbox();
    // A message from its JSON text: {"data": {"open_url": "https://..."}, "opened": true}.
    static bool Parse(const std::string& text, PushMessage& out);
    static void ResetRun();
};

class VrelPNSAndroid : public km::Component {
public:
    static inline km::Ref<VrelPNSAndroid> instance;
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    void OnTokenReceived(const std::string& token);
    void OnMessageReceived(const PushMessage& message);

private:
    void Attach();
    km::Event<>::Token readyToken_ = 0;
    bool duplicate_ = false;
};

class PNSManager : public km::Component {
public:
    static inline km::Ref<PNSManager> instance;
    km::Ref<VrelPNSAndroid> pnsScriptAndroid;
    km::Ref<km::Object> pnsScriptiOS;

    static inline const Setting<int> PNSActivated{.key = "PNSActivated"};
    static inline const Setting<int> PNSPopupLevelCount{.key = "PNSPopupLevelCount"};

    void Awake() override;
    void EnablePNSScript();
};

// Holders kept for the scenes that carry them.
class LevelPNS : public km::Component {
public:
    static inline km::Ref<LevelPNS> instance;
    km::Ref<km::Object> pnsObj;
    void Awake() override;
};
class VrelPNSIOS : public km::Component {};
