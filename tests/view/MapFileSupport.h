// Writers of small Fourier-map files for the map tests, and the crystals the
// maps belong to.
#pragma once

#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "structure/CrystalTestSupport.h"

namespace MapTest {

// A cubic P1 crystal of edge a (Angstrom).
inline std::unique_ptr<Marvane::Crystal> CubicCrystal(float a) { return CrystalTest::MakeCrystal(a, a, a, "P1"); }

// A GRD file: title, cell, counts, then the value of every grid point with
// the c index fastest.
inline void WriteGRD(const std::string& path, int na, int nb, int nc,
                     const std::function<float(int, int, int)>& value, const std::string& title = "test map") {
  std::ofstream out(path);
  out << title << "\n 10.0 10.0 10.0 90.0 90.0 90.0\n" << na << " " << nb << " " << nc << "\n";
  for (int ix = 0; ix < na; ++ix)
    for (int iy = 0; iy < nb; ++iy)
      for (int iz = 0; iz < nc; ++iz) out << value(ix, iy, iz) << "\n";
}

// The header words and bricks of a DSN6 file; the byte of grid point
// (x, y, z) comes from byteAt.
struct DSN6File {
  int start[3] = {0, 0, 0};
  int extent[3] = {8, 8, 8};
  int samplingRate[3] = {8, 8, 8};
  int cellWords[6] = {800, 800, 800, 9000, 9000, 9000};  // divided by word 17
  int rhoScaleWord = 250;                                // / word 18 = 2.5
  int rhoZero = 10;
  int cellScale = 80;  // word 17
  int marker = 100;    // word 18
  bool bigEndian = false;
  long bytesCutFromTheEnd = 0;
  std::function<std::uint8_t(int, int, int)> byteAt = [](int x, int y, int z) {
    return std::uint8_t((x + 3 * y + 7 * z) % 256);
  };

  std::vector<char> Bytes() const {
    std::vector<int> words(256, 0);
    for (int axis = 0; axis < 3; ++axis) {
      words[axis] = start[axis];
      words[3 + axis] = extent[axis];
      words[6 + axis] = samplingRate[axis];
    }
    for (int i = 0; i < 6; ++i) words[9 + i] = cellWords[i];
    words[15] = rhoScaleWord;
    words[16] = rhoZero;
    words[17] = cellScale;
    words[18] = marker;
    std::vector<char> bytes;
    for (int w : words) {
      const char low = char(w & 0xff), high = char((w >> 8) & 0xff);
      if (bigEndian) {
        bytes.push_back(high);
        bytes.push_back(low);
      } else {
        bytes.push_back(low);
        bytes.push_back(high);
      }
    }
    const int bricks[3] = {(extent[0] + 7) / 8, (extent[1] + 7) / 8, (extent[2] + 7) / 8};
    for (int bz = 0; bz < bricks[2]; ++bz)
      for (int by = 0; by < bricks[1]; ++by)
        for (int bx = 0; bx < bricks[0]; ++bx) {
          std::vector<char> brick;
          for (int k = 0; k < 8; ++k)
            for (int j = 0; j < 8; ++j)
              for (int i = 0; i < 8; ++i) brick.push_back(char(byteAt(8 * bx + i, 8 * by + j, 8 * bz + k)));
          if (bigEndian)  // the reader swaps every byte pair of a big-endian brick back
            for (size_t b = 0; b + 1 < brick.size(); b += 2) std::swap(brick[b], brick[b + 1]);
          bytes.insert(bytes.end(), brick.begin(), brick.end());
        }
    bytes.resize(bytes.size() - size_t(bytesCutFromTheEnd));
    return bytes;
  }

  void Write(const std::string& path) const {
    const std::vector<char> bytes = Bytes();
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
  }
};

// Records the texts sent to the user-message hook while alive.
class MessageRecorder {
public:
  MessageRecorder() : mOld(Marvane::gUserMessageHook) {
    Messages().clear();
    Marvane::gUserMessageHook = [](const std::string& text) { Messages().push_back(text); };
  }
  ~MessageRecorder() { Marvane::gUserMessageHook = mOld; }
  MessageRecorder(const MessageRecorder&) = delete;
  MessageRecorder& operator=(const MessageRecorder&) = delete;
  static std::vector<std::string>& Messages() {
    static std::vector<std::string> messages;
    return messages;
  }

private:
  Marvane::UserMessageHook mOld;
};

} // namespace MapTest
