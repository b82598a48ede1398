// Text for standard output that is formatted apart and written whole.
//
// Optimisations on worker threads print while other threads print too; a
// print that set the console's own flags, precision or width would race
// with every other one and could leave its format to the next. A ConsoleText
// is a stream of its own in the classic locale and the default notation
// (general, six significant digits): what is written to it goes to standard
// output whole when it is destroyed, and std::cout's format state is
// never read or changed.
//
//   { ConsoleText out; out << "Trial :" << k << " Best Cost=" << cost << '\n'; }
#pragma once

#include <sstream>
#include <string>

class ConsoleText : public std::ostringstream {
public:
  ConsoleText();
  ~ConsoleText() override;
  ConsoleText(const ConsoleText&) = delete;
  ConsoleText& operator=(const ConsoleText&) = delete;

  // Writes what was formatted so far and empties the text.
  void Write();
};

// Writes text whole to standard output and flushes it. It goes
// straight to the stream buffer of std::cout (wherever that points), one
// writer at a time, so lines of several threads never cut into each other.
void WriteToConsole(const std::string& text);
