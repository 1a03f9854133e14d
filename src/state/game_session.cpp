/*
 * Gives callers the bound session, or one lasting fallback when none is bound.
 */
#include "state/game_session.hpp"

km::Port<GameSession>& GameSession::Live() {
    static km::Port<GameSession> live;
    return live;
}

GameSession& GameSession::Current() {
    if (GameSession* bound = Live().get()) return *bound;
    static GameSession unbound;
    return unbound;
}
