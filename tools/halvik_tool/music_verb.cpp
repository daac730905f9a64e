// The music verb: renders a score with the synthesizer and writes it as Ogg Vorbis (the
// player's soundtrack) and/or a float WAV file, each under a temporary name renamed when
// complete. A summary (length, loudness, peak) goes to out; with --report also a table of
// the sections' loudness and the instruments' levels. Progress goes to stderr (a bar on a
// terminal, a few lines in a log when the work is long).
#include <CLI/CLI.hpp>
#include <cstdio>
#include <iomanip>
#include <ostream>
#include <sstream>

#include "halvik_tool/tool.h"
#include "platform/output_file.h"
#include "platform/progress_report.h"
#include "project/project_file.h"
#include "synth/ogg_writer.h"
#include "synth/renderer.h"
#include "synth/score_parser.h"

namespace halvik::tool {

namespace {

// Formats into a stream of its own and returns text, so the one-decimal setting stays out of the
// caller's stream and a column width applies to the whole value. -14.26 gives "-14.3"; anything at
// or below -199 counts as silence and gives "-inf".
std::string decibels(double value) {
  if (value <= -199.0) return "-inf";
  std::ostringstream text;
  text << std::fixed << std::setprecision(1) << value;
  return text.str();
}

// Leaves fixed notation and the last precision set on the caller's stream.
void printReport(const synth::Score& score, const synth::RenderReport& r, bool details,
                 std::ostream& out) {
  // The precision drops to 0 before the tempo, so 120.4 BPM prints as 120.
  out << std::fixed << std::setprecision(2) << score.seconds() << " s, " << score.bars
      << " bars at " << std::setprecision(0) << score.tempo << " BPM; loudness "
      << decibels(r.loudness) << " LUFS, peak " << decibels(r.peakDb) << " dBFS, "
      << r.clippedSamples << " clipped samples; master gain " << decibels(r.masterGainDb)
      << " dB, limiter down to " << decibels(r.limiterReductionDb) << " dB\n";
  if (!details) return;
  if (!r.sections.empty()) {
    out << "\nsection         bar  loudness LUFS  loudest 3 s LUFS\n";
    for (const synth::SectionReport& s : r.sections) {
      // The widths 14, 5, 15 and 18 match the header's columns. A width holds for one value only,
      // hence one before each; a name longer than 14 characters pushes its row to the right.
      out << std::left << std::setw(14) << s.name << std::right << std::setw(5) << s.bar
          << std::setw(15) << decibels(s.loudness) << std::setw(18) << decibels(s.maxShortTerm)
          << "\n";
    }
  }
  out << "\ninstrument      notes  sounds  peak dBFS  rms dBFS (while it sounds)\n";
  for (const synth::InstrumentReport& i : r.instruments) {
    // The share is a fraction, rounded to a whole percentage by adding a half and truncating:
    // 0.256 becomes 26.1, then 26. Its width of 7 plus the percent sign fills the eight characters
    // of the "sounds" column.
    out << std::left << std::setw(14) << i.name << std::right << std::setw(7) << i.notes
        << std::setw(7) << int(i.share * 100.0f + 0.5f) << "%" << std::setw(11)
        << decibels(i.peakDb) << std::setw(10) << decibels(i.rmsDb) << "\n";
  }
}

// Prints the failure itself, so callers only have to return their exit code.
bool write(const std::string& path, const std::vector<uint8_t>& bytes, std::ostream& err) {
  std::string error;
  if (writeOutputFile(path, bytes, error)) return true;
  err << "halvik-tool: " << error << "\n";
  return false;
}

}  // namespace

// The options are bound to the fields of `music` by reference and filled during parsing, so
// `music` must outlive the app's parse.
CLI::App* addMusicCommand(CLI::App& app, MusicOptions& music) {
  CLI::App* command =
      app.add_subcommand("music", "Render a score with the synthesizer into Ogg Vorbis or WAV");
  command->add_option("SCORE", music.input, "The score (YAML)")->required()->type_name("FILE");
  command->add_option("-o,--output", music.output, "The Ogg Vorbis file")
      ->check(outputFileName())
      ->type_name("FILE");
  command->add_option("--wav", music.wav, "A 32-bit float WAV file, to listen without encoding")
      ->check(outputFileName())
      ->type_name("FILE");
  // One name per --solo: otherwise the list would also take the words after it, and in "--solo
  // bass song.yaml" the score would be read as a second instrument.
  command->add_option("--solo", music.solo, "Only this instrument (repeatable)")
      ->type_name("NAME")
      ->allow_extra_args(false);
  command->add_option("--quality", music.quality, "Vorbis quality (default 0.5)")
      ->check(CLI::Range(-0.1f, 1.0f));
  command->add_flag("--report", music.report,
                    "Print the sections' loudness and the instruments' levels");
  command->add_flag("--quiet", music.quiet, "No progress and no summary");
  return command;
}

int musicVerb(const MusicOptions& options, std::ostream& out, std::ostream& err) {
  if (options.output.empty() && options.wav.empty()) {
    err << "halvik-tool: music: give -o FILE.ogg, --wav FILE.wav or both\n";
    return kUsageError;
  }
  const synth::ScoreParse parsed = synth::readScoreFile(options.input);
  if (!parsed.score) {
    err << parsed.error << "\n";
    return kInvalidInput;
  }
  const synth::Score& score = *parsed.score;
  // Checked before rendering, so a mistyped name costs no rendering time.
  for (const std::string& name : options.solo) {
    if (score.findInstrument(name) < 0) {
      err << "halvik-tool: music: --solo " << name << ": the score has no such instrument\n";
      return kInvalidInput;
    }
  }

  std::FILE* progressOut = options.quiet ? nullptr : stderr;
  ProgressReport rendering(progressOut, {"music: render"});
  synth::RenderOptions render;
  render.progress = [&](double done) { rendering.update(done); };
  // The first pass runs while render.solo is still empty and so measures the whole mix; only its
  // master gain is kept. Setting the solo before it would derive the gain from the soloed
  // instruments alone. The price is a second rendering.
  if (!options.solo.empty()) {
    // A solo plays at the level it has in the full mix.
    render.masterGainDb = synth::renderScore(score, render).report.masterGainDb;
    render.solo = options.solo;
  }
  const synth::Rendering song = synth::renderScore(score, render);
  rendering.finish();
  const size_t frames = song.left.size();

  // The WAV comes first and stays in place if the Ogg encoding fails afterwards.
  if (!options.wav.empty()) {
    if (!write(options.wav, synth::wavFile(song.left.data(), song.right.data(), frames), err)) {
      return kInvalidInput;
    }
  }
  if (!options.output.empty()) {
    synth::OggSettings ogg;
    ogg.quality = options.quality;
    ogg.title = score.title;
    std::vector<uint8_t> bytes;
    std::string error;
    ProgressReport encoding(progressOut, {"music: encode"});
    // Encodes into memory, so a failed encoding never touches the output path.
    const bool encoded =
        synth::encodeOggVorbis(song.left.data(), song.right.data(), frames, ogg, bytes, error,
                               [&](double done) { encoding.update(done); });
    // Finished before the result is looked at, so the progress display is closed ahead of an error
    // message.
    encoding.finish();
    if (!encoded) {
      err << "halvik-tool: " << error << "\n";
      return kInvalidInput;
    }
    if (!write(options.output, bytes, err)) return kInvalidInput;
  }
  // --quiet wins over --report. With --solo the figures describe the soloed rendering, not the
  // full mix.
  if (!options.quiet) printReport(score, song.report, options.report, out);
  return kOk;
}

}  // namespace halvik::tool
