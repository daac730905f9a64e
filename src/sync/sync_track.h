// SyncTrack: one value an editor of the sync trackers drives, as keys on rows (a row is a
// fraction of a beat). Between two keys the value goes from the first key's value to the
// next one's by the first key's type; before the first key it is the first key's value,
// after the last the last one's, and a track without keys is 0 (as the editors show it).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace halvik::sync {

enum class KeyType : uint8_t {
  Step = 0,    // holds until the next key
  Linear = 1,  // a straight line to the next key
  Smooth = 2,  // eases in and out: t * t * (3 - 2 t)
  Ramp = 3,    // accelerates: t * t
};
constexpr int kKeyTypeCount = 4;

struct TrackKey {
  uint32_t row = 0;
  float value = 0.0f;
  KeyType type = KeyType::Step;
  bool operator==(const TrackKey&) const = default;
};

class SyncTrack {
 public:
  explicit SyncTrack(std::string name = {}) : name_(std::move(name)) {}

  const std::string& name() const { return name_; }
  // Sorted by row, one key per row.
  const std::vector<TrackKey>& keys() const { return keys_; }

  // Puts the key on its row (replacing a key there).
  void setKey(const TrackKey& key);
  // Removes the key on row, if any.
  void deleteKey(uint32_t row);

  // The value at a (fractional) row.
  double valueAt(double row) const;

 private:
  std::string name_;
  std::vector<TrackKey> keys_;
};

}  // namespace halvik::sync
