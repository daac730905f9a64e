// The soundtrack and the clock the main loop runs on: an Ogg Vorbis file decoded with
// libvorbisfile and played through SDL2's audio output, or, when there is no file or no
// audio device, a silent wall clock of the same length so the whole demo still shows.
//
// Three things are asked of it: start at second 0, whether it is playing, and the play
// position in seconds. The position is what the listener hears (frames the device has taken,
// less what is still buffered in front of the speaker), never goes backwards, and stops at
// the length once the last frame has played.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace halvik {

class MusicClock {
 public:
  virtual ~MusicClock() = default;
  // Starts playback from second 0.
  virtual void start() = 0;
  // True from start until the last frame has been heard.
  virtual bool isPlaying() = 0;
  // Seconds heard so far; 0 before start.
  virtual double playPosition() = 0;
  // The length in seconds.
  virtual double length() const = 0;
};

// A silent clock: the wall clock since start, clamped to the length.
class SilentClock : public MusicClock {
 public:
  explicit SilentClock(double lengthSeconds);
  void start() override;
  bool isPlaying() override;
  double playPosition() override;
  double length() const override { return length_; }

 private:
  double length_;
  double startSeconds_ = -1.0;
};

// The length of an Ogg Vorbis file in seconds, or nothing when it cannot be read (error says
// why).
std::optional<double> readMusicLength(const std::string& path, std::string* error = nullptr);

// Opens the music for playback. When the file cannot be decoded or there is no audio output,
// warning gets one line saying so and the result is a silent clock running for the music's
// length when that could be read, else for fallbackLength.
std::unique_ptr<MusicClock> openMusic(const std::string& path, double fallbackLength,
                                      std::string& warning);

}  // namespace halvik
