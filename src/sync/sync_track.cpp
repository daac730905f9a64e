// SyncTrack (see sync_track.h).
#include "sync/sync_track.h"

#include <algorithm>

namespace halvik::sync {

namespace {

// Compares a key with a bare row, so lower_bound can search by row without building a key.
auto rowLess = [](const TrackKey& key, uint32_t row) { return key.row < row; };

}  // namespace

void SyncTrack::setKey(const TrackKey& key) {
  const auto at = std::lower_bound(keys_.begin(), keys_.end(), key.row, rowLess);
  if (at != keys_.end() && at->row == key.row) {
    *at = key;
  } else {
    // lower_bound stops at the first key whose row is not smaller, so inserting there keeps the
    // keys sorted, which both searches rely on.
    keys_.insert(at, key);
  }
}

void SyncTrack::deleteKey(uint32_t row) {
  const auto at = std::lower_bound(keys_.begin(), keys_.end(), row, rowLess);
  if (at != keys_.end() && at->row == row) keys_.erase(at);
}

double SyncTrack::valueAt(double row) const {
  if (keys_.empty()) return 0.0;
  if (row <= double(keys_.front().row)) return keys_.front().value;
  if (row >= double(keys_.back().row)) return keys_.back().value;
  // The last key at or before row, and the one after it.
  const auto next = std::upper_bound(keys_.begin(), keys_.end(), row,
                                     [](double r, const TrackKey& key) { return r < key.row; });
  // For a row strictly between the first and last key, next has a neighbour on both sides, and
  // rows are unique, so the division below is never by zero.
  const TrackKey& a = *(next - 1);
  const TrackKey& b = *next;
  // With keys 2 at row 8 and 6 at row 16, row 10 gives t = 0.25: Linear yields 3, Smooth 2.625,
  // Ramp 2.25.
  double t = (row - double(a.row)) / (double(b.row) - double(a.row));
  switch (a.type) {
    case KeyType::Step:
      return a.value;
    case KeyType::Linear:
      break;
    case KeyType::Smooth:
      t = t * t * (3.0 - 2.0 * t);
      break;
    case KeyType::Ramp:
      t = t * t;
      break;
  }
  return double(a.value) + (double(b.value) - double(a.value)) * t;
}

}  // namespace halvik::sync
