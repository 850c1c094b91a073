#pragma once

// Where a key is held down, the X server repeats it by sending a release and
// a press for every repeat; a client may ask for the presses alone, with one
// release when the key comes up (XKB's detectable auto-repeat). Asks for
// that on the application's own connection.
enum class AutoRepeat {
    NotX11,     // another platform: it marks repeats itself
    Detectable, // the server sends no release for a repeat
    Paired,     // the server cannot leave them out
};

AutoRepeat askForDetectableAutoRepeat();
