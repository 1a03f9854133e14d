#include "engine/app/app.hpp"
#include "state/state_links.hpp"

int main(int argc, char** argv) {
    // The game's own link to the window, made before start-up so the first scene sees it.
    StateLinks::FollowScreen();
    return km::App::Main(argc, argv);
}
