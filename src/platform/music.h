// The soundtrack and the clock the main loop runs on: an Ogg Vorbis file decoded with
// libvorbisfile and played through SDL2's audio output, or, when there is no file or no
// audio device, a silent wall clock so the whole demo still shows.
//
// The player asks it to start at second 0, whether it is playing, and the play position in
// seconds; the authoring keys also pause, resume and seek it. The position is what the
// listener hears (frames the device has taken, less what is still buffered in front of the
// speaker), never goes backwards between seeks, and stops at the length once the last frame
// has played. A paused clock holds its position and still counts as playing.
//
// A demo lasts until its music and its timeline have both ended: music that is shorter than
// the timeline (a short or truncated file, or one whose data is damaged part-way) is followed
// by silence on the wall clock up to the end of the last clip (DemoClock). A project with a
// length of its own ends there instead, its music cut or followed by silence.
#pragma once

#include <cstdint>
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
  void anchor(double position);  // the position now, running on from here

  bool started_ = false;
  double anchorWall_ = 0.0;  // the wall time at which the position was anchorPosition_
  double anchorPosition_ = 0.0;
  bool paused_ = false;
  double pausedPosition_ = 0.0;
};

// The demo's clock: the music (when there is any to hear) from second 0 to its end, then the
// wall clock on from where the music ended, in silence, up to the end of the timeline. Seeks
// before the music's end go back into the music; seeks after it stay on the wall clock.
class DemoClock : public MusicClock {
 public:
  // music may be null (nothing to hear: the whole demo runs on the wall clock); it plays for
  // its own length(). wallClock as for SilentClock.
  DemoClock(std::unique_ptr<MusicClock> music, double timelineEnd,
            std::function<double()> wallClock = {});
  void start() override;
  bool isPlaying() override;
  double playPosition() override;
  double length() const override;
  void pause() override;
  void resume() override;
  bool isPaused() const override { return paused_; }
  void seek(double seconds) override;

  // A project reloaded while playing may end elsewhere; the position stays (an ended clock
  // plays on into a longer timeline).
  void setTimelineEnd(double seconds);
  // A project with a length of its own: the demo ends there, whatever the music's and the
  // timeline's ends (the music is cut there, or followed by silence). nullopt goes back to
  // the later of the two. The position stays.
  void setFixedLength(std::optional<double> seconds);
  // Another soundtrack (a score edited while the demo plays): it goes on at the same
  // position, as paused as the demo was. music may be null (silence from now on).
  void replaceMusic(std::unique_ptr<MusicClock> music);
  // Where the music ends (0 without music).
  double musicEnd() const { return musicEnd_; }

 private:
  void enterSilence(double position);
  void placeMusicEnd();

  std::unique_ptr<MusicClock> music_;
  double musicLength_ = 0.0;  // the music's own length
  double musicEnd_ = 0.0;     // where it stops in the demo
  std::optional<double> fixedLength_;
  double timelineEnd_ = 0.0;
  SilentClock silence_;  // runs for the whole demo; used from the music's end on
  bool started_ = false;
  bool inSilence_ = false;
  bool paused_ = false;
};

// ---- Decoding ----

// Decodes an Ogg Vorbis file into interleaved 16-bit frames in the machine's byte order, and
// keeps time: a stretch of damaged data the decoder has to skip comes out as silence of the
// length it had, so the music after it stays at its time.
class MusicDecoder {
 public:
  MusicDecoder();
  MusicDecoder(const MusicDecoder&) = delete;
  MusicDecoder& operator=(const MusicDecoder&) = delete;
  ~MusicDecoder();

  // On failure error says why ("music: PATH: why").
  bool open(const std::string& path, std::string& error);
  int rate() const { return rate_; }
  int channels() const { return channels_; }
  // The length the file announces (its last page's position), in frames; 0 when it has none.
  int64_t announcedFrames() const { return announcedFrames_; }

  // Fills out with up to frames frames and returns how many it gave (fewer only at the end).
  int64_t read(int16_t* out, int64_t frames);
  // Goes on from frame; false when the file cannot go there (decoding has then ended).
  bool seek(int64_t frame);
  // The frame the next read starts with.
  int64_t position() const { return position_; }
  // No more frames will come.
  bool ended() const { return ended_ && silence_ == 0 && chunkAt_ == chunkFrames_; }
  // Why decoding ended before the announced length (empty while it did not).
  const std::string& failure() const { return failure_; }
  // Where the first damaged stretch began, in frames; -1 while there was none.
  int64_t firstDamage() const { return firstDamage_; }

 private:
  void decodeChunk();

  struct File;
  std::unique_ptr<File> file_;
  std::string path_;
  int rate_ = 0;
  int channels_ = 0;
  int64_t announcedFrames_ = 0;
  int64_t position_ = 0;    // frames given out
  int64_t decodedEnd_ = 0;  // the frame after what is pending (silence, then the chunk)
  int64_t silence_ = 0;     // frames of silence to give before the chunk
  int16_t chunk_[4096 * 2] = {};
  int64_t chunkFrames_ = 0;
  int64_t chunkAt_ = 0;
  bool ended_ = false;
  std::string failure_;
  int64_t firstDamage_ = -1;
  // How far the file's positions run ahead of the music after a jump larger than the skipped
  // data could have held (a lie, not a gap), and where in the file the last chunk ended.
  int64_t positionShift_ = 0;
  int64_t lastRaw_ = 0;
};

// What decoding a whole soundtrack finds.
struct MusicScan {
  std::string error;  // the file cannot be played at all ("music: PATH: why"); nothing else holds
  int rate = 0;
  int channels = 0;
  int64_t frames = 0;           // how long it plays (damaged stretches, as silence, included)
  int64_t announcedFrames = 0;  // the length the file announces
  std::string failure;          // why decoding stopped before that (empty: it did not)
  int64_t firstDamage = -1;     // where the first damaged stretch began; -1: none

  bool readable() const { return error.empty(); }
  double seconds() const { return rate > 0 ? double(frames) / rate : 0.0; }
};
MusicScan scanMusic(const std::string& path);

// A demo runs until its music and its timeline have both ended, or for its own length when
// its project has one.
double demoLength(const MusicScan& music, double timelineEnd,
                  std::optional<double> fixedLength = std::nullopt);

// One line about a soundtrack that is damaged or shorter than the demo ("music: PATH: ..."),
// naming the music's length and the demo's; empty when there is nothing to say. With a
// project length of its own, music longer than it is said too (it is cut there).
std::string soundtrackWarning(const std::string& path, const MusicScan& music, double timelineEnd,
                              std::optional<double> fixedLength = std::nullopt);

// ---- Opening ----

// The soundtrack's own clock (no silence after it), or null with warning saying why there is
// nothing to hear (the file cannot be played, or there is no audio output).
std::unique_ptr<MusicClock> openSoundtrack(const std::string& path, const MusicScan& scan,
                                           std::string& warning);

// Opens the music for playback as a demo whose timeline ends at timelineEnd. warning gets
// one line when the file cannot be played, is damaged or is shorter than the timeline, or
// when there is no audio output (the demo then runs silently on the wall clock).
std::unique_ptr<DemoClock> openMusic(const std::string& path, double timelineEnd,
                                     std::string& warning);
// The same with the file's scan at hand (made while the project loaded, say).
std::unique_ptr<DemoClock> openMusic(const std::string& path, const MusicScan& scan,
                                     double timelineEnd, std::string& warning);

}  // namespace halvik
