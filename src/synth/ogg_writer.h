// Writes a stereo render as a standard Ogg Vorbis file (libvorbisenc, variable bit rate)
// or as a 32-bit float WAV file for listening without encoding. The Ogg stream carries a
// fixed serial number and no time stamps, so one render always gives the same bytes; its
// first decoded sample is the render's first (Vorbis trims its own priming).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace halvik::synth {

struct OggSettings {
  float quality = 0.5f;          // libvorbis quality, -0.1 .. 1
  uint32_t serial = 0x68616c76;  // the logical stream's serial number
  std::string title;             // a TITLE comment when not empty
};

// Encodes frames of left and right; on failure returns false and error says why.
bool encodeOggVorbis(const float* left, const float* right, size_t frames,
                     const OggSettings& settings, std::vector<uint8_t>& bytes, std::string& error,
                     const std::function<void(double)>& progress = {});

// A RIFF WAVE file of 32-bit float stereo samples at the synthesizer's rate.
std::vector<uint8_t> wavFile(const float* left, const float* right, size_t frames);

}  // namespace halvik::synth
