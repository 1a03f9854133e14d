#include "engine/app/app.hpp"
#include "state/game_session.hpp"
#include "state/state_links.hpp"

int main(int argc, char** argv) {
    // The game's own link to the window, made before start-up so the first scene sees it.
    StateLinks::FollowScreen();
    // What the screens hand each other lives as long as the run.
    FreshSession run;
    return km::App::Main(argc, argv);
}
