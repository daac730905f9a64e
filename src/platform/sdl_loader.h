// SDL 2 loaded when it is first used, for the portable build: its shared library (and the
// X11, Wayland, ALSA and PulseAudio libraries it needs) is opened by the first SDL call
// instead of at start-up, so that headless work (screenshots, frames, video exports) runs
// on machines that have none of them. The portable programs link sdl_loader.cpp instead of
// SDL itself: it defines each SDL function the platform layer calls as a forwarder to the
// loaded library. When SDL cannot be loaded, SDL_InitSubSystem fails and SDL_GetError says
// why, which is the path every caller already handles; the other functions do nothing and
// return zero or null.
//
// A new SDL call in the platform layer needs its forwarder here: the portable build links no
// SDL, so without one it does not link (and its bundling step refuses a program that needs
// libSDL2 at start-up all the same).
#pragma once

#include <string>
#include <vector>

namespace halvik {

// The library files tried in order: libSDL2-2.0.so.0 in the executable's lib/ folder (the
// portable layout), then the same name through the system's library search.
std::vector<std::string> sdlLibraryCandidates(const std::string& executableDirectory);

// An opened SDL library: the first of the candidates that loads, or the reason none did.
class SdlLibrary {
 public:
  explicit SdlLibrary(const std::vector<std::string>& candidates);
  bool loaded() const { return handle_ != nullptr; }
  // "SDL 2 could not be loaded (libasound.so.2: cannot open shared object file: ...)".
  const std::string& error() const { return error_; }
  // The function of that name, or null.
  void* symbol(const char* name) const;

 private:
  void* handle_ = nullptr;
  std::string error_;
};

// The process-wide library the forwarders use, opened on first use from
// sdlLibraryCandidates(executableDirectory()).
const SdlLibrary& sdlLibrary();

}  // namespace halvik
