// Input files for the shell's tests: saved environments holding only
// optimisation objects (the one kind of object a file can carry so far).
#pragma once

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "refobj/optim/MonteCarloObj.h"

namespace MarvaneTest {

struct OptimizerSettings {
  std::string name;
  bool annealing = false;  // simulated annealing instead of parallel tempering
};

// Writes a "Marvane" root element with one "GlobalOptimObj" element per entry;
// the optimisers are built only to write their elements.
inline void WriteOptimizerFile(const std::string& path, const std::vector<OptimizerSettings>& optimizers) {
  std::ofstream out(path);
  out << "<Marvane Date=\"2024-01-01T00:00:00UTC\">\n";
  for (const OptimizerSettings& settings : optimizers) {
    Marvane::MonteCarloObj optimizer(settings.name);
    if (settings.annealing)
      optimizer.SetSimulatedAnnealing(Marvane::MonteCarloObj::kSmart, 1, 1e-6f, Marvane::MonteCarloObj::kExponential, 8,
                                      0.125f);
    optimizer.XMLOutput(out, 1);
  }
  out << "</Marvane>";
}

// All but the first line (the root tag with its date).
inline std::string WithoutRootLine(const std::string& text) {
  const std::size_t end = text.find('\n');
  return end == std::string::npos ? std::string() : text.substr(end);
}

} // namespace MarvaneTest
