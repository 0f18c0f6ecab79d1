// Caps Lock and Num Lock as the keyboard last reported them, for the CAP and NUM
// status-bar panes. Learnt from the window system's modifier state carried by
// every key event the application sees (on X11 the Lock and Mod2 bits), so a lock
// switched while the program runs shows at the next key. User-interface thread.
#pragma once

namespace fw {

struct KeyLocks
{
    bool caps = false;
    bool num = false;
};

// The current state; off until the first key event. The first call starts the watch.
KeyLocks GetKeyLocks();
// Overrides what is known (tests, and a platform that can ask the keyboard).
void SetKeyLocks(KeyLocks locks);

} // namespace fw
