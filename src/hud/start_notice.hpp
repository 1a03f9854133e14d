#pragma once
// The start notice's own state: what it says, whether a dialog holds it out of sight, and how
// long the player has had it in view. It goes by itself once it has been seen for its whole
// time; each time it comes back into view its OK button is given the focus again.
#include <string>

namespace km {
class Object;
}

namespace startnotice {

class StartNotice {
public:
    explicit StartNotice(float seconds) : seconds_(seconds) {}

    // Puts `message` up on `panel` (it stays out of sight while held) and starts its clock again.
    void Show(km::Object* panel, std::string message);
    // Takes it down, held or not.
    void Close(km::Object* panel);
    // Open while it shows or while a dialog holds it.
    bool Open(const km::Object* panel) const;
    // Whether the open notice already says `message` (as it was given).
    bool Says(const km::Object* panel, const std::string& message) const {
        return Open(panel) && message == message_;
    }
    // A dialog takes it out of sight (hold) and gives it back (release); a closed notice stays closed.
    void Hold(km::Object* panel, bool hold);

    // What one frame of play brings: whether to give OK the focus, and whether its time is over.
    struct Step {
        bool focusOk = false;
        bool over = false;
    };
    // Counts `dt` (s) only while the notice is in view.
    Step Seen(bool inView, float dt);

private:
    float seconds_;
    float seen_ = 0;
    bool focused_ = false;
    bool held_ = false;
    std::string message_;
};

}  // namespace startnotice
