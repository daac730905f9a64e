// The farm's plan (see farm_parts.h): the player is asked for the run plan of the whole
// export, with the options every chunk gets, and answers with one JSON object.
#include <thread>

#include "halvik_tool/farm_parts.h"
#include "platform/child_process.h"
#include "platform/output_signals.h"

namespace halvik::tool::farm {

std::optional<RunPlan> planWithPlayer(const FarmOptions& options, const fs::path& player,
                                      const fs::path& folder, std::ostream& err) {
  std::vector<std::string> a = {player.string(), "--plan", "--export=" + options.output,
                                "--fps=" + std::to_string(options.fps)};
  if (!options.input.empty()) a.push_back("--project=" + options.input);
  if (!options.music.empty()) a.push_back("--music=" + options.music);
  if (options.from) a.push_back("--from=" + secondsArgument(*options.from));
  if (options.to) a.push_back("--to=" + secondsArgument(*options.to));
  a.insert(a.end(), options.displayArguments.begin(), options.displayArguments.end());
  const fs::path out = folder / "plan.json", messages = folder / "plan.err";
  ChildProcess planner;
  std::string error;
  std::error_code ignored;
  // In this folder, so the names on the command line mean what they mean here.
  if (!planner.start(a, fs::current_path(ignored).string(), out.string(), messages.string(),
                     error)) {
    err << "halvik-tool: farm: " << error << "\n";
    return std::nullopt;
  }
  // Planning may render a project's score into the cache first: its progress shows.
  std::optional<int> status;
  while (!(status = planner.waitFor(0.1))) {
    if (StopSignals::caught() != 0) {
      planner.end(1.0);
      return std::nullopt;
    }
  }
  const std::string said = readText(messages);
  if (*status != 0) {
    // The player's own words (a project that does not read, an option it refuses).
    err << said << "halvik-tool: farm: the player refused the run (exit code " << *status << ")\n";
    return std::nullopt;
  }
  err << said;
  RunPlan plan;
  if (!runPlanFromJson(readText(out), plan, error)) {
    err << "halvik-tool: farm: " << player.string() << " --plan: " << error
        << " (is it a halvik player?)\n";
    return std::nullopt;
  }
  return plan;
}

}  // namespace halvik::tool::farm
