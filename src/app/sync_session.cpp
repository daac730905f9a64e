// SyncSession (see sync_session.h).
#include "app/sync_session.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <span>

#include "app/live_project.h"
#include "graph/animation.h"
#include "graph/operator_class.h"
#include "graph/stream_reader.h"
#include "graph/timeline.h"
#include "graph/value_operators.h"
#include "platform/output_file.h"
#include "project/project_text_common.h"

namespace halvik {

namespace {

// The curve of component `curve` of the parameter at payload item `item` of op (for a
// FloatOperator node: its own value); null when there is none.
AnimationOperator* curveOf(Operator* op, size_t item, size_t curve) {
  const OperatorClass* c = op != nullptr ? op->operatorClass() : nullptr;
  if (c == nullptr || item >= c->payloadFields.size()) return nullptr;
  Operator* value = nullptr;
  // An OwnValue node is itself the value, so no parameter is looked up by name; item has still
  // passed the range test above.
  if (c->payloadShape == PayloadShape::OwnValue) {
    value = op;
  } else {
    // Parameters are matched by the name of the payload field, not by position. The loop runs to
    // the end, so of two with the same name the last one counts.
    for (Operator* p : op->parameters()) {
      auto* v = dynamic_cast<ValueOperator*>(p);
      if (v != nullptr && std::strcmp(v->name(), c->payloadFields[item].name) == 0) value = p;
    }
  }
  if (value == nullptr) return nullptr;
  // A scalar value has one curve, so any index but 0 finds nothing; other values keep one scalar
  // per component among their own parameters.
  if (auto* scalar = dynamic_cast<ScalarValueOperator*>(value)) {
    return curve == 0 ? scalar->curve() : nullptr;
  }
  const std::vector<Operator*> components = value->parameters();
  if (curve >= components.size()) return nullptr;
  auto* scalar = dynamic_cast<ScalarValueOperator*>(components[curve]);
  return scalar != nullptr ? scalar->curve() : nullptr;
}

// The curve text of a track's keys, times in seconds: one interpolator for the whole curve,
// so smooth and ramp segments (and step ones among linear) become linear keys every row.
std::string curveText(const sync::SyncTrack& track, double secondsPerRow) {
  const auto& keys = track.keys();
  bool allStep = true, allLinear = true;
  // The last key's type is ignored because no segment follows it. With a single key the loop does
  // not run, both flags stay true and the curve is written as linear.
  for (size_t k = 0; k + 1 < keys.size(); ++k) {
    allStep = allStep && keys[k].type == sync::KeyType::Step;
    allLinear = allLinear && keys[k].type == sync::KeyType::Linear;
  }
  const auto number = [](double v) {
    return project_text::formatFloatBits(bitsFromFloat(float(v)));
  };
  std::string list;
  const auto add = [&](double row, double value) {
    list += (list.empty() ? "[" : ", [") + number(row * secondsPerRow) + ", " + number(value) + "]";
  };
  for (size_t k = 0; k < keys.size(); ++k) {
    add(keys[k].row, keys[k].value);
    // When all segments are of one kind the interpolator written at the end reproduces them, so
    // the keys alone are enough.
    if (allStep || allLinear || k + 1 == keys.size()) continue;
    const uint32_t next = keys[k + 1].row;
    if (keys[k].type == sync::KeyType::Step) {
      // In a mixed curve a step from row 0 to row 8 gets an extra key at row 7 with the old value,
      // so the change happens between rows 7 and 8. With adjacent rows that key would repeat the
      // one just added.
      if (next > keys[k].row + 1) add(next - 1, keys[k].value);  // holds until the row before
      continue;
    }
    if (keys[k].type == sync::KeyType::Linear) continue;
    // Both end rows are left out, since the keys themselves supply them: a smooth segment from row
    // 4 to row 8 adds rows 5, 6 and 7.
    for (uint32_t row = keys[k].row + 1; row < next; ++row) add(row, track.valueAt(row));
  }
  std::string quoted = "\"";
  for (char ch : track.name()) {
    if (ch == '"' || ch == '\\') quoted += '\\';
    quoted += ch;
  }
  quoted += '"';
  return "{sync: " + quoted + ", " + (allStep && !allLinear ? "step" : "linear") + ": [" + list +
         "]}";
}

// The offset in text of LINE:COLUMN (from 1), or npos.
size_t offsetOf(const std::string& text, long line, long column) {
  size_t at = 0;
  for (long l = 1; l < line; ++l) {
    at = text.find('\n', at);
    if (at == std::string::npos) return at;
    ++at;
  }
  at += size_t(column - 1);
  return at < text.size() ? at : std::string::npos;
}

// The end (one past the closing brace) of the flow map that opens at text[at], or npos.
size_t flowMapEnd(const std::string& text, size_t at) {
  if (at >= text.size() || text[at] != '{') return std::string::npos;
  // Braces and brackets share one depth count, and quoted ones do not count. For {a: [1, "}"]} the
  // depth goes 1, 2, 1, 0 and the result is 13, one past the last brace.
  int depth = 0;
  char quote = 0;
  for (size_t i = at; i < text.size(); ++i) {
    const char ch = text[i];
    if (quote != 0) {
      // A backslash escapes only inside double quotes. In single quotes a quote is written
      // doubled, which closes and reopens the string here and so needs no case of its own.
      if (ch == '\\' && quote == '"') {
        ++i;
      } else if (ch == quote) {
        quote = 0;
      }
      continue;
    }
    if (ch == '"' || ch == '\'') {
      quote = ch;
    } else if (ch == '{' || ch == '[') {
      ++depth;
    } else if (ch == '}' || ch == ']') {
      if (--depth == 0) return i + 1;
    }
  }
  return std::string::npos;
}

}  // namespace

// Works in two passes: first every replacement is collected against the text as read, then each
// touched file is written once. A curve that cannot be placed is reported and skipped while the
// others are still saved, but the result is then false. Row times use the tempo that bind stored.
bool SyncSession::saveTracks() {
  if (live_ == nullptr) return false;
  const double secondsPerRow = secondsPerBeat_ / rowsPerBeat_;
  // file -> (offset, end, text) replacements.
  struct Edit {
    size_t at, end;
    std::string text;
  };
  std::map<std::string, std::vector<Edit>> edits;
  std::map<std::string, std::string> texts;
  std::vector<std::string> problems;
  int saved = 0;
  for (const SourcePlaces::SyncCurve& s : live_->syncCurves()) {
    const auto& tracks = link_.tracks();
    const auto track = std::find_if(tracks.begin(), tracks.end(),
                                    [&](const sync::SyncTrack& t) { return t.name() == s.track; });
    if (track == tracks.end() || track->keys().empty()) continue;
    // FILE:LINE:COLUMN, the file's name possibly holding colons.
    const size_t c2 = s.place.rfind(':');
    const size_t c1 = c2 == std::string::npos ? c2 : s.place.rfind(':', c2 - 1);
    if (c1 == std::string::npos) continue;
    const std::string file = s.place.substr(0, c1);
    // atol stops at the colon before the column, so the line number needs no substring of its own.
    const long line = std::atol(s.place.c_str() + c1 + 1);
    const long column = std::atol(s.place.c_str() + c2 + 1);
    // A file is read once however many curves it holds, so all its offsets refer to the same text.
    if (texts.count(file) == 0) {
      // Binary mode keeps the line endings as they are, so the offsets match the bytes and the
      // rest of the text is written back unchanged.
      std::ifstream in(file, std::ios::binary);
      if (!in) {
        problems.push_back(file + ": cannot read it");
        continue;
      }
      texts[file] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    const std::string& text = texts[file];
    const size_t at = offsetOf(text, line, column);
    const size_t end = at == std::string::npos ? at : flowMapEnd(text, at);
    if (end == std::string::npos) {
      problems.push_back(s.place + ": the track " + s.track +
                         " is not written as {sync: ...} on its line, so it is not saved");
      continue;
    }
    edits[file].push_back({at, end, curveText(*track, secondsPerRow)});
    ++saved;
  }
  bool ok = problems.empty();
  for (auto& [file, list] : edits) {
    std::string text = texts[file];
    // Replacing from the back of the file forwards keeps the remaining offsets valid, since new
    // text may be longer or shorter than the old.
    std::sort(list.begin(), list.end(), [](const Edit& a, const Edit& b) { return a.at > b.at; });
    for (const Edit& e : list) text.replace(e.at, e.end - e.at, e.text);
    std::string error;
    if (!writeOutputFile(
            file, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), error)) {
      problems.push_back(error);
      ok = false;
    }
  }
  if (log_ != nullptr) {
    for (const std::string& p : problems) std::fprintf(log_, "halvik: sync: %s\n", p.c_str());
    std::fprintf(log_, "halvik: sync: saved %d track%s into the project\n", saved,
                 saved == 1 ? "" : "s");
  }
  return ok;
}

bool SyncSession::connect() {
  std::string error;
  if (link_.connect(endpoint_, error)) {
    if (log_ != nullptr) {
      std::fprintf(log_, "halvik: sync: connected to the editor at %s:%u\n", endpoint_.host.c_str(),
                   unsigned(endpoint_.port));
    }
    return true;
  }
  if (log_ != nullptr) std::fprintf(log_, "halvik: %s; playing without it\n", error.c_str());
  return false;
}

// Keeps a pointer to live and raw pointers to its curves, so it must run again after each load
// before apply or saveTracks is called, and live must outlast their use.
void SyncSession::bind(LiveProject& live) {
  live_ = &live;
  bindings_.clear();
  secondsPerBeat_ = live.outline().barTempo().secondsPerBeat();
  rowsPerBeat_ = live.syncRowsPerBeat().value_or(kRowsPerBeat);
  auto& operators = live.project().operators;
  for (const SourcePlaces::SyncCurve& s : live.syncCurves()) {
    // Node numbers start at 1, and graph 1 follows the loading operators in the list: with 10 of
    // those, its node 3 is at 10 + 3 - 1 = 12. A node below 1 gives a meaningless position, which
    // the next line rejects before use.
    const size_t position = (s.graph == 1 ? live.loadingOperatorCount() : 0) + size_t(s.node) - 1;
    if (s.node < 1 || position >= operators.size()) continue;
    AnimationOperator* curve = curveOf(operators[position].get(), s.item, s.curve);
    if (curve == nullptr) continue;
    bindings_.push_back({link_.trackIndex(s.track), curve});
  }
}

bool SyncSession::poll(MusicClock& clock) {
  const sync::LinkEvents events = link_.poll();
  bool changed = events.keysChanged;
  if (events.paused) {
    if (*events.paused && !clock.isPaused()) clock.pause();
    if (!*events.paused && clock.isPaused()) clock.resume();
    changed = true;
  }
  if (events.row) {
    // Rounding up to the clock's millisecond keeps the seek on the asked row. With 0.5 s per beat
    // and 8 rows, row 1 is at 0.0625 s; 0.063 s is row 1.008, while 0.062 s would still be row 0.
    clock.seek(playPositionAtOrAfter(secondsAt(double(*events.row))));
    changed = true;
  }
  if (events.save) saveTracks();
  if (events.lost && log_ != nullptr) {
    std::fprintf(log_, "halvik: sync: %s; its last keys stay in force\n",
                 events.lostReason.c_str());
  }
  return changed;
}

void SyncSession::apply(float t) {
  // The row keeps its fraction, so values also move between whole rows.
  const double row = rowAt(double(t));
  for (const Binding& b : bindings_) {
    const sync::SyncTrack& track = link_.tracks()[size_t(b.track)];
    if (track.keys().empty()) continue;  // the curve as written
    AnimationOperator& curve = *b.curve;
    AnimationKey key;
    key.value = float(track.valueAt(row));
    // A curve that already holds just this value is left alone, so a steady track does not
    // invalidate it every frame.
    if (curve.keys.size() == 1 && curve.keys[0].value == key.value && curve.keys[0].time == 0.0f) {
      continue;
    }
    curve.keys.assign(1, key);  // one key: the value at every time
    curve.setBeforeMapping(0);
    curve.setAfterMapping(0);
    // The keys were just replaced, so tangents prepared for the old ones no longer apply.
    curve.tangentsReady = false;
    curve.invalidate();
  }
}

void SyncSession::reportRow(double position) {
  // The small addition keeps a position on a row start from falling to the row before through
  // rounding, as 11.9999999999 would. Negative rows become 0 before the cast, because converting a
  // negative double to an unsigned type is undefined.
  link_.reportRow(uint32_t(std::max(0.0, std::floor(rowAt(position) + 1e-9))));
}

}  // namespace halvik
