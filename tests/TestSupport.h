// Helpers shared by the unit tests.
#pragma once
#include <iostream>
#include <sstream>
#include <string>

namespace MarvaneTest {

// Redirects std::cout into a string for the lifetime of the object.
class CoutCapture {
public:
  CoutCapture() : mOld(std::cout.rdbuf(mBuffer.rdbuf())) {}
  ~CoutCapture() { std::cout.rdbuf(mOld); }
  CoutCapture(const CoutCapture&) = delete;
  CoutCapture& operator=(const CoutCapture&) = delete;
  std::string str() const { return mBuffer.str(); }
  void clear() { mBuffer.str(""); }

private:
  std::ostringstream mBuffer;
  std::streambuf* mOld;
};

// Absolute path of a file below tests/data.
inline std::string DataPath(const std::string& relative) {
  return std::string(MARVANE_TEST_DATA_DIR) + "/" + relative;
}

// Reads a whole file into a string ("" when it cannot be opened).
std::string ReadFile(const std::string& path);

// The working directory of the running test (a fresh temporary directory).
std::string TestDir();

} // namespace MarvaneTest
