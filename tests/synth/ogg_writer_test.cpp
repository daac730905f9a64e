// The soundtrack's files: the Ogg Vorbis stream decodes with libvorbisfile to exactly the
// rendered length, starts on the render's first frame (a kick at bar 9 is heard at
// 16.000 s), sounds like what was rendered, and is the same bytes every time; the WAV file
// holds the float samples themselves.
#include "synth/ogg_writer.h"

#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <cstring>
#include <memory>

#include "synth/renderer.h"
#include "synth/score_fixtures.h"
#include "synth/signal_analysis.h"

namespace halvik::synth {
namespace {

struct Decoded {
  long rate = 0;
  int channels = 0;
  int64_t headerFrames = 0;  // the length the stream's last granule position gives
  std::vector<float> left, right;
};

// Decodes Ogg Vorbis bytes from memory with libvorbisfile.
Decoded decode(const std::vector<uint8_t>& bytes) {
  struct Source {
    const std::vector<uint8_t>* bytes;
    size_t at = 0;
  } source{&bytes};
  ov_callbacks callbacks{};
  callbacks.read_func = [](void* out, size_t size, size_t count, void* s) -> size_t {
    auto* src = static_cast<Source*>(s);
    const size_t n = std::min(size * count, src->bytes->size() - src->at);
    std::memcpy(out, src->bytes->data() + src->at, n);
    src->at += n;
    return size > 0 ? n / size : 0;
  };
  callbacks.seek_func = [](void* s, ogg_int64_t offset, int whence) -> int {
    auto* src = static_cast<Source*>(s);
    const int64_t base = whence == SEEK_SET   ? 0
                         : whence == SEEK_CUR ? int64_t(src->at)
                                              : int64_t(src->bytes->size());
    if (base + offset < 0 || base + offset > int64_t(src->bytes->size())) return -1;
    src->at = size_t(base + offset);
    return 0;
  };
  callbacks.tell_func = [](void* s) -> long { return long(static_cast<Source*>(s)->at); };
  Decoded d;
  OggVorbis_File file;
  if (ov_open_callbacks(&source, &file, nullptr, 0, callbacks) != 0) {
    ADD_FAILURE() << "libvorbisfile cannot open the stream";
    return d;
  }
  const vorbis_info* info = ov_info(&file, -1);
  d.rate = info->rate;
  d.channels = info->channels;
  d.headerFrames = ov_pcm_total(&file, -1);
  for (;;) {
    float** pcm = nullptr;
    int section = 0;
    const long n = ov_read_float(&file, &pcm, 4096, &section);
    if (n <= 0) break;
    d.left.insert(d.left.end(), pcm[0], pcm[0] + n);
    d.right.insert(d.right.end(), pcm[1], pcm[1] + n);
  }
  ov_clear(&file);
  return d;
}

const char* const kBarNine = R"(
bars: 10
instruments:
  kick: {drum: kick}
  pad: {oscillators: [{wave: saw, unison: 3, detune: 10, spread: 0.5}], gain: -12}
patterns:
  one: {kick: "X... .... .... ...."}
  low: {grid: 1, pad: "A2 - - ."}
arrangement:
  - {bar: 9, pattern: one}
  - {bar: 1, pattern: low, repeat: 6}
)";

std::vector<uint8_t> encoded(const Rendering& r) {
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(
      encodeOggVorbis(r.left.data(), r.right.data(), r.left.size(), OggSettings{}, bytes, error))
      << error;
  return bytes;
}

// One render and its encoding, shared by the tests (rendering is the slow part).
class OggWriter : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    score_ = std::make_unique<Score>(test::parsedScore(kBarNine));
    rendering_ = std::make_unique<Rendering>(renderScore(*score_));
    bytes_ = std::make_unique<std::vector<uint8_t>>(encoded(*rendering_));
  }
  static void TearDownTestSuite() {
    bytes_.reset();
    rendering_.reset();
    score_.reset();
  }
  static inline std::unique_ptr<Score> score_;
  static inline std::unique_ptr<Rendering> rendering_;
  static inline std::unique_ptr<std::vector<uint8_t>> bytes_;
};

TEST_F(OggWriter, DecodesToTheRenderedLengthWithTheKickOfBarNineAtSixteenSeconds) {
  const Score& score = *score_;
  const Rendering& r = *rendering_;
  const Decoded d = decode(*bytes_);
  EXPECT_EQ(d.rate, 44100);
  EXPECT_EQ(d.channels, 2);
  EXPECT_EQ(d.headerFrames, score.frames());
  ASSERT_EQ(d.left.size(), size_t(score.frames()));
  // The pad stops at bar 7; from then on the kick at 16 s is the first sound.
  const size_t from = size_t(13.5 * 44100);
  const size_t kick = from + test::onset(d.left.data() + from, d.left.size() - from, 0.05f);
  const size_t rendered = from + test::onset(r.left.data() + from, r.left.size() - from, 0.05f);
  EXPECT_NEAR(double(rendered) / 44100.0, 16.0, 0.001);
  EXPECT_NEAR(double(kick) / 44100.0, 16.0, 0.002);
}

TEST_F(OggWriter, SoundsLikeTheRender) {
  const Rendering& r = *rendering_;
  const Decoded d = decode(*bytes_);
  ASSERT_EQ(d.left.size(), r.left.size());
  double signal = 0.0, noise = 0.0;
  for (size_t i = 0; i < r.left.size(); ++i) {
    signal += double(r.left[i]) * r.left[i];
    noise += double(d.left[i] - r.left[i]) * (d.left[i] - r.left[i]);
  }
  // Lossy, but sample for sample in place: no delay, no gain change.
  EXPECT_GT(10.0 * std::log10(signal / noise), 15.0);
}

TEST_F(OggWriter, TheSameRenderGivesTheSameBytesWithTheFixedSerialNumber) {
  const std::vector<uint8_t>& a = *bytes_;
  EXPECT_EQ(encoded(*rendering_), a);
  ASSERT_GT(a.size(), 18u);
  EXPECT_EQ(std::string(a.begin(), a.begin() + 4), "OggS");
  uint32_t serial = 0;
  std::memcpy(&serial, &a[14], 4);
  EXPECT_EQ(serial, OggSettings{}.serial);
}

TEST(WavFile, HoldsTheFloatSamplesBehindAStandardHeader) {
  const std::vector<float> left = {0.0f, 0.5f, -1.0f}, right = {0.25f, -0.25f, 0.125f};
  const std::vector<uint8_t> wav = wavFile(left.data(), right.data(), 3);
  ASSERT_EQ(wav.size(), 58u + 24u);
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 12), "WAVE");
  uint16_t format = 0, channels = 0;
  uint32_t rate = 0, dataBytes = 0;
  std::memcpy(&format, &wav[20], 2);
  std::memcpy(&channels, &wav[22], 2);
  std::memcpy(&rate, &wav[24], 4);
  std::memcpy(&dataBytes, &wav[54], 4);
  EXPECT_EQ(format, 3);  // IEEE float
  EXPECT_EQ(channels, 2);
  EXPECT_EQ(rate, 44100u);
  EXPECT_EQ(dataBytes, 24u);
  float samples[6];
  std::memcpy(samples, &wav[58], 24);
  EXPECT_EQ(samples[2], 0.5f);
  EXPECT_EQ(samples[3], -0.25f);
  EXPECT_EQ(samples[4], -1.0f);
}

}  // namespace
}  // namespace halvik::synth
