// Saving the whole environment (every crystal, single-crystal data set,
// powder pattern and optimisation object) to one XML file.
#pragma once

#include <ostream>
#include <string>

namespace Marvane {

// Writes the environment to fileName. The file is written beside the target
// under a temporary name and renamed over it only when complete, so a failed
// save never destroys an earlier file. Throws MarvaneException naming the file
// when it cannot be created or written.
void SaveAllToXMLFile(const std::string& fileName);

// Writes the root element and everything in it to a stream.
void SaveAllToXMLStream(std::ostream& os);

// The root element's Date value: UTC, "%Y-%m-%dT%H:%M:%S%Z".
std::string XMLDateStamp();

} // namespace Marvane
