// Ogg Vorbis decoding and playback through SDL2 audio, the silent clock and the demo's clock
// (see music.h).
//
// The audio callback runs on SDL's audio thread and is the only user of the decoder while
// the device is open; the main thread reads the delivery counters under the device lock.
#include "platform/music.h"

#include <SDL2/SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/sound_library_messages.h"

namespace halvik {

namespace {

// What the sound library said when SDL found no output: " (ALSA: its first message)".
std::string soundLibraryReason() {
  const std::string message = takeSoundLibraryMessage();
  return message.empty() ? std::string() : " (ALSA: " + message + ")";
}

double wallSeconds() {
  using Clock = std::chrono::steady_clock;
  return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

std::string vorbisErrorText(int code) {
  switch (code) {
    case OV_ENOTVORBIS:
      return "not an Ogg Vorbis file";
    case OV_EBADHEADER:
      return "broken Vorbis header";
    case OV_EVERSION:
      return "unsupported Vorbis version";
    case OV_EREAD:
      return "read error";
    case OV_EFAULT:
      return "decoder fault";
    case OV_EBADLINK:
      return "broken link in the stream";
    case OV_EINVAL:
      return "invalid stream data";
    default:
      return "cannot decode (error " + std::to_string(code) + ")";
  }
}

std::string secondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", seconds);
  return text;
}

}  // namespace

// ---- Decoding ----

struct MusicDecoder::File {
  OggVorbis_File vorbis{};
  bool opened = false;
  ~File() {
    if (opened) ov_clear(&vorbis);
  }
};

MusicDecoder::MusicDecoder() = default;
MusicDecoder::~MusicDecoder() = default;

bool MusicDecoder::open(const std::string& path, std::string& error) {
  file_.reset();
  path_ = path;
  // Opened without blocking and checked by its descriptor: a FIFO or a device (whose reads
  // could wait forever or never end) is refused before anything is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error = "music: " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = "music: " + path + ": " +
            (S_ISDIR(st.st_mode) ? "it is a folder"
                                 : "it is not a regular file (a device, a FIFO or a socket)");
    ::close(fd);
    return false;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  FILE* f = fdopen(fd, "rb");
  if (f == nullptr) {
    error = "music: " + path + ": " + std::strerror(errno);
    ::close(fd);
    return false;
  }
  auto file = std::make_unique<File>();
  // On success the decoder owns f and ov_clear closes it.
  const int result = ov_open_callbacks(f, &file->vorbis, nullptr, 0, OV_CALLBACKS_DEFAULT);
  if (result != 0) {
    std::fclose(f);
    error = "music: " + path + ": " + vorbisErrorText(result);
    return false;
  }
  file->opened = true;
  file_ = std::move(file);
  const vorbis_info* info = ov_info(&file_->vorbis, -1);
  if (info == nullptr || info->channels <= 0 || info->channels > 2 || info->rate <= 0) {
    error = "music: " + path + ": no mono or stereo audio stream";
    file_.reset();
    return false;
  }
  rate_ = static_cast<int>(info->rate);
  channels_ = info->channels;
  const ogg_int64_t total = ov_pcm_total(&file_->vorbis, -1);
  announcedFrames_ = total > 0 ? total : 0;
  position_ = decodedEnd_ = silence_ = chunkFrames_ = chunkAt_ = positionShift_ = lastRaw_ = 0;
  ended_ = false;
  failure_.clear();
  firstDamage_ = -1;
  return true;
}

// Decodes the next stretch into the chunk (or ends). Where the file's own positions jump
// ahead of what was decoded (data was skipped), silence of the gap's length goes first.
void MusicDecoder::decodeChunk() {
  chunkFrames_ = chunkAt_ = 0;
  const int bigEndian = std::endian::native == std::endian::big ? 1 : 0;
  const int frameBytes = 2 * channels_;
  while (!ended_) {
    int section = 0;
    const long got = ov_read(&file_->vorbis, reinterpret_cast<char*>(chunk_), sizeof chunk_,
                             bigEndian, 2, 1, &section);
    if (got == OV_HOLE) {
      // A damaged stretch: decoding goes on after it; the gap shows in the positions.
      if (firstDamage_ < 0) firstDamage_ = decodedEnd_;
      continue;
    }
    if (got < 0) {
      ended_ = true;
      failure_ = vorbisErrorText(int(got));
      return;
    }
    if (got == 0) {
      ended_ = true;
      if (decodedEnd_ + positionShift_ < announcedFrames_) {
        failure_ = "the data ends before the " + secondsText(double(announcedFrames_) / rate_) +
                   " the file announces";
      }
      return;
    }
    const vorbis_info* info = ov_info(&file_->vorbis, section);
    if (info == nullptr || info->channels != channels_ || info->rate != rate_) {
      ended_ = true;
      failure_ = "a later part of the file has another sample rate or channel count";
      return;
    }
    chunkFrames_ = got / frameBytes;
    const ogg_int64_t end = ov_pcm_tell(&file_->vorbis);
    const int64_t start = end - positionShift_ - chunkFrames_;
    const ogg_int64_t raw = ov_raw_tell(&file_->vorbis);
    if (end >= 0 && start > decodedEnd_) {
      // A gap is damage: no longer than the bytes passed over could have held at the file's
      // own rate so far (twice that, and a second, for pages of unequal size). A position
      // that jumps further lies; the music goes on at its real length.
      int64_t gap = start - decodedEnd_;
      if (raw >= lastRaw_ && decodedEnd_ > 0) {
        const double bytesPerFrame = double(lastRaw_) / double(decodedEnd_);
        const double passed = double(raw - lastRaw_) / std::max(bytesPerFrame, 1e-6);
        const auto plausible = int64_t(std::min(2.0 * passed + rate_, 1e15));
        if (gap > plausible) {
          positionShift_ += gap - plausible;
          gap = plausible;
        }
      }
      silence_ = gap;
      if (firstDamage_ < 0) firstDamage_ = decodedEnd_;
      decodedEnd_ += gap;
    }
    if (raw >= 0) lastRaw_ = raw;
    decodedEnd_ += chunkFrames_;
    return;
  }
}

int64_t MusicDecoder::read(int16_t* out, int64_t frames) {
  if (file_ == nullptr) return 0;
  int64_t given = 0;
  while (given < frames) {
    if (silence_ > 0) {
      const int64_t n = std::min(silence_, frames - given);
      std::memset(out + given * channels_, 0, size_t(n * channels_) * sizeof(int16_t));
      silence_ -= n;
      given += n;
      continue;
    }
    if (chunkAt_ < chunkFrames_) {
      const int64_t n = std::min(chunkFrames_ - chunkAt_, frames - given);
      std::memcpy(out + given * channels_, chunk_ + chunkAt_ * channels_,
                  size_t(n * channels_) * sizeof(int16_t));
      chunkAt_ += n;
      given += n;
      continue;
    }
    if (ended_) break;
    decodeChunk();
  }
  position_ += given;
  return given;
}

bool MusicDecoder::seek(int64_t frame) {
  if (file_ == nullptr) return false;
  silence_ = chunkFrames_ = chunkAt_ = positionShift_ = 0;
  position_ = decodedEnd_ = frame;
  ended_ = ov_pcm_seek(&file_->vorbis, frame) != 0;
  lastRaw_ = std::max<int64_t>(0, ov_raw_tell(&file_->vorbis));
  return !ended_;
}

MusicScan scanMusic(const std::string& path) {
  MusicScan scan;
  MusicDecoder decoder;
  if (!decoder.open(path, scan.error)) return scan;
  scan.rate = decoder.rate();
  scan.channels = decoder.channels();
  scan.announcedFrames = decoder.announcedFrames();
  std::vector<int16_t> buffer(size_t(4096 * decoder.channels()));
  while (decoder.read(buffer.data(), 4096) > 0) {
  }
  scan.frames = decoder.position();
  scan.failure = decoder.failure();
  scan.firstDamage = decoder.firstDamage();
  return scan;
}

double demoLength(const MusicScan& music, double timelineEnd, std::optional<double> fixedLength) {
  if (fixedLength) return *fixedLength;
  return std::max(music.seconds(), timelineEnd);
}

std::string soundtrackWarning(const std::string& path, const MusicScan& music, double timelineEnd,
                              std::optional<double> fixedLength) {
  if (!music.readable()) return {};
  // A music that ends within a few milliseconds of the last clip is not short.
  constexpr double kShortBy = 0.005;
  std::string facts;
  auto add = [&](const std::string& fact) { facts += (facts.empty() ? "" : "; ") + fact; };
  if (music.firstDamage >= 0) {
    add("damaged data from " + secondsText(double(music.firstDamage) / music.rate) +
        " on played as silence");
  }
  if (!music.failure.empty()) {
    add("decoding stopped at " + secondsText(music.seconds()) + ": " + music.failure);
  }
  const double demo = demoLength(music, timelineEnd, fixedLength);
  if (demo > music.seconds() + kShortBy) {
    add("the music lasts " + secondsText(music.seconds()) + ", the " +
        (fixedLength ? "project " : "demo ") + secondsText(demo) + "; the rest plays in silence");
  } else if (fixedLength && music.seconds() > demo + kShortBy) {
    add("the music lasts " + secondsText(music.seconds()) + ", the project " + secondsText(demo) +
        "; the music is cut there");
  }
  return facts.empty() ? facts : "music: " + path + ": " + facts;
}

namespace {

// ---- Ogg playback ----

class OggMusic : public MusicClock {
 public:
  ~OggMusic() override {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    if (audioStarted_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  // Opens the file and the audio device (paused) to play frames frames (what a scan of the
  // file found); error says why not.
  bool open(const std::string& path, int64_t frames, std::string& error) {
    if (!decoder_.open(path, error)) return false;
    rate_ = decoder_.rate();
    channels_ = decoder_.channels();
    totalFrames_ = frames;
    length_ = double(totalFrames_) / rate_;

    // ALSA's complaints while SDL looks for a device (no sound card, no such PCM) are caught,
    // and the first of them goes into the one line that says there is no sound.
    catchSoundLibraryMessages();
    takeSoundLibraryMessage();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      error = std::string("music: no audio output: ") + SDL_GetError() + soundLibraryReason();
      return false;
    }
    audioStarted_ = true;
    // What the search for devices said is beside the point when opening the default one.
    takeSoundLibraryMessage();
    SDL_AudioSpec wanted{};
    wanted.freq = rate_;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = static_cast<Uint8>(channels_);
    wanted.samples = 1024;
    wanted.callback = &OggMusic::fill;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts to the device, so the callback's frames are the
    // file's frames and the position arithmetic stays in the file's rate.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device_ == 0) {
      error = std::string("music: no audio device: ") + SDL_GetError() + soundLibraryReason();
      return false;
    }
    bufferFrames_ = obtained.samples;
    return true;
  }

  void start() override {
    seekFrame(0);
    started_ = true;
    paused_ = false;
    SDL_PauseAudioDevice(device_, 0);
  }

  bool isPlaying() override {
    if (!started_) return false;
    return position() < totalFrames_;
  }

  double playPosition() override { return double(position()) / rate_; }

  void pause() override {
    if (!started_ || paused_) return;
    heardFrames_ = position();
    paused_ = true;
    SDL_PauseAudioDevice(device_, 1);
  }

  // The decoder goes back to the frame the listener last heard, so the sound goes on where
  // the picture stands (what was decoded ahead before the pause is dropped).
  void resume() override {
    if (!started_ || !paused_) return;
    paused_ = false;
    seekFrame(heardFrames_);
    SDL_PauseAudioDevice(device_, 0);
  }

  bool isPaused() const override { return paused_; }

  void seek(double seconds) override {
    if (!started_) return;
    // The first sample frame at or after the time, so that a seek to a time the picture
    // shows (a whole millisecond) is not heard, and shown, a sample before it.
    const int64_t frame =
        std::clamp<int64_t>(int64_t(std::ceil(seconds * double(rate_) - 1e-6)), 0, totalFrames_);
    if (paused_) {
      heardFrames_ = frame;
      return;
    }
    seekFrame(frame);
  }

  double length() const override { return length_; }

 private:
  // Restarts decoding at frame; what is still buffered in front of the speaker plays out
  // first, so the position stays at frame until the new sound is heard.
  void seekFrame(int64_t frame) {
    SDL_LockAudioDevice(device_);
    decoderDone_ = frame >= totalFrames_ || !decoder_.seek(frame);
    deliveredFrames_ = frame;
    lastBufferFrames_ = 0;
    decodedFrames_ = frame;
    lastCallbackSeconds_ = -1.0;
    SDL_UnlockAudioDevice(device_);
    heardFrames_ = frame;
  }

  // Frames heard: at a callback, everything delivered before it less one buffer still in
  // front of the speaker; between callbacks the wall clock moves it on by at most a buffer.
  int64_t position() {
    if (!started_) return 0;
    if (paused_) return heardFrames_;
    SDL_LockAudioDevice(device_);
    const int64_t delivered = deliveredFrames_;
    const int64_t lastBuffer = lastBufferFrames_;
    const double callbackSeconds = lastCallbackSeconds_;
    const bool decoderDone = decoderDone_;
    const int64_t decoded = decodedFrames_;
    SDL_UnlockAudioDevice(device_);
    if (callbackSeconds < 0.0) return heardFrames_;
    // A file that stops decoding sooner than its scan did (it changed, or cannot be read any
    // more) ends where the decoder ended.
    if (decoderDone && decoded < totalFrames_) totalFrames_ = decoded;
    const int64_t latency = std::max<int64_t>(bufferFrames_, lastBuffer);
    const int64_t since = static_cast<int64_t>((wallSeconds() - callbackSeconds) * rate_);
    int64_t heard = delivered - lastBuffer - latency + std::clamp<int64_t>(since, 0, latency);
    heard = std::min(heard, totalFrames_);
    heardFrames_ = std::max(heardFrames_, heard);
    return heardFrames_;
  }

  static void fill(void* self, Uint8* stream, int bytes) {
    static_cast<OggMusic*>(self)->fill(stream, bytes);
  }

  void fill(Uint8* stream, int bytes) {
    const int frameBytes = 2 * channels_;
    const int64_t frames = bytes / frameBytes;
    int64_t got = 0;
    if (!decoderDone_) {
      got = decoder_.read(reinterpret_cast<int16_t*>(stream), frames);
      if (got < frames) decoderDone_ = true;
    }
    decodedFrames_ += got;
    std::memset(stream + got * frameBytes, 0, size_t(bytes - got * frameBytes));
    lastBufferFrames_ = frames;
    deliveredFrames_ += lastBufferFrames_;
    lastCallbackSeconds_ = wallSeconds();
  }

  MusicDecoder decoder_;
  bool audioStarted_ = false;
  SDL_AudioDeviceID device_ = 0;
  int rate_ = 44100;
  int channels_ = 2;
  int64_t bufferFrames_ = 0;
  double length_ = 0.0;
  bool started_ = false;
  bool paused_ = false;
  // Main thread only.
  int64_t totalFrames_ = 0;
  int64_t heardFrames_ = 0;  // never less than the last seek's frame
  // Written by the audio callback, read under the device lock.
  int64_t deliveredFrames_ = 0;  // every frame handed to the device, silence included
  int64_t lastBufferFrames_ = 0;
  int64_t decodedFrames_ = 0;
  bool decoderDone_ = false;
  double lastCallbackSeconds_ = -1.0;
};

}  // namespace

// ---- Silent clock ----

SilentClock::SilentClock(double lengthSeconds, std::function<double()> wallClock)
    : length_(std::max(0.0, lengthSeconds)),
      wallClock_(wallClock ? std::move(wallClock) : std::function<double()>(wallSeconds)) {}

void SilentClock::start() {
  anchorWall_ = wallClock_();
  anchorPosition_ = 0.0;
  started_ = true;
  paused_ = false;
}

bool SilentClock::isPlaying() {
  return started_ && playPosition() < length_;
}

// From the position last set and the wall time since (not from a wall time of position 0),
// so that a seek's position reads back exactly.
double SilentClock::playPosition() {
  if (!started_) return 0.0;
  if (paused_) return pausedPosition_;
  return std::min(anchorPosition_ + (wallClock_() - anchorWall_), length_);
}

void SilentClock::pause() {
  if (!started_ || paused_) return;
  pausedPosition_ = playPosition();
  paused_ = true;
}

void SilentClock::resume() {
  if (!paused_) return;
  paused_ = false;
  anchor(pausedPosition_);
}

void SilentClock::seek(double seconds) {
  if (!started_) return;
  const double position = std::clamp(seconds, 0.0, length_);
  if (paused_) {
    pausedPosition_ = position;
  } else {
    anchor(position);
  }
}

// The position stays where it is (an ended clock plays on into the new length).
void SilentClock::setLength(double lengthSeconds) {
  const double position = playPosition();
  length_ = std::max(0.0, lengthSeconds);
  if (started_ && !paused_) anchor(std::min(position, length_));
}

void SilentClock::anchor(double position) {
  anchorWall_ = wallClock_();
  anchorPosition_ = position;
}

// ---- Demo clock ----

DemoClock::DemoClock(std::unique_ptr<MusicClock> music, double timelineEnd,
                     std::function<double()> wallClock)
    : music_(std::move(music)),
      musicLength_(music_ != nullptr ? music_->length() : 0.0),
      musicEnd_(musicLength_),
      timelineEnd_(std::max(0.0, timelineEnd)),
      silence_(std::max(musicEnd_, timelineEnd_), std::move(wallClock)) {}

double DemoClock::length() const {
  if (fixedLength_) return *fixedLength_;
  return std::max(musicEnd_, timelineEnd_);
}

void DemoClock::placeMusicEnd() {
  musicEnd_ = fixedLength_ ? std::min(musicLength_, *fixedLength_) : musicLength_;
  silence_.setLength(length());
}

void DemoClock::start() {
  started_ = true;
  paused_ = false;
  if (music_ != nullptr && musicEnd_ > 0.0) {
    inSilence_ = false;
    music_->start();
  } else {
    inSilence_ = true;
    silence_.start();
  }
}

// The wall clock takes over at position, as paused as the demo is.
void DemoClock::enterSilence(double position) {
  inSilence_ = true;
  silence_.start();
  if (paused_) silence_.pause();
  silence_.seek(position);
}

double DemoClock::playPosition() {
  if (!started_) return 0.0;
  if (!inSilence_) {
    double position = music_->playPosition();
    if (music_->isPlaying()) {
      // Music longer than a project with a length of its own is cut at the project's end.
      if (musicEnd_ >= musicLength_ || position < musicEnd_) return position;
      music_->pause();
      position = musicEnd_;
    } else if (position < musicEnd_) {
      // The music has ended; should it have stopped short of its length (the file could not
      // be read to its end this time), the demo still goes on from there.
      musicEnd_ = position;
      silence_.setLength(length());
    }
    enterSilence(position);
  }
  return silence_.playPosition();
}

bool DemoClock::isPlaying() {
  if (!started_) return false;
  playPosition();  // moves on to the wall clock once the music has ended
  return inSilence_ ? silence_.isPlaying() : true;
}

void DemoClock::pause() {
  if (!started_ || paused_) return;
  paused_ = true;
  if (inSilence_) {
    silence_.pause();
  } else {
    music_->pause();
  }
}

void DemoClock::resume() {
  if (!paused_) return;
  paused_ = false;
  if (inSilence_) {
    silence_.resume();
  } else {
    music_->resume();
  }
}

void DemoClock::seek(double seconds) {
  if (!started_) return;
  const double position = std::clamp(seconds, 0.0, length());
  if (music_ != nullptr && position < musicEnd_) {
    inSilence_ = false;
    // The music may have been left ended, or held by a pause the demo no longer has.
    if (paused_) music_->pause();
    music_->seek(position);
    if (!paused_) music_->resume();
    return;
  }
  // At or past the music's end: the music stands at its end, silent, and the wall clock runs.
  if (music_ != nullptr && !inSilence_) music_->seek(musicEnd_);
  enterSilence(position);
}

void DemoClock::setTimelineEnd(double seconds) {
  timelineEnd_ = std::max(0.0, seconds);
  silence_.setLength(length());
}

void DemoClock::setFixedLength(std::optional<double> seconds) {
  if (seconds) seconds = std::max(0.0, *seconds);
  fixedLength_ = seconds;
  // Music already cut at an earlier end comes back when the demo now reaches further: the
  // next seek or play position finds it where it was left.
  placeMusicEnd();
}

void DemoClock::replaceMusic(std::unique_ptr<MusicClock> music) {
  const double position = playPosition();
  // The old music falls silent before the new one starts.
  music_.reset();
  music_ = std::move(music);
  musicLength_ = music_ != nullptr ? music_->length() : 0.0;
  placeMusicEnd();
  if (!started_) return;
  inSilence_ = true;
  if (music_ != nullptr && musicEnd_ > 0.0) {
    music_->start();
    music_->pause();
    inSilence_ = false;
  }
  seek(position);
}

// ---- Opening ----

std::unique_ptr<DemoClock> openMusic(const std::string& path, double timelineEnd,
                                     std::string& warning) {
  return openMusic(path, scanMusic(path), timelineEnd, warning);
}

std::unique_ptr<MusicClock> openSoundtrack(const std::string& path, const MusicScan& scan,
                                           std::string& warning) {
  warning.clear();
  if (!scan.readable()) {
    warning = scan.error + "; playing without sound";
    return nullptr;
  }
  auto music = std::make_unique<OggMusic>();
  std::string error;
  if (!music->open(path, scan.frames, error)) {
    warning = error + "; playing without sound";
    return nullptr;
  }
  return music;
}

std::unique_ptr<DemoClock> openMusic(const std::string& path, const MusicScan& scan,
                                     double timelineEnd, std::string& warning) {
  std::unique_ptr<MusicClock> music = openSoundtrack(path, scan, warning);
  if (music == nullptr) {
    // Nothing to hear, but a readable music's length still counts.
    return std::make_unique<DemoClock>(
        nullptr, scan.readable() ? demoLength(scan, timelineEnd) : timelineEnd);
  }
  warning = soundtrackWarning(path, scan, timelineEnd);
  return std::make_unique<DemoClock>(std::move(music), timelineEnd);
}

}  // namespace halvik
