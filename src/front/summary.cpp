// The one line that ends a set where a file failed.
#include "front/summary.h"

#include "common/text.h"

std::string setSummary(const SetPlan &plan, const SetOptions &options, const SetOutcome &done) {
  size_t failed = 0, asked = 0;
  for (const SetResult &r : done.results) {
    if (r.index == kNoFile || r.result.ok()) continue;
    ++failed;
    if (r.result.about == Result::About::Request) ++asked;
  }
  // A request that every file refuses (--colours 257) is said with its
  // fix for each; there is nothing more to sum up.
  if (failed == 0 || asked == failed) return "";
  // With any file not converted, the manifest is not written: a table
  // with an icon missing would build and lack it.
  std::string line = std::to_string(failed) + " of " + counted(plan.files.size(), "icon", "icons") + " not converted";
  if (!options.manifest.empty())
    line += "; " + options.manifest + ".h and " + options.manifest + ".c not written";
  return line;
}
