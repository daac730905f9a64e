// Loading a project stream for drawing: the loader run with the GL state the player sets
// for it, its progress drawn through a sink.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "core/display_settings.h"
#include "graph/project_loader.h"

namespace halvik {

// The loading phase: reads the stream and precomputes every top-level operator, drawing
// progress through sink (may be null), with the GL state the start-up sets for it. Needs a
// current context. On failure returns false and error says why. A verbose project reports
// what its operators cannot do on stderr.
bool loadProject(std::span<const uint8_t> stream, const DisplaySettings& settings,
                 ProgressSink* sink, Project& project, std::string& error, bool verbose = false);
// The same for a stream read and checked already (readProjectFile's document): it is built
// without being read again.
bool loadProject(StreamDocument document, const DisplaySettings& settings, ProgressSink* sink,
                 Project& project, std::string& error, bool verbose = false);
// The checked document when there is one, else the stream.
bool loadProject(std::span<const uint8_t> stream, std::unique_ptr<StreamDocument> checked,
                 const DisplaySettings& settings, ProgressSink* sink, Project& project,
                 std::string& error, bool verbose = false);

}  // namespace halvik
