// SDL loaded on first use: the library search, the reason given when SDL cannot be loaded,
// and SDL calls through the forwarders reaching the real library. This suite links the
// forwarders in SDL's place, as the portable programs do.
#include "platform/sdl_loader.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "support/case_name.h"
#include "support/scratch_directory.h"

namespace halvik {
namespace {

namespace fs = std::filesystem;

TEST(SdlLoader, LooksInTheProgramsLibFolderThenTheSystem) {
  EXPECT_EQ(
      sdlLibraryCandidates("/media/stick/halvik"),
      (std::vector<std::string>{"/media/stick/halvik/lib/libSDL2-2.0.so.0", "libSDL2-2.0.so.0"}));
  EXPECT_EQ(sdlLibraryCandidates(""), std::vector<std::string>{"libSDL2-2.0.so.0"});
}

struct FailureCase {
  const char* name;
  bool brokenFileInLib;  // an unloadable file where the portable folder keeps SDL
  const char* systemName;
  const char* reason;  // part of the message
};

class SdlLoaderFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(SdlLoaderFailure, SaysWhyInOneLine) {
  const FailureCase& c = GetParam();
  const fs::path folder = test::makeScratchDirectory("halvik_sdl_loader");
  std::vector<std::string> candidates;
  if (c.brokenFileInLib) {
    fs::create_directories(folder / "lib");
    std::ofstream(folder / "lib" / "libSDL2-2.0.so.0") << "not a library";
    candidates.push_back((folder / "lib" / "libSDL2-2.0.so.0").string());
  } else {
    candidates.push_back((folder / "lib" / "libSDL2-2.0.so.0").string());  // absent: skipped
  }
  candidates.push_back(c.systemName);
  const SdlLibrary library(candidates);
  EXPECT_FALSE(library.loaded());
  EXPECT_EQ(library.symbol("SDL_InitSubSystem"), nullptr);
  EXPECT_EQ(library.error().rfind("SDL 2 could not be loaded (", 0), 0u) << library.error();
  EXPECT_NE(library.error().find(c.reason), std::string::npos) << library.error();
  EXPECT_EQ(library.error().find('\n'), std::string::npos) << library.error();
  fs::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SdlLoaderFailure,
    testing::Values(FailureCase{"NoLibraryAnywhere", false, "libSDL2-halvik-none.so.0",
                                "libSDL2-halvik-none.so.0: cannot open shared object file"},
                    // The first failure is the one that names the folder's own copy.
                    FailureCase{"BrokenCopyInTheFolder", true, "libSDL2-halvik-none.so.0",
                                "lib/libSDL2"}),
    test::CaseName());

TEST(SdlLoader, FindsTheSystemsLibraryWhenTheFolderHasNone) {
  const SdlLibrary library(sdlLibraryCandidates("/nonexistent"));
  ASSERT_TRUE(library.loaded()) << library.error();
  EXPECT_NE(library.symbol("SDL_InitSubSystem"), nullptr);
  EXPECT_EQ(library.symbol("SDL_NoSuchFunction"), nullptr);
}

// The forwarders reach the library: the dummy audio driver starts and stops through them
// (the test command sets SDL_AUDIODRIVER=dummy).
TEST(SdlLoader, ForwardersCallTheLoadedLibrary) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
  EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u);
  SDL_AudioSpec wanted{};
  wanted.freq = 44100;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 2;
  wanted.samples = 1024;
  wanted.callback = [](void*, Uint8* stream, int length) { std::fill_n(stream, length, 0); };
  SDL_AudioSpec obtained{};
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  ASSERT_NE(device, 0u) << SDL_GetError();
  EXPECT_EQ(obtained.freq, 44100);
  SDL_PauseAudioDevice(device, 0);
  SDL_CloseAudioDevice(device);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

}  // namespace
}  // namespace halvik
