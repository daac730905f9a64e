// The sequencer (see sequencer.h).
#include "synth/sequencer.h"

#include <algorithm>
#include <cmath>

namespace halvik::synth {

// Unrolls the arrangement into one flat list of notes, going through placements, repeats, lanes,
// notes and keys. Positions stay in beats until frameOfBeat rounds them, and a stable sort at the
// end puts the events in order of their start.
std::vector<NoteEvent> scheduleNotes(const Score& score) {
  std::vector<NoteEvent> events;
  const double framesPerBeat = score.framesPerBeat();
  const int64_t end = score.frames();
  // Positions are computed in beats from the start of the song and rounded once, so steps
  // that fall between frames (a sixteenth at 120 BPM is 5512.5 frames) never drift.
  auto frameOfBeat = [&](double beat) { return int64_t(std::llround(beat * framesPerBeat)); };
  for (const Placement& placement : score.arrangement) {
    const Pattern& pattern = score.patterns[size_t(placement.pattern)];
    const double stepBeats = 1.0 / pattern.stepsPerBeat;
    for (int r = 0; r < placement.repeat; ++r) {
      // Bars and beats count from 1. With 4 beats per bar, bar 3 beat 1 starts at beat 8, and the
      // second pass of a 2-bar pattern at beat 16.
      const double start =
          double(placement.bar - 1 + r * pattern.bars) * score.beatsPerBar + (placement.beat - 1.0);
      for (const PatternLane& lane : pattern.lanes) {
        // A placement's instrument, when not negative, replaces that of every lane.
        const int instrument = placement.instrument >= 0 ? placement.instrument : lane.instrument;
        for (const PatternNote& note : lane.notes) {
          const double at = start + note.step * stepBeats;
          NoteEvent e;
          e.frame = frameOfBeat(at);
          // Only the start decides; a gate may run past the end.
          if (e.frame >= end) continue;
          // The gate is the difference of two rounded positions, so a note ends exactly where the
          // next step starts: sixteenths of 5512.5 frames get gates of 5513, then 5512.
          e.gate = frameOfBeat(at + note.length * stepBeats) - e.frame;
          e.instrument = instrument;
          e.velocity = std::clamp(note.velocity * placement.velocity, 0.0f, 1.0f);
          // Without keys, one event goes out with key still -1, a drum hit.
          if (note.keys.empty()) {
            events.push_back(e);
            continue;
          }
          for (int key : note.keys) {
            e.key = key + placement.transpose;
            events.push_back(e);
          }
        }
      }
    }
  }
  std::stable_sort(events.begin(), events.end(),
                   [](const NoteEvent& a, const NoteEvent& b) { return a.frame < b.frame; });
  return events;
}

}  // namespace halvik::synth
