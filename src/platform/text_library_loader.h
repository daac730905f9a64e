// The text libraries (FreeType, fontconfig, HarfBuzz and what they need) loaded on first use,
// for the portable build: the system's own copies where it has them, the folder's
// (lib/fallback/, which the programs' library path does not name) only where it has none.
// A desktop's GTK, its session and anything else loaded into the player then agree with
// the one glib, FreeType and fontconfig in the process; a minimal root without them still
// draws text from the folder's copies. The portable programs link text_library_loader.cpp
// instead of the libraries: it defines each function the text rasteriser calls as a
// forwarder. When the libraries cannot be loaded, FT_Init_FreeType fails (the rasteriser's
// own error path) and every other forwarder does nothing and returns zero or null.
//
// A new FreeType, fontconfig or HarfBuzz call in the text rasteriser needs its forwarder
// here: the portable build does not link without it.
#pragma once

#include <string>
#include <vector>

namespace halvik {

// The libraries in the order they are loaded, each before those that need it.
const std::vector<std::string>& textLibraryNames();

// Each of `names`, in order: the system's copy (by name), else `fallbackFolder`/name when
// that file exists. Loaded when FreeType, fontconfig and HarfBuzz themselves all are.
class TextLibraries {
 public:
  TextLibraries(const std::vector<std::string>& names, const std::string& fallbackFolder);
  bool loaded() const { return loaded_; }
  // Why not: "libharfbuzz.so.0: cannot open shared object file: ...".
  const std::string& error() const { return error_; }
  // The files that were loaded from the fallback folder (for tests and --verbose).
  const std::vector<std::string>& fromFallback() const { return fromFallback_; }
  // The function of that name in one of the three libraries, or null.
  void* symbol(const char* name) const;

 private:
  std::vector<void*> handles_;  // FreeType's, fontconfig's and HarfBuzz's
  std::vector<std::string> fromFallback_;
  bool loaded_ = false;
  std::string error_;
};

// The process-wide libraries the forwarders use, from textLibraryNames() and the
// executable's lib/fallback/.
const TextLibraries& textLibraries();

}  // namespace halvik
