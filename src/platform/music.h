// The soundtrack and the clock the main loop runs on: an Ogg Vorbis file decoded with
// libvorbisfile and played through SDL2's audio output, or, when there is no file or no
// audio device, a silent wall clock of the same length so the whole demo still shows.
//
// The player asks it to start at second 0, whether it is playing, and the play position in
// seconds; the authoring keys also pause, resume and seek it. The position is what the
// listener hears (frames the device has taken, less what is still buffered in front of the
// speaker), never goes backwards between seeks, and stops at the length once the last frame
// has played. A paused clock holds its position and still counts as playing.
#pragma once

#include <functional>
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

  // Holds the position (and the sound) until resume; nothing before start.
  virtual void pause() = 0;
  // Goes on from the held position.
  virtual void resume() = 0;
  virtual bool isPaused() const = 0;
  // Moves the position to seconds (clamped to 0 .. length); a paused clock stays paused.
  // After the last frame has played, a seek before the end makes the clock play again.
  virtual void seek(double seconds) = 0;
};

// A silent clock: the wall clock since start, clamped to the length.
class SilentClock : public MusicClock {
 public:
  // wallClock gives seconds on a steady clock (tests step it by hand); the default is the
  // process's steady clock.
  explicit SilentClock(double lengthSeconds, std::function<double()> wallClock = {});
  void start() override;
  bool isPlaying() override;
  double playPosition() override;
  double length() const override { return length_; }
  void pause() override;
  void resume() override;
  bool isPaused() const override { return paused_; }
  void seek(double seconds) override;
  // A project reloaded while playing may change the demo's length; the position stays.
  void setLength(double lengthSeconds);

 private:
  double length_;
  std::function<double()> wallClock_;
  double startSeconds_ = -1.0;  // wall time at which the position was 0
  bool paused_ = false;
  double pausedPosition_ = 0.0;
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
