// Catching the sound library's diagnostics (see sound_library_messages.h).
#include "platform/sound_library_messages.h"

#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace halvik {

namespace {

// ALSA's snd_lib_error_handler_t and snd_lib_error_set_handler, which keep this form across
// its versions.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err,
                                  const char* format, ...);
using AlsaSetErrorHandler = int (*)(AlsaErrorHandler handler);

std::mutex& caughtLock() {
  static std::mutex lock;
  return lock;
}
std::string& caught() {
  static std::string first;
  return first;
}

void keepAlsaMessage(const char*, int, const char*, int err, const char* format, ...) {
  char text[512];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  std::string message = text;
  if (err != 0) message += std::string(": ") + std::strerror(err < 0 ? -err : err);
  for (char& c : message) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  const std::lock_guard<std::mutex> hold(caughtLock());
  if (caught().empty()) caught() = message;
}

}  // namespace

void catchSoundLibraryMessages() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Loaded for good: the handler must stay ALSA's for as long as SDL uses it.
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (alsa == nullptr) return;
    auto setHandler =
        reinterpret_cast<AlsaSetErrorHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (setHandler != nullptr) setHandler(&keepAlsaMessage);
  });
}

std::string takeSoundLibraryMessage() {
  const std::lock_guard<std::mutex> hold(caughtLock());
  std::string message;
  message.swap(caught());
  return message;
}

}  // namespace halvik
