// halvik-soak: plays the built-in demo headless in a loop for a given time and samples the
// process's resident memory and the GL errors, to show that a long run neither grows nor
// fails (scripts/soak.sh runs it; not part of the tests).
//
//   halvik-soak SECONDS [WxH] [FPS]
//
// Every pass plays the demo from 0 to its end at FPS frames per second (default 30) on a
// WxH pbuffer (default 160x120), exactly as an export draws it. After each pass one line:
// pass, elapsed seconds, resident kB, GL errors so far. At the end: the growth after the first
// pass, per hour, and the GL error count; the exit code is 1 when GL reported an error.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/frame_simulator.h"
#include "app/main_loop.h"
#include "app/startup.h"
#include "graph/timeline.h"
#include "platform/gl.h"
#include "platform/headless_context.h"
#include "platform/large_stack.h"
#include "project/embedded_stream.h"

namespace {

using namespace halvik;

long residentKb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

int soak(double seconds, int width, int height, int fps) {
  HeadlessContext context;
  if (!context.create(width, height, 0)) {
    std::fprintf(stderr, "halvik-soak: no headless OpenGL context: %s\n", context.error().c_str());
    return 1;
  }
  DisplaySettings settings;
  settings.screenWidth = width;
  settings.screenHeight = height;
  Project project;
  std::string error;
  if (!loadProject(embeddedProjectStream(), settings, nullptr, project, error)) {
    std::fprintf(stderr, "halvik-soak: %s\n", error.c_str());
    return 1;
  }
  Timeline& line = project.timeline();
  const double length = line.lastClipEnd();
  if (length <= 0.0) {
    std::fprintf(stderr, "halvik-soak: the demo has no clips\n");
    return 1;
  }
  const auto frames = int64_t(length * fps);
  prepareFrameState();
  DynArray<Clip*> clips = makeClipList(line);
  const FrameContext frame = frameContextOf(settings);
  const auto start = std::chrono::steady_clock::now();
  const auto elapsed = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  long glErrors = 0;
  long afterFirst = 0, afterSecond = 0;
  double afterFirstAt = 0.0, afterSecondAt = 0.0;
  int pass = 0;
  std::printf("pass seconds resident_kb gl_errors (demo %.1f s, %lld frames at %d fps, %dx%d)\n",
              length, static_cast<long long>(frames), fps, width, height);
  while (pass == 0 || elapsed() < seconds) {
    for (int64_t n = 0; n < frames; ++n) {
      drawFrame(line, frame, frameTime(n, fps), clips);
      context.swapBuffers();
      while (glGetError() != GL_NO_ERROR) ++glErrors;
    }
    glFinish();
    ++pass;
    const long resident = residentKb();
    if (pass == 1) {
      afterFirst = resident;
      afterFirstAt = elapsed();
    } else if (pass == 2) {
      afterSecond = resident;
      afterSecondAt = elapsed();
    }
    std::printf("%d %.0f %ld %ld\n", pass, elapsed(), resident, glErrors);
    std::fflush(stdout);
  }
  // Growth after the first pass, and after the second (caches that fill once, on the first
  // replay, are not growth per hour).
  const long end = residentKb();
  const auto perHour = [&](long from, double at) {
    const double hours = (elapsed() - at) / 3600.0;
    return hours > 0.0 ? double(end - from) / hours : 0.0;
  };
  std::printf(
      "passes %d, %.0f s; resident after the first pass %ld kB, after the second %ld kB, "
      "at the end %ld kB; growth after the first pass %ld kB (%.0f kB per hour), after "
      "the second %ld kB (%.0f kB per hour); GL errors %ld\n",
      pass, elapsed(), afterFirst, afterSecond, end, end - afterFirst,
      perHour(afterFirst, afterFirstAt), end - afterSecond, perHour(afterSecond, afterSecondAt),
      glErrors);
  return glErrors == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: halvik-soak SECONDS [WxH] [FPS]\n");
    return 2;
  }
  const double seconds = std::atof(argv[1]);
  int width = 160, height = 120;
  if (argc > 2 && std::sscanf(argv[2], "%dx%d", &width, &height) != 2) {
    std::fprintf(stderr, "halvik-soak: the size must be WxH\n");
    return 2;
  }
  const int fps = argc > 3 ? std::atoi(argv[3]) : 30;
  if (seconds <= 0.0 || width <= 0 || height <= 0 || fps <= 0) {
    std::fprintf(stderr, "usage: halvik-soak SECONDS [WxH] [FPS]\n");
    return 2;
  }
  return runOnLargeStack([&] { return soak(seconds, width, height, fps); });
}
