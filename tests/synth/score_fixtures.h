// Scores for the synthesizer's tests, written as score text.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "synth/score_parser.h"

namespace halvik::test {

// Parses score text that must be valid (the test fails with the parser's message if not).
inline synth::Score parsedScore(const std::string& text) {
  synth::ScoreParse parsed = synth::parseScore(text, "test.yaml");
  EXPECT_TRUE(parsed.score.has_value()) << parsed.error;
  return parsed.score ? std::move(*parsed.score) : synth::Score{};
}

}  // namespace halvik::test
