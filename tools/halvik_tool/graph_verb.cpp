// The graph verb: the operator graph of a project as a picture, laid out by Graphviz. One box
// per operator (label, class and stream index), an arrow from each input to the operator
// that takes it (numbered when an operator takes several; connections in blue), a dotted
// arrow for each parameter link (named after the parameter), and the clips of every track
// (named, when the project names it; times in bars and beats at the project's tempo, else in
// seconds), each pointing at its operator. The DOT text is written as it is, or handed to the `dot`
// program (started with an argument vector, never a shell) for SVG, PNG or PDF.
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <vector>

#include "graph/project_annotations.h"
#include "graph/stream_reader.h"
#include "halvik_tool/tool.h"
#include "platform/output_file.h"
#include "project/operator_catalog.h"
#include "project/project_file.h"
#include "project/project_text_common.h"

extern char** environ;

namespace halvik::tool {

namespace {

namespace fs = std::filesystem;

// A DOT string: quotes and backslashes escaped, line breaks as \n.
std::string dotString(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string seconds(uint32_t bits) {
  return project_text::formatFloatBits(bits);
}

// Every input of each operator in order: its children, with the connections inserted where
// the loader inserts them. inputs[i] belongs to stream index i + 1.
struct InputEdge {
  int32_t source = 0;
  bool connection = false;
};

std::vector<std::vector<InputEdge>> inputsOf(const StreamGraph& graph) {
  std::vector<std::vector<InputEdge>> inputs(graph.nodes.size());
  for (size_t i = 0; i < graph.nodes.size(); ++i) {
    for (int32_t child : graph.nodes[i].children) inputs[i].push_back({child, false});
  }
  for (const ConnectionRecord& c : graph.connections.connections) {
    auto& list = inputs[size_t(c.target - 1)];
    list.insert(list.begin() + std::min<size_t>(c.position, list.size()), {c.source, true});
  }
  return inputs;
}

// The operators the one at `from` depends on, itself included: through inputs and links.
std::set<int32_t> reachableFrom(const StreamGraph& graph,
                                const std::vector<std::vector<InputEdge>>& inputs, int32_t from) {
  std::set<int32_t> seen;
  std::vector<int32_t> open = {from};
  while (!open.empty()) {
    const int32_t index = open.back();
    open.pop_back();
    if (!seen.insert(index).second) continue;
    for (const InputEdge& input : inputs[size_t(index - 1)]) open.push_back(input.source);
    for (const PayloadItem& item : graph.node(index).payload) {
      if (item.kind == PayloadItem::Kind::Value && item.value.mode == 2 &&
          designatesOperator(item.value.link, int32_t(graph.nodes.size()))) {
        open.push_back(item.value.link);
      }
    }
  }
  return seen;
}

// Node, input and link statements of one graph; `prefix` keeps the two graphs' names apart.
void writeGraph(std::string& dot, const StreamGraph& graph, const char* prefix,
                const std::map<int32_t, std::string>& labels, const std::set<int32_t>* only) {
  const auto inputs = inputsOf(graph);
  const auto included = [&](int32_t index) { return only == nullptr || only->count(index) > 0; };
  const auto name = [&](int32_t index) { return prefix + std::to_string(index); };
  for (int32_t i = 1; i <= int32_t(graph.nodes.size()); ++i) {
    if (!included(i)) continue;
    const OperatorClass* c = operatorCatalog().find(graph.node(i).typeId);
    std::string text = std::string(c != nullptr ? c->className : "?") + " #" + std::to_string(i);
    if (const auto label = labels.find(i); label != labels.end())
      text = label->second + "\n" + text;
    dot += "  " + name(i) + " [label=" + dotString(text) + "];\n";
  }
  for (int32_t i = 1; i <= int32_t(graph.nodes.size()); ++i) {
    if (!included(i)) continue;
    const auto& list = inputs[size_t(i - 1)];
    for (size_t k = 0; k < list.size(); ++k) {
      dot += "  " + name(list[k].source) + " -> " + name(i);
      std::string attributes;
      if (list.size() > 1) attributes += "headlabel=" + dotString(std::to_string(k));
      if (list[k].connection) {
        attributes += std::string(attributes.empty() ? "" : ", ") + "color=\"#3060c0\"";
      }
      dot += attributes.empty() ? ";\n" : " [" + attributes + "];\n";
    }
    for (const PayloadItem& item : graph.node(i).payload) {
      if (item.kind != PayloadItem::Kind::Value || item.value.mode != 2) continue;
      dot += "  " + name(item.value.link) + " -> " + name(i) +
             " [style=dotted, label=" + dotString(item.name) + "];\n";
    }
  }
}

// The tracks as tables of their clips (a row per clip, a port per row), each clip pointing at
// its operator. Tables rather than records: dot loses edges between records and neighbours
// of the same rank.
// A clip's time: bar and beat at the tempo, else seconds.
std::string clipTime(uint32_t bits, const std::optional<Tempo>& tempo) {
  if (tempo) {
    const std::string barBeat = formatBarBeat(*tempo, floatFromBits(bits));
    if (!barBeat.empty()) return barBeat;
  }
  return seconds(bits);
}

// HTML text for a table cell: the markup characters escaped.
std::string htmlText(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

void writeTracks(std::string& dot, const StreamDocument& doc, const GraphNames& names,
                 const std::set<int32_t>* only) {
  dot += "  subgraph cluster_tracks {\n    label=\"tracks\";\n    color=\"#909090\";\n";
  std::string edges;
  for (size_t t = 0; t < doc.tracks.size(); ++t) {
    const std::string track = "track" + std::to_string(t + 1);
    std::string rows;
    const auto& clips = doc.tracks[t].clips;
    for (size_t k = 0; k < clips.size(); ++k) {
      if (only != nullptr && only->count(clips[k].operatorIndex) == 0) continue;
      const std::string port = "c" + std::to_string(k);
      // Times are digits, signs, points, colons and exponents: nothing to escape in HTML.
      rows += "<tr><td port=\"" + port + "\">" + clipTime(clips[k].startBits, names.tempo) + " - " +
              clipTime(clips[k].endBits, names.tempo) + (names.tempo ? "" : " s") + "</td></tr>";
      edges += "  m" + std::to_string(clips[k].operatorIndex) + " -> " + track + ":" + port +
               " [style=dashed, color=\"#909090\", arrowhead=none];\n";
    }
    if (rows.empty()) continue;
    const std::string trackName = t < names.trackNames.size() && !names.trackNames[t].empty()
                                      ? "<br/>" + htmlText(names.trackNames[t])
                                      : std::string();
    dot += "    " + track +
           " [shape=plain, label=<<table border=\"0\" cellborder=\"1\" cellspacing=\"0\" "
           "cellpadding=\"3\"><tr><td><b>track " +
           std::to_string(t + 1) + "</b>" + trackName + "</td></tr>" + rows + "</table>>];\n";
  }
  dot += "  }\n" + edges;
}

// Runs a program with an argument vector, reading input on its standard input and writing
// its standard output into the descriptor output; its exit code, or -1 with error set when it
// could not be started or did not end normally.
int runProgram(const std::vector<std::string>& arguments, const std::string& input, int output,
               std::string& error) {
  // The input from an anonymous file: nothing to name, nothing to clean up.
  const int source = memfd_create("halvik-graph", MFD_CLOEXEC);
  if (source < 0 || ::write(source, input.data(), input.size()) != ssize_t(input.size()) ||
      lseek(source, 0, SEEK_SET) != 0) {
    error = std::string("cannot hold the graph's text: ") + std::strerror(errno);
    if (source >= 0) close(source);
    return -1;
  }
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, source, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
  pid_t pid = -1;
  const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(source);
  if (started != 0) {
    error = "cannot start " + arguments[0] + ": " + std::strerror(started);
    return -1;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status)) {
    error = arguments[0] + " ended abnormally";
    return -1;
  }
  return WEXITSTATUS(status);
}

// Lays the DOT text out with `dot` into output (format svg, png or pdf), which dot writes as
// its standard output into the output file (platform/output_file.h).
int renderWithDot(const std::string& dot, const std::string& output, const std::string& format,
                  std::ostream& err) {
  OutputFile file;
  std::string error;
  if (!file.open(output, error)) {
    err << "halvik-tool: " << error << "\n";
    return kInvalidInput;
  }
  const int code = runProgram({"dot", "-T" + format}, dot, file.fd(), error);
  if (code != 0) {
    if (code < 0) {
      err << "halvik-tool: graph: " << error
          << (error.find("No such file") != std::string::npos ? " (install the graphviz package)"
                                                              : "")
          << "\n";
    } else {
      err << "halvik-tool: graph: dot failed (exit code " << code << "); nothing was written\n";
    }
    return kInvalidInput;
  }
  if (!file.commit(error)) {
    err << "halvik-tool: " << error << "\n";
    return kInvalidInput;
  }
  return kOk;
}

}  // namespace

std::string operatorGraphDot(const StreamDocument& doc, const GraphNames& names, int32_t from) {
  std::map<int32_t, std::string> labels;
  for (const auto& [label, index] : names.mainLabels) labels.emplace(index, label);
  std::string dot =
      "digraph project {\n"
      "  rankdir=LR;\n"
      "  graph [fontname=\"DejaVu Sans\", fontsize=11];\n"
      "  node [shape=box, style=rounded, fontname=\"DejaVu Sans\", fontsize=10];\n"
      "  edge [fontname=\"DejaVu Sans\", fontsize=9];\n";
  std::set<int32_t> reachable;
  if (from > 0) reachable = reachableFrom(doc.main, inputsOf(doc.main), from);
  const std::set<int32_t>* only = from > 0 ? &reachable : nullptr;
  if (from == 0 && !doc.loading.nodes.empty()) {
    dot += "  subgraph cluster_loading {\n  label=\"loading screen\";\n  color=\"#909090\";\n";
    writeGraph(dot, doc.loading, "l", names.loadingLabels, nullptr);
    dot += "  }\n";
  }
  writeGraph(dot, doc.main, "m", labels, only);
  if (!doc.tracks.empty()) writeTracks(dot, doc, names, only);
  return dot + "}\n";
}

int graphVerb(const GraphOptions& options, std::ostream& out, std::ostream& err) {
  const std::string extension = fs::path(options.output).extension().string();
  const bool toDot =
      options.output.empty() || options.output == "-" || extension == ".dot" || extension == ".gv";
  if (!toDot && extension != ".svg" && extension != ".png" && extension != ".pdf") {
    err << "halvik-tool: graph: " << options.output
        << ": the name must end in .svg, .png, .pdf or .dot\n"
        << "Try 'halvik-tool graph --help' for more information.\n";
    return kUsageError;
  }
  const ProjectFile project = readProjectFile(options.input, operatorCatalog(), false);
  if (project.document == nullptr) {
    err << project.error << "\n";
    return kInvalidInput;
  }
  int32_t from = 0;
  if (!options.from.empty() && !findMainOperator(project, options.input, options.from, from, err)) {
    return kInvalidInput;
  }
  // The loading graph's labels are kept in the stream's annotations, when it has them.
  const std::optional<ProjectAnnotations> annotations = findProjectAnnotations(project.bytes);
  GraphNames names;
  names.mainLabels = project.mainLabels;
  names.trackNames = project.trackNames;
  if (annotations) {
    names.loadingLabels = annotations->loadingLabels;
    names.tempo = annotations->tempo;
  }
  const std::string dot = operatorGraphDot(*project.document, names, from);
  if (toDot) return writeOutput(options.output, dot, out, err);
  return renderWithDot(dot, options.output, extension.substr(1), err);
}

}  // namespace halvik::tool
