#pragma once
// The movie player's X11 output ends the whole process (exit status 1, from its own thread) on an
// X error for a window that is already gone, which is what a host does to the preview when it
// destroys its window. Once the show is ending, such an exit is no failure of ours, and it must
// not run the static destructors under the feet of threads still at work: it ends the process
// at once with the status the show ends with.

namespace exit_guard {

// Call once the toolkit is up, from the main thread.
void Install();

// The show's end has been decided (any thread).
void ShowEnding();

// The main thread ends the process itself, no other thread being at work: exit runs as usual
// (the leak checker of a sanitizer build included).
void Disarm();

}  // namespace exit_guard
