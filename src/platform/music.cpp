// Ogg Vorbis playback through SDL2 audio, and the silent clock (see music.h).
//
// The audio callback runs on SDL's audio thread and is the only user of the decoder while
// the device is open; the main thread reads the delivery counters under the device lock.
#include "platform/music.h"

#include <SDL2/SDL.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace halvik {

namespace {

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
    default:
      return "cannot decode (error " + std::to_string(code) + ")";
  }
}

// Opens path for decoding; on failure error gets "music: PATH: why".
bool openVorbis(const std::string& path, OggVorbis_File& file, std::string* error) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    if (error) *error = "music: " + path + ": " + std::strerror(errno);
    return false;
  }
  // On success the decoder owns f and ov_clear closes it.
  const int result = ov_open_callbacks(f, &file, nullptr, 0, OV_CALLBACKS_DEFAULT);
  if (result != 0) {
    std::fclose(f);
    if (error) *error = "music: " + path + ": " + vorbisErrorText(result);
    return false;
  }
  return true;
}

// ---- Ogg playback ----

class OggMusic : public MusicClock {
 public:
  ~OggMusic() override {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    if (audioStarted_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (fileOpen_) ov_clear(&file_);
  }

  // Opens the file and the audio device (paused); error says why not.
  bool open(const std::string& path, std::string& error) {
    if (!openVorbis(path, file_, &error)) return false;
    fileOpen_ = true;
    const vorbis_info* info = ov_info(&file_, -1);
    if (info == nullptr || info->channels <= 0 || info->rate <= 0) {
      error = "music: " + path + ": no audio stream";
      return false;
    }
    rate_ = static_cast<int>(info->rate);
    channels_ = info->channels;
    const ogg_int64_t total = ov_pcm_total(&file_, -1);
    totalFrames_ = total > 0 ? total : 0;
    lengthKnown_ = total > 0;
    length_ = double(totalFrames_) / rate_;

    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      error = std::string("music: no audio output: ") + SDL_GetError();
      return false;
    }
    audioStarted_ = true;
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
      error = std::string("music: no audio device: ") + SDL_GetError();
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
    const int64_t heard = position();
    return !(lengthKnown_ && heard >= totalFrames_);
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
    int64_t frame = std::max<int64_t>(0, std::llround(seconds * rate_));
    if (lengthKnown_) frame = std::min(frame, totalFrames_);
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
    const bool atEnd = lengthKnown_ && frame >= totalFrames_;
    decoderDone_ = atEnd || ov_pcm_seek(&file_, frame) != 0;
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
    // A file whose header gives no length ends where the decoder ended.
    if (decoderDone && (!lengthKnown_ || decoded < totalFrames_)) {
      totalFrames_ = decoded;
      lengthKnown_ = true;
    }
    const int64_t latency = std::max<int64_t>(bufferFrames_, lastBuffer);
    const int64_t since = static_cast<int64_t>((wallSeconds() - callbackSeconds) * rate_);
    int64_t heard = delivered - lastBuffer - latency + std::clamp<int64_t>(since, 0, latency);
    if (lengthKnown_) heard = std::min(heard, totalFrames_);
    heardFrames_ = std::max(heardFrames_, heard);
    return heardFrames_;
  }

  static void fill(void* self, Uint8* stream, int bytes) {
    static_cast<OggMusic*>(self)->fill(stream, bytes);
  }

  void fill(Uint8* stream, int bytes) {
    const int frameBytes = 2 * channels_;
    int filled = 0;
    while (!decoderDone_ && filled < bytes) {
      int section = 0;
      const long got = ov_read(&file_, reinterpret_cast<char*>(stream + filled), bytes - filled,
                               SDL_BYTEORDER == SDL_BIG_ENDIAN ? 1 : 0, 2, 1, &section);
      if (got == OV_HOLE) continue;  // a gap in the data: decoding goes on after it
      if (got <= 0) {
        decoderDone_ = true;
        break;
      }
      filled += static_cast<int>(got);
    }
    decodedFrames_ += filled / frameBytes;
    std::memset(stream + filled, 0, size_t(bytes - filled));
    lastBufferFrames_ = bytes / frameBytes;
    deliveredFrames_ += lastBufferFrames_;
    lastCallbackSeconds_ = wallSeconds();
  }

  OggVorbis_File file_{};
  bool fileOpen_ = false;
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
  bool lengthKnown_ = false;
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
  startSeconds_ = wallClock_();
  paused_ = false;
}

bool SilentClock::isPlaying() {
  return startSeconds_ >= 0.0 && playPosition() < length_;
}

double SilentClock::playPosition() {
  if (startSeconds_ < 0.0) return 0.0;
  if (paused_) return pausedPosition_;
  return std::min(wallClock_() - startSeconds_, length_);
}

void SilentClock::pause() {
  if (startSeconds_ < 0.0 || paused_) return;
  pausedPosition_ = playPosition();
  paused_ = true;
}

void SilentClock::resume() {
  if (!paused_) return;
  paused_ = false;
  startSeconds_ = wallClock_() - pausedPosition_;
}

void SilentClock::seek(double seconds) {
  if (startSeconds_ < 0.0) return;
  const double position = std::clamp(seconds, 0.0, length_);
  if (paused_) {
    pausedPosition_ = position;
  } else {
    startSeconds_ = wallClock_() - position;
  }
}

// The position stays where it is (an ended clock plays on into the new length).
void SilentClock::setLength(double lengthSeconds) {
  const double position = playPosition();
  length_ = std::max(0.0, lengthSeconds);
  if (startSeconds_ >= 0.0 && !paused_) startSeconds_ = wallClock_() - std::min(position, length_);
}

// ---- Opening ----

std::optional<double> readMusicLength(const std::string& path, std::string* error) {
  OggVorbis_File file{};
  if (!openVorbis(path, file, error)) return std::nullopt;
  const double seconds = ov_time_total(&file, -1);
  ov_clear(&file);
  if (seconds < 0.0) {
    if (error) *error = "music: " + path + ": the length cannot be read";
    return std::nullopt;
  }
  return seconds;
}

std::unique_ptr<MusicClock> openMusic(const std::string& path, double fallbackLength,
                                      std::string& warning) {
  warning.clear();
  auto music = std::make_unique<OggMusic>();
  std::string error;
  if (music->open(path, error)) return music;
  const double length = readMusicLength(path).value_or(fallbackLength);
  warning = error + "; playing without sound";
  return std::make_unique<SilentClock>(length);
}

}  // namespace halvik
