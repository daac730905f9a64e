// ProjectComposition (see project_composition.h).
#include "project/project_composition.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "project/project_text_yaml.h"

namespace halvik::project_text {

namespace {

const std::vector<std::string> kSections = {"loading", "loadingConnections",
                                            "main",    "connections",
                                            "tracks",  "settings",
                                            "raw",     "include",
                                            "tempo",   "parts",
                                            "music",   "length",
                                            "sync"};
// Sections the whole project holds once.
const std::vector<std::string> kOnce = {"tempo", "loading", "settings", "raw"};
// Facts of the whole project that only its root file states.
const std::vector<std::string> kRootOnly = {"raw", "music", "length", "sync"};
// Files including files including files... deeper than this is surely a mistake (and keeps
// a loop through links that the names do not show from running away).
constexpr size_t kMaxIncludeDepth = 32;

bool contains(const std::vector<std::string>& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

// Works on the text alone: "parts/../a.yaml" becomes "a.yaml" without a look at the disk. Two
// names that reach one file through a link therefore stay different.
std::string normalName(const std::string& name) {
  return std::filesystem::path(name).lexically_normal().string();
}

}  // namespace

void ProjectComposition::read(std::string_view text, const std::string& fileName) {
  std::vector<std::string> chain;
  readFile(text, fileName, chain);
}

const std::vector<SectionValue>& ProjectComposition::values(std::string_view section) const {
  // An absent section yields this shared empty list, so callers can loop without a check.
  static const std::vector<SectionValue> kNone;
  const auto at = sections_.find(section);
  return at != sections_.end() ? at->second : kNone;
}

// Gives the first entry or null; for a section that may repeat across files, the later ones are
// reachable only through values().
const SectionValue* ProjectComposition::single(std::string_view section) const {
  const std::vector<SectionValue>& list = values(section);
  return list.empty() ? nullptr : &list.front();
}

void ProjectComposition::readFile(std::string_view text, const std::string& name,
                                  std::vector<std::string>& chain) {
  // The position in files_ is the file's number, stored with each section value; the root gets 0,
  // which the root-only checks rely on. chain holds the files being read at this moment, from the
  // root down, while files_ keeps those already finished too.
  const size_t file = files_.size();
  files_.push_back(name);
  texts_.emplace_back(text);
  chain.push_back(normalName(name));
  YAML::Node root;
  try {
    root = YAML::Load(std::string(text));
  } catch (const YAML::Exception& e) {
    // The parser knows the place but was given only a string, so the file's name is added here.
    throw TextError{name, e.mark, "invalid YAML: " + e.msg};
  }
  roots_.push_back(root);
  std::optional<YAML::Node> includes;
  inFile(name, [&] {
    if (!root.IsMap() && !root.IsNull()) {
      fail(root, file == 0 ? "expected a project: a mapping with loading, main, connections, "
                             "tracks and settings, found " +
                                 describeNode(root)
                           : "expected a project fragment: a mapping with main, connections, "
                             "tracks and other sections, found " +
                                 describeNode(root));
    }
    includes = readSections(root, file);
  });
  // Includes are read after the file's own sections are stored, so in each section's list a file's
  // own values come before those of its includes.
  if (includes) readIncludes(*includes, file, chain);
  chain.pop_back();
}

std::optional<YAML::Node> ProjectComposition::readSections(const YAML::Node& root, size_t file) {
  std::optional<YAML::Node> includes;
  for (const auto& [key, value] : entriesOf(root, "a project mapping")) {
    const YAML::Node keyNode = keyNodeOf(root, key);
    if (!contains(kSections, key)) {
      fail(keyNode, "unknown section '" + key + "'; expected one of " + joinNames(kSections));
    }
    if (key == "include") {
      includes.emplace(value);
      continue;
    }
    // raw is in kRootOnly as well; testing it first gives the more telling message.
    if (key == "raw" && file != 0) {
      fail(keyNode, "'raw' holds stored words of a whole stream and belongs in the root file");
    }
    if (contains(kRootOnly, key) && file != 0) {
      fail(keyNode, "'" + key + "' is a fact of the whole project and belongs in the root file");
    }
    std::vector<SectionValue>& list = sections_[key];
    // sections_ spans the files read so far, so a second 'tempo' in an include is caught as well,
    // and the message points to the first.
    if (contains(kOnce, key) && !list.empty()) {
      fail(keyNode, "the project holds one '" + key + "', and it is already given at " +
                        placeOf(files_[list.front().file], list.front().key.Mark()));
    }
    list.push_back({keyNode, value, file});
  }
  return includes;
}

void ProjectComposition::readIncludes(const YAML::Node& list, size_t file,
                                      std::vector<std::string>& chain) {
  const std::string including = files_[file];  // a copy: reading includes adds to files_
  if (list.IsNull()) return;
  std::vector<YAML::Node> paths;
  // The list is checked as a whole before the first file is read, so a malformed later item is
  // reported before any include is opened.
  inFile(including, [&] {
    for (const YAML::Node& item : sequenceOf(list, "a list of files to include")) {
      scalarOf(item, "the path of a project file to include");
      paths.push_back(item);
    }
  });
  const std::filesystem::path folder = std::filesystem::path(including).parent_path();
  for (const YAML::Node& item : paths) {
    const std::string& written = item.Scalar();
    const std::filesystem::path given(written);
    // A relative name counts from the folder of the including file: "../lib/b.yaml" in
    // "songs/a.yaml" becomes "lib/b.yaml".
    const std::string name = normalName((given.is_absolute() ? given : folder / given).string());
    const std::string& identity = name;
    inFile(including, [&] {
      // Must come before the check for files read already: a file still open in chain is in files_
      // too, and would be skipped there in silence instead of reported. When a includes b and b
      // includes a, the message shows "a -> b -> a".
      if (contains(chain, identity)) {
        std::string cycle;
        for (auto at = std::find(chain.begin(), chain.end(), identity); at != chain.end(); ++at) {
          cycle += *at + " -> ";
        }
        fail(item, "the includes run in a circle: " + cycle + identity);
      }
      // The root counts: with 32 files open, an include in the 32nd is refused.
      if (chain.size() >= kMaxIncludeDepth) {
        fail(item, "includes nest more than " + std::to_string(kMaxIncludeDepth) + " files deep");
      }
    });
    // Read once: a second include of a file (a shared palette, say) adds nothing.
    bool seen = false;
    // files_ holds the root's name as given, so names are normalised before comparing.
    for (const std::string& f : files_) seen = seen || normalName(f) == identity;
    if (seen) continue;
    std::string text, reason;
    inFile(including, [&] {
      if (!readFile_) fail(item, "included files cannot be read here");
      if (!readFile_(name, text, reason)) {
        files_.push_back(name);
        fail(item, "cannot read '" + written + "': " + reason);
      }
    });
    readFile(text, name, chain);
  }
}

}  // namespace halvik::project_text
