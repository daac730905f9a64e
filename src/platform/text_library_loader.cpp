// The text libraries loaded on first use (see text_library_loader.h): the loader, and one
// forwarder per function the text rasteriser calls. The forwarders' signatures are checked
// against the libraries' own declarations, which this file includes.
#include "platform/text_library_loader.h"

#include <dlfcn.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>
#include <hb-ft.h>
#include <hb.h>

#include <array>
#include <filesystem>

#include "platform/data_folders.h"

namespace halvik {

namespace {
// These names are compared as exact strings with the ones handed to the constructor, so each must
// be spelt the same in textLibraryNames(). Their order here is also the order of handles_, and so
// the order in which symbol() asks the libraries.
constexpr std::array<const char*, 3> kTextLibraries = {"libfreetype.so.6", "libfontconfig.so.1",
                                                       "libharfbuzz.so.0"};
}  // namespace

// The order carries the fallback case. Once a library is open, the dynamic loader meets a later
// library's need of the same soname with it, without searching for a file. A libpng16.so.16 taken
// from the fallback folder therefore serves the libfreetype.so.6 opened after it, though no search
// path leads to that folder.
const std::vector<std::string>& textLibraryNames() {
  // FreeType needs PNG and Brotli; fontconfig FreeType (and expat, which every system has);
  // HarfBuzz FreeType, glib (with PCRE2) and Graphite.
  static const std::vector<std::string> names = {
      "libbrotlicommon.so.1", "libbrotlidec.so.1",  "libpng16.so.16",
      "libfreetype.so.6",     "libfontconfig.so.1", "libpcre2-8.so.0",
      "libglib-2.0.so.0",     "libgraphite2.so.3",  "libharfbuzz.so.0"};
  return names;
}

// Works in two passes: the first tries every name and records how it went, the second picks out
// the three libraries whose functions are called. A library that cannot be opened does not throw;
// it leaves loaded_ false, handles_ empty and error_ set. fromFallback_ is filled in the first
// pass, so it may hold names even then.
TextLibraries::TextLibraries(const std::vector<std::string>& names,
                             const std::string& fallbackFolder) {
  namespace fs = std::filesystem;
  // Selects the overload of is_regular_file that does not throw; a path that cannot be examined
  // counts as no file, so the value itself is not read.
  std::error_code ignored;
  // The result of one name. A null handle comes with a problem text; after a successful fallback
  // the text still holds the system copy's failure, which does no harm because it is read only
  // when the handle is null.
  struct Opened {
    std::string name;
    void* handle;
    std::string problem;
  };
  std::vector<Opened> opened;
  for (const std::string& name : names) {
    // RTLD_NOW binds every function at once, so an unusable copy fails here, where the fallback
    // can still be tried, and not in the middle of a later call. RTLD_LOCAL keeps the library's
    // symbols out of the global scope; symbol() reaches them through the handle.
    void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    std::string problem;
    if (handle == nullptr) {
      // Read before the next dlopen, because dlerror reports only the latest failure and forgets
      // it once asked. The text is copied into a string since later calls may overwrite its
      // buffer.
      const char* message = dlerror();
      problem = message != nullptr ? message : name + ": cannot be loaded";
      const fs::path fallback = fs::path(fallbackFolder) / name;
      // An empty folder switches the fallback off. Without that test the path would be the bare
      // name, looked up in the current directory.
      if (!fallbackFolder.empty() && fs::is_regular_file(fallback, ignored)) {
        handle = dlopen(fallback.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle != nullptr) {
          fromFallback_.push_back(name);
        } else if (const char* why = dlerror()) {
          // The file was there but did not load, so its own reason replaces the system copy's.
          problem = why;
        }
      }
    }
    // A missing helper library is only an error when one of the three needs it, which their
    // own loading then says.
    opened.push_back({name, handle, problem});
  }
  for (const char* library : kTextLibraries) {
    const Opened* found = nullptr;
    for (const Opened& entry : opened) {
      // The search runs on to the end, so if a name was given twice the last entry counts. The
      // pointer stays valid because opened no longer grows.
      if (entry.name == library) found = &entry;
    }
    if (found == nullptr || found->handle == nullptr) {
      // Drops the handles already collected, so that symbol() finds nothing at all rather than
      // part of the set. If only HarfBuzz is missing, FreeType and fontconfig are already in
      // handles_; after the clear FT_Init_FreeType resolves to null too and reports failure, which
      // is how the rasteriser learns of it.
      handles_.clear();
      // Tells a listed library that failed to open from one that the caller's names left out.
      error_ = found != nullptr ? found->problem
                                : std::string(library) + ": not among the libraries to load";
      return;
    }
    handles_.push_back(found->handle);
  }
  // Loaded libraries stay loaded (the forwarders hold their functions for good).
  loaded_ = true;
}

// The first library that answers wins. dlsym on a handle also looks through that library's own
// dependencies, so a function may be found by way of a library that merely needs the one defining
// it. With handles_ empty the result is null for every name.
void* TextLibraries::symbol(const char* name) const {
  for (void* handle : handles_) {
    if (void* found = dlsym(handle, name)) return found;
  }
  return nullptr;
}

// Never destroyed: a static rasteriser gives its faces back after every other static is gone.
const TextLibraries& textLibraries() {
  // Built by the first forwarder call that gets here, once even if several threads arrive
  // together. The outcome is final for the process: a failed load is not tried again.
  static const TextLibraries* const libraries = new TextLibraries(
      textLibraryNames(),
      (std::filesystem::path(executableDirectory()) / "lib" / "fallback").string());
  return *libraries;
}

namespace {

// The unnamed first parameter serves only to deduce the type: passing &FT_Done_Face makes Function
// the signature FreeType's header declares, so the result can be called with checked arguments and
// no signature is written out again.
template <class Function>
Function* loadedFunction(Function*, const char* name) {
  // A null symbol stays null through the cast, and the forwarders test for that.
  return reinterpret_cast<Function*>(textLibraries().symbol(name));
}

}  // namespace

}  // namespace halvik

// ---- Forwarders ----
// Each resolves its function once; without the libraries it returns the value given last.

#define HALVIK_TEXT_FORWARD(result, name, parameters, arguments, missing) \
  extern "C" result name parameters {                                     \
    static auto* const loaded = halvik::loadedFunction(&name, #name);     \
    if (loaded == nullptr) return missing;                                \
    return loaded arguments;                                              \
  }

// The form for functions without a result, which has no value to show that nothing was done:
// without the libraries, output parameters such as the box of FT_Outline_Get_CBox are left as the
// caller set them. The symbol looked up is made from the same token as the function defined, so
// the two names cannot drift apart. The static keeps a null result as well, so a function not
// found at its first call stays without effect.
#define HALVIK_TEXT_FORWARD_VOID(name, parameters, arguments)         \
  extern "C" void name parameters {                                   \
    static auto* const loaded = halvik::loadedFunction(&name, #name); \
    if (loaded != nullptr) loaded arguments;                          \
  }

// FreeType. Failing to start is how missing libraries show.
HALVIK_TEXT_FORWARD(FT_Error, FT_Init_FreeType, (FT_Library * library), (library),
                    FT_Err_Cannot_Open_Resource)
HALVIK_TEXT_FORWARD(FT_Error, FT_Done_FreeType, (FT_Library library), (library), 0)
HALVIK_TEXT_FORWARD(FT_Error, FT_New_Face,
                    (FT_Library library, const char* path, FT_Long index, FT_Face* face),
                    (library, path, index, face), FT_Err_Cannot_Open_Resource)
HALVIK_TEXT_FORWARD(FT_Error, FT_Done_Face, (FT_Face face), (face), 0)
HALVIK_TEXT_FORWARD(void*, FT_Get_Sfnt_Table, (FT_Face face, FT_Sfnt_Tag tag), (face, tag), nullptr)
HALVIK_TEXT_FORWARD(FT_Error, FT_Load_Glyph, (FT_Face face, FT_UInt glyph, FT_Int32 flags),
                    (face, glyph, flags), FT_Err_Invalid_Argument)
HALVIK_TEXT_FORWARD(FT_Long, FT_MulFix, (FT_Long a, FT_Long b), (a, b), 0)
HALVIK_TEXT_FORWARD(FT_Error, FT_Outline_Embolden, (FT_Outline * outline, FT_Pos strength),
                    (outline, strength), FT_Err_Invalid_Argument)
HALVIK_TEXT_FORWARD(FT_Error, FT_Outline_Get_Bitmap,
                    (FT_Library library, FT_Outline* outline, const FT_Bitmap* bitmap),
                    (library, outline, bitmap), FT_Err_Invalid_Argument)
HALVIK_TEXT_FORWARD_VOID(FT_Outline_Get_CBox, (const FT_Outline* outline, FT_BBox* box),
                         (outline, box))
HALVIK_TEXT_FORWARD_VOID(FT_Outline_Transform, (const FT_Outline* outline, const FT_Matrix* m),
                         (outline, m))
HALVIK_TEXT_FORWARD_VOID(FT_Outline_Translate, (const FT_Outline* outline, FT_Pos x, FT_Pos y),
                         (outline, x, y))
HALVIK_TEXT_FORWARD(FT_Error, FT_Set_Char_Size,
                    (FT_Face face, FT_F26Dot6 width, FT_F26Dot6 height, FT_UInt horizontal,
                     FT_UInt vertical),
                    (face, width, height, horizontal, vertical), FT_Err_Invalid_Argument)

// fontconfig.
HALVIK_TEXT_FORWARD(FcConfig*, FcInitLoadConfigAndFonts, (void), (), nullptr)
HALVIK_TEXT_FORWARD_VOID(FcConfigDestroy, (FcConfig * config), (config))
HALVIK_TEXT_FORWARD(FcBool, FcConfigSubstitute,
                    (FcConfig * config, FcPattern* pattern, FcMatchKind kind),
                    (config, pattern, kind), FcFalse)
HALVIK_TEXT_FORWARD_VOID(FcDefaultSubstitute, (FcPattern * pattern), (pattern))
HALVIK_TEXT_FORWARD(FcPattern*, FcFontMatch,
                    (FcConfig * config, FcPattern* pattern, FcResult* result),
                    (config, pattern, result), nullptr)
HALVIK_TEXT_FORWARD(FcPattern*, FcPatternCreate, (void), (), nullptr)
HALVIK_TEXT_FORWARD_VOID(FcPatternDestroy, (FcPattern * pattern), (pattern))
HALVIK_TEXT_FORWARD(FcBool, FcPatternAddBool, (FcPattern * p, const char* object, FcBool b),
                    (p, object, b), FcFalse)
HALVIK_TEXT_FORWARD(FcBool, FcPatternAddInteger, (FcPattern * p, const char* object, int i),
                    (p, object, i), FcFalse)
HALVIK_TEXT_FORWARD(FcBool, FcPatternAddString,
                    (FcPattern * p, const char* object, const FcChar8* s), (p, object, s), FcFalse)
HALVIK_TEXT_FORWARD(FcResult, FcPatternGetBool,
                    (const FcPattern* p, const char* object, int n, FcBool* b), (p, object, n, b),
                    FcResultNoMatch)
HALVIK_TEXT_FORWARD(FcResult, FcPatternGetInteger,
                    (const FcPattern* p, const char* object, int n, int* i), (p, object, n, i),
                    FcResultNoMatch)
HALVIK_TEXT_FORWARD(FcResult, FcPatternGetMatrix,
                    (const FcPattern* p, const char* object, int n, FcMatrix** m),
                    (p, object, n, m), FcResultNoMatch)
HALVIK_TEXT_FORWARD(FcResult, FcPatternGetString,
                    (const FcPattern* p, const char* object, int n, FcChar8** s), (p, object, n, s),
                    FcResultNoMatch)

// HarfBuzz.
HALVIK_TEXT_FORWARD(hb_buffer_t*, hb_buffer_create, (void), (), nullptr)
HALVIK_TEXT_FORWARD_VOID(hb_buffer_destroy, (hb_buffer_t * buffer), (buffer))
HALVIK_TEXT_FORWARD_VOID(hb_buffer_clear_contents, (hb_buffer_t * buffer), (buffer))
HALVIK_TEXT_FORWARD_VOID(hb_buffer_add_utf32,
                         (hb_buffer_t * buffer, const uint32_t* text, int length,
                          unsigned int offset, int itemLength),
                         (buffer, text, length, offset, itemLength))
HALVIK_TEXT_FORWARD_VOID(hb_buffer_guess_segment_properties, (hb_buffer_t * buffer), (buffer))
HALVIK_TEXT_FORWARD(hb_glyph_info_t*, hb_buffer_get_glyph_infos,
                    (hb_buffer_t * buffer, unsigned int* length), (buffer, length), nullptr)
HALVIK_TEXT_FORWARD(hb_glyph_position_t*, hb_buffer_get_glyph_positions,
                    (hb_buffer_t * buffer, unsigned int* length), (buffer, length), nullptr)
HALVIK_TEXT_FORWARD_VOID(hb_font_destroy, (hb_font_t * font), (font))
HALVIK_TEXT_FORWARD(hb_font_t*, hb_ft_font_create_referenced, (FT_Face face), (face), nullptr)
HALVIK_TEXT_FORWARD_VOID(hb_ft_font_changed, (hb_font_t * font), (font))
HALVIK_TEXT_FORWARD_VOID(hb_ft_font_set_load_flags, (hb_font_t * font, int flags), (font, flags))
HALVIK_TEXT_FORWARD_VOID(hb_shape,
                         (hb_font_t * font, hb_buffer_t* buffer, const hb_feature_t* features,
                          unsigned int count),
                         (font, buffer, features, count))
