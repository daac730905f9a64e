// What each operator class means to an author, beside the class descriptions (which hold
// every fact the stream, the text format and the checks need): one sentence of what the
// class does, each parameter's meaning with its unit and range, and a small project that
// shows it. `halvik-tool docs` merges both into the class reference; a test compiles every
// example and checks every note names a class and parameters that exist.
#pragma once

#include <span>
#include <string_view>

namespace halvik {

struct ParameterNote {
  const char* name;     // as in the class description
  const char* meaning;  // with its unit and range
};

struct ClassNote {
  const char* className;
  const char* summary;  // one sentence
  std::span<const ParameterNote> parameters;
  const char* example;  // a whole project text, compiled by the docs test
};

std::span<const ClassNote> classNotes();
const ClassNote* classNote(std::string_view className);

}  // namespace halvik
