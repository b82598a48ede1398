// Saving the whole environment (every crystal, single-crystal data set,
// powder pattern and optimisation object) to one XML file.
#pragma once

#include <istream>
#include <ostream>
#include <string>

namespace Marvane {

// Writes the environment to fileName. A symbolic link is followed to the file
// it names. A regular file (or a new one) is written beside the target under
// a temporary name and renamed over it only when complete, keeping the old
// file's mode, so a failed save never destroys an earlier file; temporaries
// that an ended process left there are removed. Anything else (a FIFO, a
// device) is written straight through. Throws MarvaneException naming the
// file when it cannot be created or written.
// Before the rename the text is synced to the disk, and after it the
// directory, so that a crash or power failure leaves the old file or the new
// one whole. A failing sync of the text fails the save; a failing sync of the
// directory, after the rename, is told as a warning (the new file is in
// place); a file system that cannot sync at all is no failure.
void SaveAllToXMLFile(const std::string& fileName);

// The function that syncs a file or directory to the disk (fsync unless a
// test records the calls); null puts fsync back.
using FileSyncFunction = int (*)(int fd);
void SetFileSyncFunction(FileSyncFunction sync);

// True when no crystal, single-crystal data set, powder pattern or
// optimisation object exists: a saved file would hold nothing.
bool EnvironmentIsEmpty();

// Writes the root element and everything in it to a stream.
void SaveAllToXMLStream(std::ostream& os);

// Reads a saved environment and creates its objects, adding them to those
// already present. Throws MarvaneException when the file cannot be opened,
// is a directory, is no XML file (it does not begin with "<" or holds a NUL
// byte: refused at once, before reading on) or holds no "Marvane" element.
// A load is whole or nothing: when an element reader throws, every object the
// load has created so far is deleted, the objects present before it stay as
// they were, and only then is the environment saved as the exception asks.
void LoadAllFromXMLFile(const std::string& fileName);
void LoadAllFromXMLStream(std::istream& is, const std::string& sourceName);

// Deletes the whole environment: every optimisation object, powder pattern
// (with its components), component left without a pattern, single-crystal
// data set and crystal (with its scatterers and powers), those that refer to
// others first.
void DeleteAllObjects();

// The root element's Date value: UTC, "%Y-%m-%dT%H:%M:%S%Z".
std::string XMLDateStamp();

} // namespace Marvane
