// The sequencer: turns the arrangement of a score into the notes each instrument plays,
// with frame-exact start times and gate lengths, in the order they start.
#pragma once

#include <cstdint>
#include <vector>

#include "synth/score.h"

namespace halvik::synth {

struct NoteEvent {
  int64_t frame = 0;  // start
  int64_t gate = 0;   // frames until release (drum hits ignore it)
  int instrument = 0;
  int key = -1;  // MIDI note number; -1 for a drum hit
  float velocity = 1.0f;
};

// Every note of the arrangement that starts before the end of the song, ordered by frame
// (notes starting together keep the arrangement's order).
std::vector<NoteEvent> scheduleNotes(const Score& score);

}  // namespace halvik::synth
