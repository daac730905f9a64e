// The score's text form: a valid score reads into the model it describes, and every
// mistake is reported at its line and column with what was expected there.
#include "synth/score_parser.h"

#include <gtest/gtest.h>

#include "support/case_name.h"
#include "synth/score_fixtures.h"

namespace halvik::synth {
namespace {

// Feeds score text to the parser and checks either the model that comes out or the exact message.
// A ScoreParse that failed has no score and carries its error instead. Text that must read goes
// through test::parsedScore, which reports a refusal itself; mistaken text goes straight to
// parseScore under the name score.yaml, which then heads the expected message. The table kErrors
// feeds ScoreErrors one row at a time, while the cases that need generated text or the file system
// have tests of their own.
TEST(ScoreParser, ReadsEveryPartOfAScore) {
  const Score score = test::parsedScore(R"(
title: Demo
tempo: 128
meter: 3/4
grid: 2
bars: 12
master: {loudness: -14, ceiling: -1, fade: 2}
delay: {beats: 0.5, feedback: 0.3, pingPong: false, level: -6}
reverb: {size: 0.9, predelay: 0.04}
instruments:
  kick: {drum: {kind: kick, tune: 45, decay: 0.4}, gain: -3, choke: one}
  pad:
    voices: 6
    oscillators:
      - {wave: saw, unison: 5, detune: 20, spread: 0.8}
      - {wave: pulse, width: 0.25, octave: -1, level: 0.5}
    amp: {attack: 0.4, release: 1.2}
    filter: {mode: band, cutoff: 900, resonance: 0.3, envelope: {amount: 2, decay: 0.5}}
    duck: {by: [kick], amount: 0.5, release: 0.3}
    reverb: 0.35
patterns:
  groove:
    bars: 2
    kick: "X. x. o. | X. .. .."
    pad: "A3+C4+E4 - - . . . | . . . . . ."
sections: [{bar: 1, name: Intro}, {bar: 5, name: Main}]
arrangement:
  - {bar: 3, beat: 2, pattern: groove, repeat: 2, transpose: -2, velocity: 0.5}
automation:
  - {target: pad.cutoff, points: [[1, 200], [5.5, 4000]]}
)");
  EXPECT_EQ(score.title, "Demo");
  EXPECT_EQ(score.tempo, 128.0);
  EXPECT_EQ(score.beatsPerBar, 3);
  EXPECT_EQ(score.stepsPerBeat, 2);
  // Loudness stays in decibels as written, unlike the delay's level below.
  EXPECT_EQ(score.master.loudness, -14.0f);
  EXPECT_FALSE(score.delay.pingPong);
  // The level is written in decibels and kept as a linear factor: -6 dB is 10^(-6/20) = 0.501.
  EXPECT_NEAR(score.delay.level, 0.501f, 0.001f);
  ASSERT_EQ(score.instruments.size(), 2u);
  const Instrument& kick = score.instruments[0];
  EXPECT_EQ(kick.drum, DrumKind::Kick);
  EXPECT_EQ(kick.drumSettings.tune, 45.0f);
  // The text gives tune and decay but no sweep, so sweep must come from the defaults of the drum's
  // kind.
  EXPECT_EQ(kick.drumSettings.sweep, drumDefaults(DrumKind::Kick).sweep);
  EXPECT_EQ(kick.choke, "one");
  const Instrument& pad = score.instruments[1];
  ASSERT_EQ(pad.oscillators.size(), 2u);
  EXPECT_EQ(pad.oscillators[1].shape.wave, Waveform::Pulse);
  EXPECT_EQ(pad.oscillators[1].shape.width, 0.25f);
  EXPECT_EQ(pad.oscillators[1].octave, -1);
  EXPECT_EQ(pad.filter.mode, FilterMode::BandPass);
  EXPECT_EQ(pad.filter.envelope, 2.0f);
  // Ducking refers to instruments by their index in score.instruments, not by name; the kick is
  // the first, so 0.
  EXPECT_EQ(pad.duckBy, std::vector<int>{0});
  ASSERT_EQ(score.patterns.size(), 1u);
  const Pattern& groove = score.patterns[0];
  ASSERT_EQ(groove.lanes.size(), 2u);
  // Only the hits become notes. Spaces and the '|' are not steps: with 3 beats of 2 steps, the two
  // bars are 12 steps with hits at 0, 2, 4 and 6.
  ASSERT_EQ(groove.lanes[0].notes.size(), 4u);
  // Steps count from 0 across the whole pattern, so the first step of the second bar is 6.
  EXPECT_EQ(groove.lanes[0].notes[3].step, 6);
  // The third hit is the 'o', the soft one.
  EXPECT_FLOAT_EQ(groove.lanes[0].notes[2].velocity, 0.4f);
  const PatternNote& chord = groove.lanes[1].notes[0];
  // Keys are numbered with C4 as 60, so A3 is 57 and E4 is 64.
  EXPECT_EQ(chord.keys, (std::vector<int>{57, 60, 64}));
  // The chord's own step and the two '-' after it.
  EXPECT_EQ(chord.length, 3);
  // A placement with repeat: 2 stays one entry; the model does not unroll it.
  ASSERT_EQ(score.arrangement.size(), 1u);
  EXPECT_EQ(score.arrangement[0].beat, 2.0);
  EXPECT_EQ(score.arrangement[0].transpose, -2);
  ASSERT_EQ(score.automation.size(), 1u);
  EXPECT_EQ(score.automation[0].target, AutomationTarget::Cutoff);
  // Automation points may lie inside a bar: 5.5 is the middle of bar 5.
  EXPECT_EQ(score.automation[0].points[1].bar, 5.5);
  ASSERT_EQ(score.sections.size(), 2u);
  EXPECT_EQ(score.sections[1].name, "Main");
}

// One text that the parser must refuse. The members point at string literals, which live as long
// as the program, so the cases can be copied freely.
struct ErrorCase {
  const char* name;
  const char* text;
  const char* message;  // the whole message, place included
};

class ScoreErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(ScoreErrors, NameThePlaceAndWhatWasExpected) {
  const ScoreParse parsed = parseScore(GetParam().text, "score.yaml");
  EXPECT_FALSE(parsed.score.has_value());
  // Compared as a whole, so a changed column or a reworded expectation fails as surely as a missed
  // mistake; a change to the parser's wording has to be made in the table too.
  EXPECT_EQ(parsed.error, GetParam().message);
}

// Lines and columns count from 1: in 'tempo: fast' the value starts at column 8. A mistake inside
// a lane is placed at the lane's opening quote, and the step, also counted from 1 and without the
// spaces, says where in it: the 'y' of 'X... X... X... Xy..' is step 14. A repeated key is placed
// at its second use, and an unclosed mapping where the text ends. In SongTooLong a bar is 32 beats
// of 3 s, hence the 96 s in the message.
const ErrorCase kErrors[] = {
    {"Empty", "",
     "score.yaml:1:1: expected a score: a mapping with tempo, meter, instruments, "
     "patterns and arrangement, found nothing"},
    {"NotAMapping", "- just\n- a list\n",
     "score.yaml:1:1: expected a score: a mapping with tempo, meter, instruments, patterns and "
     "arrangement, found a list"},
    {"BrokenYaml", "bars: 4\ninstruments:\n  lead: {gain: [1, 2]\n",
     "score.yaml:4:1: expected valid YAML: end of map flow not found"},
    {"BarsMissing", "tempo: 120\n",
     "score.yaml:1:1: expected 'bars': the length of the song in bars"},
    {"TempoNotANumber", "tempo: fast\nbars: 4\n",
     "score.yaml:1:8: expected tempo in beats a minute (a number), found 'fast'"},
    {"TempoOutOfRange", "tempo: 1000\nbars: 4\n",
     "score.yaml:1:8: expected tempo in beats a minute from 20 to 400, found 1000"},
    {"BarsNotWhole", "bars: 4.5\n",
     "score.yaml:1:7: expected the length of the song in bars (a whole number), found 4.5"},
    {"SongTooLong", "tempo: 20\nmeter: 32/4\nbars: 10000\n",
     "score.yaml:3:7: expected a song of at most 20 minutes, found 10000 bars of 96 s"},
    {"BadMeter", "bars: 4\nmeter: 4-4\n",
     "score.yaml:2:8: expected a meter like 4/4 (1 to 32 beats of 2, 4, 8 or 16), found '4-4'"},
    {"UnknownTopKey", "bars: 4\ntempoo: 120\n",
     "score.yaml:2:1: expected 'title', 'tempo', 'meter', 'grid', 'bars', 'master', 'delay', "
     "'reverb', 'instruments', 'patterns', 'arrangement', 'automation' or 'sections' in a score, "
     "found 'tempoo'"},
    {"DuplicateInstrument", "bars: 4\ninstruments:\n  lead: {}\n  lead: {}\n",
     "score.yaml:4:3: expected each key once, found 'lead' twice"},
    {"InstrumentsNotAMapping", "bars: 4\ninstruments: [lead]\n",
     "score.yaml:2:14: expected instruments (a mapping), found a list"},
    {"UnknownWave", "bars: 4\ninstruments:\n  pad:\n    oscillators:\n      - {wave: sawtooth}\n",
     "score.yaml:5:16: expected a wave (sine, saw, square, pulse, triangle or noise), found "
     "'sawtooth'"},
    {"WidthOnSquare",
     "bars: 4\ninstruments:\n  pad:\n    oscillators:\n      - {wave: square, width: 0.3}\n",
     "score.yaml:5:31: expected 'wave: pulse' for a width (a square is a pulse of width 0.5)"},
    {"CutoffTooHigh", "bars: 4\ninstruments:\n  pad:\n    filter: {mode: low, cutoff: 50000}\n",
     "score.yaml:4:33: expected cutoff in Hz from 20 to 20000, found 50000"},
    {"DrumWithOscillators",
     "bars: 4\ninstruments:\n  kick: {drum: {kind: kick, tune: 40}, oscillators: []}\n",
     "score.yaml:3:40: expected 'drum', 'filter', 'voices', 'transpose', 'drive', 'pan', 'gain', "
     "'delay', 'reverb', 'duck' or 'choke' in instrument 'kick', found 'oscillators'"},
    {"UnknownDrum", "bars: 4\ninstruments:\n  bell: {drum: cowbell}\n",
     "score.yaml:3:16: expected a drum (kick, snare, clap, closedHat, openHat or crash), found "
     "'cowbell'"},
    {"DuckByUnknown",
     "bars: 4\ninstruments:\n  pad: {duck: {by: kik, amount: 0.5}}\n  kick: {drum: kick}\n",
     "score.yaml:3:20: expected an instrument's name, found 'kik'"},
    {"WrongStepCount",
     "bars: 4\ninstruments:\n  kick: {drum: kick}\npatterns:\n  beat:\n    kick: \"X... X... "
     "X... X..\"\n",
     "score.yaml:6:11: expected 16 steps (1 bar of 4 beats, 4 steps a beat), found 15"},
    {"BadHit",
     "bars: 4\ninstruments:\n  kick: {drum: kick}\npatterns:\n  beat:\n    kick: \"X... X... "
     "X... Xy..\"\n",
     "score.yaml:6:11: expected a hit (X, x or o) or a rest (.), found 'y' at step 14"},
    {"BadNote",
     "bars: 4\ninstruments:\n  lead: {}\npatterns:\n  tune:\n    lead: \"C4 - H4 - . . . . . . . "
     ". . . . .\"\n",
     "score.yaml:6:11: expected a note like C4, F#3 or Bb2, a chord like A3+C4+E4, '-' or '.', "
     "found 'H4' at step 3"},
    {"HoldWithoutNote",
     "bars: 4\ninstruments:\n  lead: {}\npatterns:\n  tune:\n    lead: \"- C4 . . . . . . . . . "
     ". . . . .\"\n",
     "score.yaml:6:11: expected a note before '-', found '-' at step 1"},
    {"BadVelocity",
     "bars: 4\ninstruments:\n  lead: {}\npatterns:\n  tune:\n    lead: \"C4:1.5 . . . . . . . . "
     ". . . . . . .\"\n",
     "score.yaml:6:11: expected a velocity in 0 .. 1 after ':', found 'C4:1.5' at step 1"},
    {"LaneOfUnknownInstrument",
     "bars: 4\ninstruments:\n  lead: {}\npatterns:\n  tune:\n    leed: \"C4 . . . . . . . . . . "
     ". . . . .\"\n",
     "score.yaml:6:5: expected 'bars', 'grid' or an instrument's name in pattern 'tune', found "
     "'leed'"},
    {"PlacementAfterTheEnd",
     "bars: 4\ninstruments:\n  kick: {drum: kick}\npatterns:\n  beat: {kick: \"X... .... .... "
     "....\"}\narrangement:\n  - {bar: 5, pattern: beat}\n",
     "score.yaml:7:11: expected a bar of the song from 1 to 4, found 5"},
    {"UnknownPattern",
     "bars: 4\ninstruments:\n  kick: {drum: kick}\npatterns:\n  beat: {kick: \"X... .... .... "
     "....\"}\narrangement:\n  - {bar: 1, pattern: beet}\n",
     "score.yaml:7:23: expected a pattern's name, found 'beet'"},
    {"NotesOnADrum",
     "bars: 4\ninstruments:\n  lead: {}\n  kick: {drum: kick}\npatterns:\n  tune:\n    lead: \"C4 "
     ". . . . . . . . . . . . . . .\"\narrangement:\n  - {bar: 1, pattern: tune, instrument: "
     "kick}\n",
     "score.yaml:9:41: expected a synth instrument for the lanes of pattern 'tune', found 'kick'"},
    {"TransposedOutOfRange",
     "bars: 4\ninstruments:\n  lead: {}\npatterns:\n  tune:\n    lead: \"G9 . . . . . . . . . . . "
     ". . . .\"\narrangement:\n  - {bar: 1, pattern: tune, transpose: 12}\n",
     "score.yaml:8:5: expected notes within C-1 .. G9 after transposing by 12"},
    {"CutoffWithoutFilter",
     "bars: 4\ninstruments:\n  lead: {}\nautomation:\n  - {target: lead.cutoff, points: [[1, "
     "200]]}\n",
     "score.yaml:5:14: expected a filter on instrument 'lead' for its cutoff to move, found none"},
    {"UnknownAutomationTarget",
     "bars: 4\ninstruments:\n  lead: {}\nautomation:\n  - {target: lead.volume, points: [[1, "
     "0]]}\n",
     "score.yaml:5:14: expected a parameter (gain, pan, delay, reverb, cutoff, resonance or "
     "transpose) after 'lead.', found 'volume'"},
    {"PointsOutOfOrder",
     "bars: 4\ninstruments:\n  lead: {}\nautomation:\n  - {target: lead.gain, points: [[3, 0], [2, "
     "-6]]}\n",
     "score.yaml:5:43: expected points in order of bars, found 2 after 3"},
    {"SectionsOutOfOrder", "bars: 4\nsections:\n  - {bar: 3, name: B}\n  - {bar: 1, name: A}\n",
     "score.yaml:4:11: expected sections in order of bars, found bar 1 after bar 3"},
};

// Each row runs as a test of its own, so one wrong message does not hide the others.
INSTANTIATE_TEST_SUITE_P(Cases, ScoreErrors, testing::ValuesIn(kErrors), test::CaseName());

// The limit must count notes as the placements unroll them, since a short text can ask for very
// many. The song's 500 bars last 1000 s at the default tempo and meter, within the 20 minutes
// allowed, so the length check does not refuse the text first.
TEST(ScoreParser, AnArrangementOfMoreThanAMillionNotesIsRefused) {
  // A chord of 16 notes on every sixteenth: 256 notes a bar, a thousand bars a placement.
  std::string chord = "C4";
  // These 15 notes and the C4 make the chord of 16.
  for (const char* note :
       {"D4", "E4", "F4", "G4", "A4", "B4", "C5", "D5", "E5", "F5", "G5", "A5", "B5", "C6", "D6"}) {
    chord += std::string("+") + note;
  }
  std::string lane;
  // Every step is followed by a space, the last one too, and that trailing space must not count as
  // another step.
  for (int step = 0; step < 16; ++step) lane += chord + " ";
  std::string text = "bars: 500\ninstruments: {pad: {}}\npatterns:\n  dense: {pad: \"" + lane +
                     "\"}\narrangement:\n";
  // Each placement adds 1000 * 256 = 256000 notes: three make 768000, and the fourth reaches
  // 1024000 and passes the limit. Repeats beyond the song's end count as well; cut off at bar 500,
  // the four would make only 512000 and be accepted.
  for (int i = 0; i < 4; ++i) text += "  - {bar: 1, pattern: dense, repeat: 1000}\n";
  const ScoreParse parsed = parseScore(text, "score.yaml");
  EXPECT_FALSE(parsed.score.has_value());
  EXPECT_EQ(parsed.error,
            "score.yaml:9:5: expected at most 1000000 notes in the song, found more by this "
            "placement");
}

TEST(ScoreParser, AMissingFileSaysSo) {
  const ScoreParse parsed = readScoreFile("/nonexistent/score.yaml");
  EXPECT_FALSE(parsed.score.has_value());
  // There is no line or column, as no text was read; the path stands alone, followed by the
  // system's own words for the failure.
  EXPECT_EQ(parsed.error, "/nonexistent/score.yaml: cannot read: No such file or directory");
}

}  // namespace
}  // namespace halvik::synth
