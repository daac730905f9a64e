// The setup dialog's loader (see gtk_setup_dialog.h): finds the GTK module among the
// programs' module folders, loads it and runs the dialog through its plain C interface.
// The module stays loaded until the process ends (GTK cannot be unloaded).
#include "platform/gtk_setup_dialog.h"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>

#include "platform/data_folders.h"

namespace halvik {

namespace {

// What the module's callbacks reach: the handler and the banner, and the text and pixels
// handed out, which live until the next call.
struct HostContext {
  SetupDialogHandler& handler;
  const BannerPainter& banner;
  std::string text;
  RgbaImage picture;
};

HostContext& contextOf(void* context) {
  return *static_cast<HostContext*>(context);
}

HalvikSetupHost makeHost(HostContext& context) {
  HalvikSetupHost host{};
  host.size = sizeof(HalvikSetupHost);
  host.context = &context;
  host.entries = [](void* c, int32_t list) {
    HostContext& self = contextOf(c);
    self.text.clear();
    for (const std::string& entry : self.handler.entries(SetupList(list))) {
      if (!self.text.empty()) self.text += '\n';
      self.text += entry;
    }
    return self.text.c_str();
  };
  host.selection = [](void* c, int32_t list) {
    return int32_t(contextOf(c).handler.selection(SetupList(list)));
  };
  host.fullscreen = [](void* c) { return int32_t(contextOf(c).handler.fullscreen()); };
  host.msLinear = [](void* c) { return int32_t(contextOf(c).handler.msLinear()); };
  host.select = [](void* c, int32_t list, int32_t index) {
    contextOf(c).handler.select(SetupList(list), index);
  };
  host.toggleFullscreen = [](void* c) { contextOf(c).handler.toggleFullscreen(); };
  host.toggleMsLinear = [](void* c) { contextOf(c).handler.toggleMsLinear(); };
  host.refreshResolutions = [](void* c) {
    return int32_t(contextOf(c).handler.refreshResolutions());
  };
  host.paintBanner = [](void* c, int32_t width, int32_t height, const uint8_t** pixels,
                        int32_t* paintedWidth, int32_t* paintedHeight) {
    HostContext& self = contextOf(c);
    if (!self.banner) return int32_t(0);
    self.picture = self.banner(width, height);
    const size_t expected =
        size_t(std::max(self.picture.width, 0)) * size_t(std::max(self.picture.height, 0)) * 4;
    if (expected == 0 || self.picture.pixels.size() != expected) return int32_t(0);
    *pixels = self.picture.pixels.data();
    *paintedWidth = self.picture.width;
    *paintedHeight = self.picture.height;
    return int32_t(1);
  };
  return host;
}

// The loader's message without the module's own path in front ("PATH: libgtk-3.so.0: cannot
// open shared object file: ..."), which says nothing a user can act on.
std::string loaderMessage(const std::string& path) {
  const char* error = dlerror();
  std::string message = error != nullptr ? error : "unknown error";
  if (message.rfind(path + ": ", 0) == 0) message.erase(0, path.size() + 2);
  return message;
}

}  // namespace

HalvikRunSetupDialog loadSetupModule(const std::vector<std::string>& folders,
                                     std::string& problem) {
  namespace fs = std::filesystem;
  std::error_code ignored;
  for (const std::string& folder : folders) {
    const std::string path = (fs::path(folder) / kSetupModuleFile).string();
    if (!fs::is_regular_file(path, ignored)) continue;
    // Resolved at once, so that a GTK missing a symbol fails here and not in the middle of
    // the dialog; local, so that nothing of it is seen by libraries loaded later.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      problem =
          "the setup dialog needs GTK 3, which could not be loaded (" + loaderMessage(path) + ")";
      return nullptr;
    }
    auto entry = reinterpret_cast<HalvikRunSetupDialog>(dlsym(module, kSetupModuleEntry));
    if (entry == nullptr) {
      problem = "the setup dialog's module " + path + " does not fit this player";
      return nullptr;
    }
    return entry;
  }
  problem = std::string("the setup dialog's module ") + kSetupModuleFile +
            " is not installed beside the player";
  return nullptr;
}

SetupResult runGtkSetupDialog(SetupDialogHandler& handler, const BannerPainter& banner,
                              std::string& problem) {
  // Loaded once per process: a second dialog (none today) would reuse it.
  static std::string loadProblem;
  static const HalvikRunSetupDialog run =
      loadSetupModule(moduleFolders(executableDirectory()), loadProblem);
  if (run == nullptr) {
    problem = loadProblem;
    return SetupResult::NoToolkit;
  }
  HostContext context{handler, banner, {}, {}};
  const HalvikSetupHost host = makeHost(context);
  switch (run(&host)) {
    case kHalvikSetupStart:
      return SetupResult::Start;
    case kHalvikSetupExit:
      return SetupResult::Exit;
    default:
      return SetupResult::NoDisplay;
  }
}

}  // namespace halvik
