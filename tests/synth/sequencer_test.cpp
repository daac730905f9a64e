// The sequencer: notes land on the frames their bars, beats and steps give, without drift
// between frames, with gates as long as their held steps; repeats, transposition, chords
// and instrument overrides do what the arrangement says.
#include "synth/sequencer.h"

#include <gtest/gtest.h>

#include "synth/score_fixtures.h"

namespace halvik::synth {
namespace {

const char* const kSong = R"(
tempo: 120
meter: 4/4
bars: 16
instruments:
  kick: {drum: kick}
  lead: {}
  bell: {}
patterns:
  beat:
    kick: "X... .... .... ...."
  run:
    lead: "C4 D4 - E4:0.5 . . . . A3+C4+E4 - - - . . . ."
arrangement:
  - {bar: 9, pattern: beat}
  - {bar: 2, pattern: run, repeat: 2, transpose: 12}
  - {bar: 5, beat: 3, pattern: run, instrument: bell}
)";

std::vector<NoteEvent> notesOf(const std::vector<NoteEvent>& all, int instrument) {
  std::vector<NoteEvent> out;
  for (const NoteEvent& e : all) {
    if (e.instrument == instrument) out.push_back(e);
  }
  return out;
}

TEST(Sequencer, BarNineStartsAtSixteenSeconds) {
  const Score score = test::parsedScore(kSong);
  const auto kicks = notesOf(scheduleNotes(score), score.findInstrument("kick"));
  ASSERT_EQ(kicks.size(), 1u);
  EXPECT_EQ(kicks[0].frame, 16 * 44100);
  EXPECT_EQ(kicks[0].key, -1);
  EXPECT_EQ(score.frames(), 32 * 44100);
}

TEST(Sequencer, StepsRoundOnceFromTheStartOfTheSong) {
  const Score score = test::parsedScore(kSong);
  const auto lead = notesOf(scheduleNotes(score), score.findInstrument("lead"));
  // Bar 2 starts at 88200; a sixteenth is 5512.5 frames.
  ASSERT_EQ(lead.size(), 2u * 6u);
  EXPECT_EQ(lead[0].frame, 88200);
  EXPECT_EQ(lead[0].key, 60 + 12);
  EXPECT_EQ(lead[0].gate, 5513);  // 88200 .. 93712.5 rounded
  EXPECT_EQ(lead[1].frame, 93713);
  EXPECT_EQ(lead[1].gate, 104738 - 93713);  // D4 held for two steps
  EXPECT_EQ(lead[2].frame, 104738);
  EXPECT_FLOAT_EQ(lead[2].velocity, 0.5f);
  // The chord: three notes at step 9, held for four steps.
  for (int i = 3; i < 6; ++i) {
    EXPECT_EQ(lead[size_t(i)].frame, 88200 + 44100);
    EXPECT_EQ(lead[size_t(i)].gate, 22050);
  }
  EXPECT_EQ(lead[3].key, 57 + 12);
  EXPECT_EQ(lead[5].key, 64 + 12);
  // The repeat starts a bar later.
  EXPECT_EQ(lead[6].frame, 2 * 88200);
}

TEST(Sequencer, APlacementMayStartOnABeatAndPlayAnotherInstrument) {
  const Score score = test::parsedScore(kSong);
  const auto bell = notesOf(scheduleNotes(score), score.findInstrument("bell"));
  ASSERT_EQ(bell.size(), 6u);
  EXPECT_EQ(bell[0].frame, 4 * 88200 + 2 * 22050);
  EXPECT_EQ(bell[0].key, 60);
}

TEST(Sequencer, OtherMetersAndTemposPlaceBarsByTheirBeats) {
  const Score score = test::parsedScore(R"(
tempo: 90
meter: 3/4
grid: 2
bars: 4
instruments: {kick: {drum: kick}}
patterns:
  waltz: {kick: "X. x. x."}
arrangement: [{bar: 2, pattern: waltz}]
)");
  const auto notes = scheduleNotes(score);
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_EQ(notes[0].frame, 3 * 29400);
  EXPECT_EQ(notes[1].frame, 4 * 29400);
  EXPECT_FLOAT_EQ(notes[1].velocity, 0.7f);
  EXPECT_EQ(score.frames(), 12 * 29400);
}

TEST(Sequencer, NotesFromBeyondTheEndAreDropped) {
  const Score score = test::parsedScore(R"(
bars: 2
instruments: {kick: {drum: kick}}
patterns:
  beat: {kick: "X... X... X... X..."}
arrangement: [{bar: 2, pattern: beat, repeat: 3}]
)");
  EXPECT_EQ(scheduleNotes(score).size(), 4u);
}

}  // namespace
}  // namespace halvik::synth
