#include "refobj/vector/ConsoleText.h"

#include <iostream>
#include <locale>
#include <mutex>

ConsoleText::ConsoleText() { imbue(std::locale::classic()); }

ConsoleText::~ConsoleText() { Write(); }

void ConsoleText::Write() {
  const std::string text = str();
  if (text.empty()) return;
  WriteToConsole(text);
  str(std::string());
}

void WriteToConsole(const std::string& text) {
  static std::mutex writing;  // also when the buffer is one a test put there, which has no lock of its own
  const std::lock_guard<std::mutex> lock(writing);
  std::streambuf* buffer = std::cout.rdbuf();
  if (buffer == nullptr || std::cout.fail()) return;  // a console silenced on purpose stays silent
  buffer->sputn(text.data(), static_cast<std::streamsize>(text.size()));
  buffer->pubsync();
}
