// SDL 2 loaded on first use (see sdl_loader.h): the library, and one forwarder per SDL
// function the platform layer calls. The forwarders' signatures are checked against SDL's
// own declarations, which this file includes.
#include "platform/sdl_loader.h"

#include <SDL.h>
#include <dlfcn.h>

#include <filesystem>

#include "platform/data_folders.h"

namespace halvik {

// The places to look, in order of preference. For "/opt/app" the list is
// "/opt/app/lib/libSDL2-2.0.so.0", then plain "libSDL2-2.0.so.0"; with an empty directory only the
// plain name is left, instead of a path relative to the working directory.
std::vector<std::string> sdlLibraryCandidates(const std::string& executableDirectory) {
  constexpr char kName[] = "libSDL2-2.0.so.0";
  std::vector<std::string> candidates;
  if (!executableDirectory.empty()) {
    candidates.push_back((std::filesystem::path(executableDirectory) / "lib" / kName).string());
  }
  // Without a slash dlopen searches the system's library paths, and the constructor's check for an
  // existing file does not apply to it.
  candidates.push_back(kName);
  return candidates;
}

// Tries the candidates in order and stops at the first that loads, so error_ is written only when
// none did. Nothing is thrown: callers learn of a failure from symbol() returning null and from
// the error text.
SdlLibrary::SdlLibrary(const std::vector<std::string>& candidates) {
  std::string firstError;
  for (const std::string& candidate : candidates) {
    // A path names one file; skip it quietly when it is not there (the system's copy may be).
    if (candidate.find('/') != std::string::npos && !std::filesystem::exists(candidate)) continue;
    // RTLD_NOW makes a library with unresolved symbols fail here, where the next candidate can
    // still be tried, not in the middle of a later call. RTLD_LOCAL keeps SDL's names out of the
    // global scope, where the forwarders below define the same ones.
    handle_ = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ != nullptr) return;
    // The first failure is the one reported: when a copy beside the executable exists but will not
    // load, its reason is not covered up by the system's copy being absent as well.
    if (firstError.empty()) {
      // dlerror may return null, which a std::string must not be built from, hence the fallback
      // text.
      const char* message = dlerror();
      firstError = message != nullptr ? message : candidate + ": unknown error";
    }
  }
  // "no candidate" appears when the list was empty or held only paths that do not exist, so that
  // dlopen was never called.
  error_ = "SDL 2 could not be loaded (" + (firstError.empty() ? "no candidate" : firstError) + ")";
}

// Null means either no library or a library without that function, and the forwarders treat both
// alike. The handle has to be checked first: with glibc a null handle is RTLD_DEFAULT, a search of
// the program's global symbols, which could find the forwarder of that same name and make it call
// itself without end.
void* SdlLibrary::symbol(const char* name) const {
  return handle_ != nullptr ? dlsym(handle_, name) : nullptr;
}

const SdlLibrary& sdlLibrary() {
  // Loaded by the first call and kept from then on; initialization of a local static is safe when
  // several threads arrive together. A failed load is kept too, so SDL is not looked for again in
  // this process.
  static const SdlLibrary library(sdlLibraryCandidates(executableDirectory()));
  return library;
}

namespace {

// The loaded function of that name with the declared function's type, or null.
template <class Function>
Function* loadedFunction(Function*, const char* name) {
  // The unnamed parameter only lets the compiler deduce the type: passing &SDL_Delay makes
  // Function void(Uint32), and the untyped address from dlsym is cast to a pointer to exactly
  // that.
  return reinterpret_cast<Function*>(sdlLibrary().symbol(name));
}

}  // namespace

}  // namespace halvik

// ---- Forwarders ----
// Each resolves its function once; without the library it returns the value given last.

#define HALVIK_SDL_FORWARD(result, name, parameters, arguments, missing) \
  extern "C" result name parameters {                                    \
    static auto* const loaded = halvik::loadedFunction(&name, #name);    \
    if (loaded == nullptr) return missing;                               \
    return loaded arguments;                                             \
  }

// The form for functions that return nothing; without the library the call does nothing. Output
// parameters are then left unwritten: after SDL_GetWindowSize, w and h hold whatever the caller
// put there, so they need values beforehand. The static pointer belongs to one forwarder and
// remembers a null as well, so a function that was not found is not looked up again.
#define HALVIK_SDL_FORWARD_VOID(name, parameters, arguments)          \
  extern "C" void name parameters {                                   \
    static auto* const loaded = halvik::loadedFunction(&name, #name); \
    if (loaded != nullptr) loaded arguments;                          \
  }

// The subsystems: failing to start is how a missing SDL shows.
HALVIK_SDL_FORWARD(int, SDL_InitSubSystem, (Uint32 flags), (flags), -1)
HALVIK_SDL_FORWARD_VOID(SDL_QuitSubSystem, (Uint32 flags), (flags))
HALVIK_SDL_FORWARD(Uint32, SDL_WasInit, (Uint32 flags), (flags), 0)
HALVIK_SDL_FORWARD_VOID(SDL_Quit, (void), ())
HALVIK_SDL_FORWARD(const char*, SDL_GetError, (void), (), halvik::sdlLibrary().error().c_str())
HALVIK_SDL_FORWARD(const char*, SDL_GetCurrentVideoDriver, (void), (), nullptr)

// Windows.
HALVIK_SDL_FORWARD(SDL_Window*, SDL_CreateWindow,
                   (const char* title, int x, int y, int w, int h, Uint32 flags),
                   (title, x, y, w, h, flags), nullptr)
HALVIK_SDL_FORWARD_VOID(SDL_DestroyWindow, (SDL_Window * window), (window))
HALVIK_SDL_FORWARD(int, SDL_GetWindowBordersSize,
                   (SDL_Window * window, int* top, int* left, int* bottom, int* right),
                   (window, top, left, bottom, right), -1)
HALVIK_SDL_FORWARD(int, SDL_GetWindowDisplayIndex, (SDL_Window * window), (window), -1)
HALVIK_SDL_FORWARD(Uint32, SDL_GetWindowFlags, (SDL_Window * window), (window), 0)
HALVIK_SDL_FORWARD_VOID(SDL_GetWindowPosition, (SDL_Window * window, int* x, int* y),
                        (window, x, y))
HALVIK_SDL_FORWARD_VOID(SDL_GetWindowSize, (SDL_Window * window, int* w, int* h), (window, w, h))
HALVIK_SDL_FORWARD_VOID(SDL_SetWindowBordered, (SDL_Window * window, SDL_bool bordered),
                        (window, bordered))
HALVIK_SDL_FORWARD(int, SDL_SetWindowDisplayMode,
                   (SDL_Window * window, const SDL_DisplayMode* mode), (window, mode), -1)
HALVIK_SDL_FORWARD(int, SDL_SetWindowFullscreen, (SDL_Window * window, Uint32 flags),
                   (window, flags), -1)
HALVIK_SDL_FORWARD_VOID(SDL_SetWindowPosition, (SDL_Window * window, int x, int y), (window, x, y))
HALVIK_SDL_FORWARD_VOID(SDL_SetWindowSize, (SDL_Window * window, int w, int h), (window, w, h))
HALVIK_SDL_FORWARD_VOID(SDL_ShowWindow, (SDL_Window * window), (window))
HALVIK_SDL_FORWARD(int, SDL_ShowCursor, (int toggle), (toggle), -1)
HALVIK_SDL_FORWARD(int, SDL_PollEvent, (SDL_Event * event), (event), 0)
HALVIK_SDL_FORWARD(int, SDL_WaitEventTimeout, (SDL_Event * event, int timeout), (event, timeout), 0)
HALVIK_SDL_FORWARD_VOID(SDL_PumpEvents, (void), ())
HALVIK_SDL_FORWARD_VOID(SDL_Delay, (Uint32 ms), (ms))

// Displays.
HALVIK_SDL_FORWARD(SDL_DisplayMode*, SDL_GetClosestDisplayMode,
                   (int displayIndex, const SDL_DisplayMode* mode, SDL_DisplayMode* closest),
                   (displayIndex, mode, closest), nullptr)
HALVIK_SDL_FORWARD(int, SDL_GetDisplayBounds, (int displayIndex, SDL_Rect* rect),
                   (displayIndex, rect), -1)
HALVIK_SDL_FORWARD(int, SDL_GetDisplayMode,
                   (int displayIndex, int modeIndex, SDL_DisplayMode* mode),
                   (displayIndex, modeIndex, mode), -1)
HALVIK_SDL_FORWARD(int, SDL_GetNumDisplayModes, (int displayIndex), (displayIndex), -1)
HALVIK_SDL_FORWARD(int, SDL_GetDesktopDisplayMode, (int displayIndex, SDL_DisplayMode* mode),
                   (displayIndex, mode), -1)

// OpenGL.
HALVIK_SDL_FORWARD(SDL_GLContext, SDL_GL_CreateContext, (SDL_Window * window), (window), nullptr)
HALVIK_SDL_FORWARD_VOID(SDL_GL_DeleteContext, (SDL_GLContext context), (context))
HALVIK_SDL_FORWARD_VOID(SDL_GL_GetDrawableSize, (SDL_Window * window, int* w, int* h),
                        (window, w, h))
HALVIK_SDL_FORWARD(void*, SDL_GL_GetProcAddress, (const char* proc), (proc), nullptr)
HALVIK_SDL_FORWARD(int, SDL_GL_MakeCurrent, (SDL_Window * window, SDL_GLContext context),
                   (window, context), -1)
HALVIK_SDL_FORWARD_VOID(SDL_GL_ResetAttributes, (void), ())
HALVIK_SDL_FORWARD(int, SDL_GL_SetAttribute, (SDL_GLattr attr, int value), (attr, value), -1)
HALVIK_SDL_FORWARD(int, SDL_GL_SetSwapInterval, (int interval), (interval), -1)
HALVIK_SDL_FORWARD_VOID(SDL_GL_SwapWindow, (SDL_Window * window), (window))

// Audio.
HALVIK_SDL_FORWARD(SDL_AudioDeviceID, SDL_OpenAudioDevice,
                   (const char* device, int iscapture, const SDL_AudioSpec* desired,
                    SDL_AudioSpec* obtained, int allowed_changes),
                   (device, iscapture, desired, obtained, allowed_changes), 0)
HALVIK_SDL_FORWARD_VOID(SDL_CloseAudioDevice, (SDL_AudioDeviceID dev), (dev))
HALVIK_SDL_FORWARD_VOID(SDL_LockAudioDevice, (SDL_AudioDeviceID dev), (dev))
HALVIK_SDL_FORWARD_VOID(SDL_UnlockAudioDevice, (SDL_AudioDeviceID dev), (dev))
HALVIK_SDL_FORWARD_VOID(SDL_PauseAudioDevice, (SDL_AudioDeviceID dev, int pause_on),
                        (dev, pause_on))
