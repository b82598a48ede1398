// Reading GRD and DSN6 maps, their statistics and the density lookup.
#include "view/UnitCellMapImport.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <locale>

#include "refobj/MarvaneException.h"
#include "refobj/vector/ConsoleText.h"
#include "refobj/vector/Format.h"

namespace Marvane {
namespace {

constexpr long kMaxPointsPerAxis = 1024;
constexpr long long kMaxGridPoints = 1LL << 27;

bool IsUsableGridSize(long a, long b, long c) {
  for (long n : {a, b, c})
    if (n < 1 || n > kMaxPointsPerAxis) return false;
  return static_cast<long long>(a) * b * c <= kMaxGridPoints;
}

// Bytes from the stream's read position to its end (0 when unknown).
long long BytesLeft(std::istream& in) {
  const std::istream::pos_type here = in.tellg();
  if (here < 0) return 0;
  in.seekg(0, std::ios::end);
  const std::istream::pos_type end = in.tellg();
  in.seekg(here);
  return end < here ? 0 : static_cast<long long>(end - here);
}

// The 512-byte header of a DSN6 map: 16-bit words, little-endian unless
// word 18 (normally 100) reads 25600, when the file is big-endian. Any other
// value of word 18 leaves the bytes as they are; it divides word 15 into the
// density scale.
struct DSN6Header {
  static constexpr int kBytes = 512;
  static constexpr int kBrickBytes = 512;

  bool bigEndian = false;
  int extent[3] = {}, samplingRate[3] = {};
  int words[19] = {};
  float densityScale = 0, densityZero = 0;

  explicit DSN6Header(char* bytes) {
    auto word = [bytes](int i) {
      return std::int16_t(std::uint8_t(bytes[2 * i]) | (std::uint8_t(bytes[2 * i + 1]) << 8));
    };
    if (word(18) == 25600) {
      bigEndian = true;
      SwapBytePairs(bytes, 2 * 19);
    }
    for (int i = 0; i < 19; ++i) words[i] = word(i);
    for (int axis = 0; axis < 3; ++axis) {
      extent[axis] = words[3 + axis];
      samplingRate[axis] = words[6 + axis];
    }
    densityScale = float(words[15]) / float(words[18]);
    densityZero = float(words[16]);
  }

  void Print(std::ostream& os) const {
    static const char* const kIntegerLabels[9] = {"xstart=",   "ystart=",        "zstart=",
                                                  "xextent=",  "yextent=",       "zextent=",
                                                  "xsamplingrate=", "ysamplingrate=", "zsamplingrate="};
    static const char* const kCellLabels[6] = {"celledgea=", "celledgeb=", "celledgec=", "alpha=", "beta=", "gamma="};
    StreamFormatGuard guard(os);
    for (int i = 0; i < 9; ++i) os << kIntegerLabels[i] << words[i] << std::endl;
    for (int i = 0; i < 6; ++i) os << kCellLabels[i] << float(words[9 + i]) / float(words[17]) << std::endl;
    os << "rhoscale=" << densityScale << std::endl << "rhozero=" << densityZero << std::endl;
  }

  long BrickCount(int axis) const { return (extent[axis] + 7) / 8; }
  long long TotalBricks() const {
    return static_cast<long long>(BrickCount(0)) * BrickCount(1) * BrickCount(2);
  }

  // Everything the reading relies on: a density scale to divide by (word 15
  // over word 18, neither 0), and sizes that bound what is allocated and read.
  bool IsUsable() const {
    return words[18] != 0 && words[15] != 0 && IsUsableGridSize(extent[0], extent[1], extent[2]) &&
           IsUsableGridSize(samplingRate[0], samplingRate[1], samplingRate[2]);
  }
};

} // namespace

void SwapBytePairs(char* buffer, unsigned byteCount) {
  for (unsigned i = 0; i + 1 < byteCount; i += 2) std::swap(buffer[i], buffer[i + 1]);
}

long WrapGridIndex(long long index, long count) {
  return static_cast<long>(((index % count) + count) % count);
}

UnitCellMapImport::UnitCellMapImport(const Crystal& crystal) : mCrystal(&crystal) {}

void UnitCellMapImport::Clear() {
  mGrid.Resize(0, 0, 0);
  mName.clear();
}

int UnitCellMapImport::ReadGRDFile(const std::string& path) {
  return ReadMapFile(path, std::ios::in, &UnitCellMapImport::ReadGRDGrid);
}

int UnitCellMapImport::ReadDSN6File(const std::string& path) {
  return ReadMapFile(path, std::ios::in | std::ios::binary, &UnitCellMapImport::ReadDSN6Grid);
}

int UnitCellMapImport::ReadMapFile(const std::string& path, std::ios::openmode mode,
                                   bool (UnitCellMapImport::*readGrid)(std::istream&)) {
  Clear();
  std::ifstream in(path, mode);
  if (!in) {
    InformUser("Error opening file: " + path);
    return 0;
  }
  in.imbue(std::locale::classic());
  if (!(this->*readGrid)(in)) {
    Clear();
    InformUser("Error reading file: " + path);
    return 0;
  }
  return FinishRead(path);
}

// A title line (at most 99 characters), the six cell numbers (not used: the
// crystal's own cell is), the points along a, b and c, then every value with
// the c index fastest and the a index slowest.
bool UnitCellMapImport::ReadGRDGrid(std::istream& in) {
  std::string title;
  if (!std::getline(in, title) || title.size() > 99) return false;
  float cell[6];
  for (float& value : cell) in >> value;
  long counts[3];
  for (long& n : counts) in >> n;
  if (!in) return false;
  const long countA = counts[0], countB = counts[1], countC = counts[2];
  if (!IsUsableGridSize(countA, countB, countC)) return false;
  // Each value takes at least one character and one separator.
  if (BytesLeft(in) < 2 * static_cast<long long>(countA) * countB * countC) return false;
  mGrid.Resize(countC, countB, countA);
  for (long ix = 0; ix < countA; ++ix)
    for (long iy = 0; iy < countB; ++iy)
      for (long iz = 0; iz < countC; ++iz)
        if (!(in >> mGrid(iz, iy, ix))) return false;
  return true;
}

// The header, then bricks of 8 x 8 x 8 bytes with the a index fastest; within
// a brick x is fastest and z slowest. Only the points inside the sampled
// cell are kept; the start words are not applied.
bool UnitCellMapImport::ReadDSN6Grid(std::istream& in) {
  char headerBytes[DSN6Header::kBytes];
  if (!in.read(headerBytes, sizeof headerBytes)) return false;
  const DSN6Header header(headerBytes);
  {
    ConsoleText out;
    header.Print(out);
  }
  if (!header.IsUsable()) return false;
  if (BytesLeft(in) < header.TotalBricks() * DSN6Header::kBrickBytes) return false;

  const int columns = header.samplingRate[0], rows = header.samplingRate[1], layers = header.samplingRate[2];
  mGrid.Resize(layers, rows, columns);
  mGrid = 0.0f;
  char brick[DSN6Header::kBrickBytes];
  for (long brickZ = 0; brickZ < header.BrickCount(2); ++brickZ)
    for (long brickY = 0; brickY < header.BrickCount(1); ++brickY)
      for (long brickX = 0; brickX < header.BrickCount(0); ++brickX) {
        if (!in.read(brick, sizeof brick)) return false;
        if (header.bigEndian) SwapBytePairs(brick, sizeof brick);
        const unsigned char* byte = reinterpret_cast<const unsigned char*>(brick);
        for (long k = 0; k < 8; ++k)
          for (long j = 0; j < 8; ++j)
            for (long i = 0; i < 8; ++i, ++byte) {
              const long x = 8 * brickX + i, y = 8 * brickY + j, z = 8 * brickZ + k;
              if (x < columns && y < rows && z < layers)
                mGrid(z, y, x) = (float(*byte) - header.densityZero) / header.densityScale;
            }
      }
  return true;
}

int UnitCellMapImport::FinishRead(const std::string& path) {
  ComputeStatistics();
  ConsoleText() << "Min density value=" << mMin << '\n'
                << "Max density value=" << mMax << '\n'
                << "Mean density=" << mMean << '\n'
                << "Standard Deviation=" << mStandardDeviation << '\n';
  TakeNameFrom(path);
  return 1;
}

// Population statistics, summed in single precision in storage order.
void UnitCellMapImport::ComputeStatistics() {
  const float* values = mGrid.Data();
  const long count = mGrid.Size();
  float sum = 0;
  mMin = mMax = values[0];
  for (long i = 0; i < count; ++i) {
    sum += values[i];
    mMin = std::min(mMin, values[i]);
    mMax = std::max(mMax, values[i]);
  }
  mMean = sum / float(count);
  float squares = 0;
  for (long i = 0; i < count; ++i) squares += (values[i] - mMean) * (values[i] - mMean);
  mStandardDeviation = std::sqrt(squares / float(count));
}

// The text after the last "/", "\" or ":"; the whole path when it has none.
void UnitCellMapImport::TakeNameFrom(const std::string& path) {
  const std::string::size_type end = path.find_last_of("/\\:");
  if (end == std::string::npos) {
    mName = path;
    return;
  }
  mName = path.substr(end + 1);
  std::cout << "name=" << mName << std::endl;
}

float UnitCellMapImport::GetDensityAt(float x, float y, float z) const {
  if (mGrid.Size() == 0) return 0;
  // Truncation toward zero, then wrapping; coordinates too large for an
  // integer index are reduced exactly in double first.
  auto index = [](float coordinate, long count) {
    const float scaled = float(count) * coordinate;
    if (!std::isfinite(scaled)) return 0L;
    return WrapGridIndex(static_cast<long long>(std::fmod(std::trunc(double(scaled)), double(count))), count);
  };
  return mGrid(index(z, mGrid.LayerCount()), index(y, mGrid.RowCount()), index(x, mGrid.ColCount()));
}

} // namespace Marvane
