// Reading the YAML nodes of the text project format: errors located at a node (and, once
// known, in a file), and the scalars, numbers, lists, mappings and times the format is made
// of. Shared by the composition of a project from its files and by the compiler.
#pragma once

#include <yaml-cpp/yaml.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "graph/project_annotations.h"
#include "yaml_support/yaml_support.h"

namespace halvik::project_text {

// A compile error, at a node (see yaml_support); its file is filled in by inFile.
using TextError = yaml_support::NodeError;
using yaml_support::describeNode;
using yaml_support::fail;
using yaml_support::located;
using yaml_support::placeOf;
using yaml_support::scalarOf;

// Runs f; an error of f that names no file yet is put in file.
template <class F>
void inFile(const std::string& file, F&& f) {
  try {
    f();
  } catch (TextError& e) {
    if (e.file.empty()) e.file = file;
    throw;
  }
}

std::string joinNames(const std::vector<std::string>& names);

int64_t integerOf(const YAML::Node& node, int64_t low, int64_t high, const char* expected);
uint32_t floatBitsOf(const YAML::Node& node, const char* expected = "a number");
uint32_t indexOf(const YAML::Node& node, const char* expected);
YAML::Node sequenceOf(const YAML::Node& node, const char* expected);

// The entries of a mapping in order, with duplicate keys rejected; a null node has none.
std::vector<std::pair<std::string, YAML::Node>> entriesOf(const YAML::Node& node,
                                                          const char* expected);
// The key node of an entry of a mapping (for messages about the key itself).
YAML::Node keyNodeOf(const YAML::Node& map, const std::string& key);

// A time in seconds as float32 bits: a number (as floatBitsOf), or "B:b" (bar B, beat b,
// both from 1) at the tempo, which must then be given.
uint32_t timeBitsOf(const YAML::Node& node, const std::optional<Tempo>& tempo,
                    const char* expected);

}  // namespace halvik::project_text
