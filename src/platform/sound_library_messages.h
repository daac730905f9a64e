// The sound library's own diagnostics (ALSA's "ALSA lib pcm.c:2666:(...) Unknown PCM
// default" and the like, which it writes to stderr while SDL probes for a device) caught
// instead of printed: the player says in its own one line that there is no sound, and the
// first of them may go into that line as the reason.
#pragma once

#include <string>

namespace halvik {

// Catches ALSA's messages from now on, for the whole process (ALSA is loaded here, once,
// and is the same library SDL loads later). Without ALSA on the machine there is nothing to
// catch. Safe to call more than once and from any thread.
void catchSoundLibraryMessages();

// The first message caught since the last call, without ALSA's file and function in front
// ("cannot find card '0'"); empty when there was none. Clears what was caught.
std::string takeSoundLibraryMessage();

}  // namespace halvik
