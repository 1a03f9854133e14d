#pragma once
// The achievements list of the local game-services service: one row per achievement of the
// settings, unlocked or locked, and the leaderboard note when it was opened for the leaderboards.
#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"

namespace km {
class Object;
}

class AchievementsScreen : public km::Component {
public:
    km::Ref<km::Object> list;
    km::Ref<km::Object> rowTemplate;
    km::Ref<km::Object> leaderboardNote;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void Close();
};
