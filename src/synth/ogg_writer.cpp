// Ogg Vorbis and WAV output (see ogg_writer.h).
#include "synth/ogg_writer.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cstring>

#include "synth/sample_rate.h"

namespace halvik::synth {

namespace {

// The libvorbis and libogg states of one encoding, released however it ends.
class VorbisEncoder {
 public:
  // These two are set up here so that the destructor can clear them unconditionally, even when
  // start() fails or never runs.
  VorbisEncoder() {
    vorbis_info_init(&info_);
    vorbis_comment_init(&comment_);
  }
  // Tears down in reverse order of setup: dsp_ points to info_ and block_ to dsp_, so each goes
  // before what it refers to. The flags skip states that start() did not reach.
  ~VorbisEncoder() {
    if (streamStarted_) ogg_stream_clear(&stream_);
    if (dspStarted_) {
      vorbis_block_clear(&block_);
      vorbis_dsp_clear(&dsp_);
    }
    vorbis_comment_clear(&comment_);
    vorbis_info_clear(&info_);
  }
  // A copy would free the same library buffers twice, and its internal pointers would still lead
  // to the source's members.
  VorbisEncoder(const VorbisEncoder&) = delete;
  VorbisEncoder& operator=(const VorbisEncoder&) = delete;

  // Must succeed once before write() or finish(). On a refused quality it returns before dsp_ and
  // stream_ exist, leaving both flags false.
  bool start(const OggSettings& settings, std::vector<uint8_t>& bytes, std::string& error) {
    if (vorbis_encode_init_vbr(&info_, 2, kSampleRate, settings.quality) != 0) {
      error = "ogg: the Vorbis encoder refuses quality " + std::to_string(settings.quality);
      return false;
    }
    if (!settings.title.empty()) vorbis_comment_add_tag(&comment_, "TITLE", settings.title.c_str());
    vorbis_analysis_init(&dsp_, &info_);
    vorbis_block_init(&dsp_, &block_);
    dspStarted_ = true;
    ogg_stream_init(&stream_, int(settings.serial));
    streamStarted_ = true;
    ogg_packet header, comments, codebooks;
    // A Vorbis stream opens with exactly these three packets in this order; a decoder needs them
    // before any audio.
    vorbis_analysis_headerout(&dsp_, &comment_, &header, &comments, &codebooks);
    ogg_stream_packetin(&stream_, &header);
    ogg_stream_packetin(&stream_, &comments);
    ogg_stream_packetin(&stream_, &codebooks);
    // The audio starts on a page of its own.
    ogg_page page;
    while (ogg_stream_flush(&stream_, &page) != 0) append(page, bytes);
    return true;
  }

  // Hands frames to the encoder (none at the end) and collects the finished pages.
  void write(const float* left, const float* right, size_t frames, std::vector<uint8_t>& bytes) {
    if (frames > 0) {
      float** buffer = vorbis_analysis_buffer(&dsp_, int(frames));
      std::memcpy(buffer[0], left, frames * sizeof(float));
      std::memcpy(buffer[1], right, frames * sizeof(float));
    }
    // A count of 0 tells libvorbis that the stream ends, so only finish() may pass it; later audio
    // would be invalid.
    vorbis_analysis_wrote(&dsp_, int(frames));
    // The encoder buffers input to choose its block sizes, so one call may yield no block or
    // several.
    while (vorbis_analysis_blockout(&dsp_, &block_) == 1) {
      // No packet is taken here: the bitrate manager receives the block and hands packets out
      // below.
      vorbis_analysis(&block_, nullptr);
      vorbis_bitrate_addblock(&block_);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp_, &packet) == 1) {
        // Pageout gives a page only once enough data has gathered; the rest waits in stream_ for
        // later calls or for the flush in finish().
        ogg_stream_packetin(&stream_, &packet);
        ogg_page page;
        while (ogg_stream_pageout(&stream_, &page) != 0) append(page, bytes);
      }
    }
  }

  // Ending the input first drains the last blocks into packets; only then can the flush push out
  // the partly filled final page.
  void finish(std::vector<uint8_t>& bytes) {
    write(nullptr, nullptr, 0, bytes);
    ogg_page page;
    while (ogg_stream_flush(&stream_, &page) != 0) append(page, bytes);
  }

 private:
  static void append(const ogg_page& page, std::vector<uint8_t>& bytes) {
    // The page points into stream_'s own buffers, which later calls reuse, so its bytes are copied
    // at once.
    bytes.insert(bytes.end(), page.header, page.header + page.header_len);
    bytes.insert(bytes.end(), page.body, page.body + page.body_len);
  }

  vorbis_info info_;
  vorbis_comment comment_;
  vorbis_dsp_state dsp_;
  vorbis_block block_;
  ogg_stream_state stream_;
  bool dspStarted_ = false, streamStarted_ = false;
};

// The array type admits only four-character literals; their terminating zero is not written.
void putText(std::vector<uint8_t>& out, const char (&text)[5]) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(text[i]));
}

// Shifting puts the low byte first whatever the host's byte order: 18 in 4 bytes becomes 18, 0, 0,
// 0.
void putLittle(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

}  // namespace

bool encodeOggVorbis(const float* left, const float* right, size_t frames,
                     const OggSettings& settings, std::vector<uint8_t>& bytes, std::string& error,
                     const std::function<void(double)>& progress) {
  bytes.clear();
  bytes.reserve(frames / 8);  // about what quality 0.5 needs, so the buffer rarely moves
  VorbisEncoder encoder;
  if (!encoder.start(settings, bytes, error)) return false;
  constexpr size_t kChunk = 4096;
  const size_t progressEvery = size_t(2 * kSampleRate);
  for (size_t at = 0; at < frames; at += kChunk) {
    const size_t n = std::min(kChunk, frames - at);
    encoder.write(left + at, right + at, n, bytes);
    // Chunk starts are multiples of 4096, so exactly one falls in the first 4096 frames of each
    // two-second span: at 44.1 kHz, 0, then 90112 (1912 past 88200). With no frames the loop is
    // skipped, and so is the division.
    if (progress && at % progressEvery < kChunk) progress(double(at) / double(frames));
  }
  encoder.finish(bytes);
  if (progress) progress(1.0);
  return true;
}

std::vector<uint8_t> wavFile(const float* left, const float* right, size_t frames) {
  constexpr uint32_t kChannels = 2, kBytesPerSample = 4;
  const uint32_t dataBytes = uint32_t(frames * kChannels * kBytesPerSample);
  std::vector<uint8_t> out;
  // 58 header bytes: 12 for RIFF and WAVE, 26 for the fmt chunk, 12 for fact and 8 for the data
  // chunk's head.
  out.reserve(58 + dataBytes);
  putText(out, "RIFF");
  // The RIFF size leaves out its own tag and size field, hence 58 - 8 = 50.
  putLittle(out, 50 + dataBytes, 4);
  putText(out, "WAVE");
  putText(out, "fmt ");
  putLittle(out, 18, 4);
  putLittle(out, 3, 2);  // IEEE float
  putLittle(out, kChannels, 2);
  putLittle(out, kSampleRate, 4);
  putLittle(out, kSampleRate * kChannels * kBytesPerSample, 4);
  putLittle(out, kChannels * kBytesPerSample, 2);
  putLittle(out, kBytesPerSample * 8, 2);
  // Size of the format extension, empty here; these two bytes make the fmt chunk 18 long instead
  // of 16.
  putLittle(out, 0, 2);
  // Formats other than integer PCM carry this chunk, which holds the number of frames per channel.
  putText(out, "fact");
  putLittle(out, 4, 4);
  putLittle(out, uint32_t(frames), 4);
  putText(out, "data");
  putLittle(out, dataBytes, 4);
  for (size_t i = 0; i < frames; ++i) {
    // Samples interleave left then right. Copying through memcpy reads the float's bits without
    // breaking the aliasing rules.
    for (const float* channel : {left, right}) {
      uint32_t bits;
      std::memcpy(&bits, &channel[i], 4);
      putLittle(out, bits, 4);
    }
  }
  return out;
}

}  // namespace halvik::synth
