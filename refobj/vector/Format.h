// Fixed-layout formatting objects for the library's text reports. Each one is
// built with a value and a layout and written with operator<<; the stream
// flags they set (right, fixed, precision, showpoint) stay set afterwards.
#pragma once

#include <locale>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "refobj/vector/ZynVector.h"

class FormatInt {
public:
  FormatInt(int value, int width = 5) : mValue(value), mWidth(width) {}
  friend std::ostream& operator<<(std::ostream& os, const FormatInt& f);

private:
  int mValue;
  int mWidth;
};

class FormatFloat {
public:
  FormatFloat(float value, int width = 10, int precision = 4)
      : mValue(value), mWidth(width), mPrecision(precision) {}
  friend std::ostream& operator<<(std::ostream& os, const FormatFloat& f);

private:
  float mValue;
  int mWidth;
  int mPrecision;
};

// Left-justified text in exactly width characters (padded or cut).
class FormatString {
public:
  FormatString(const std::string& text, unsigned width);
  friend std::ostream& operator<<(std::ostream& os, const FormatString& f);

private:
  std::string mText;
  unsigned mWidth;
};

// Five float columns, one line per element of the first column.
template <class T>
class FormatVertVector {
public:
  FormatVertVector(const ZynVector<T>& c0, const ZynVector<T>& c1, const ZynVector<T>& c2,
                   const ZynVector<T>& c3, const ZynVector<T>& c4, int width = 10, int precision = 4)
      : mColumns{&c0, &c1, &c2, &c3, &c4}, mWidth(width), mPrecision(precision) {}
  FormatVertVector(const ZynVector<T>* c0, const ZynVector<T>* c1, const ZynVector<T>* c2,
                   const ZynVector<T>* c3, const ZynVector<T>* c4, int width = 10, int precision = 4)
      : mColumns{c0, c1, c2, c3, c4}, mWidth(width), mPrecision(precision) {}
  template <class U>
  friend std::ostream& operator<<(std::ostream& os, const FormatVertVector<U>& f);

private:
  std::vector<const ZynVector<T>*> mColumns;
  int mWidth;
  int mPrecision;
};

// h, k, l as integers (width - precision), then float columns.
template <class T>
class FormatVertVectorHKLFloats {
public:
  FormatVertVectorHKLFloats(const ZynVector<T>& h, const ZynVector<T>& k, const ZynVector<T>& l,
                            const ZynVector<T>& a, const ZynVector<T>& b, const ZynVector<T>& c,
                            int width = 10, int precision = 4)
      : mColumns{&h, &k, &l, &a, &b, &c}, mWidth(width), mPrecision(precision) {}
  FormatVertVectorHKLFloats(const ZynVector<T>& h, const ZynVector<T>& k, const ZynVector<T>& l,
                            const ZynVector<T>& a, const ZynVector<T>& b, const ZynVector<T>& c,
                            const ZynVector<T>& d, const ZynVector<T>& e, int width = 10,
                            int precision = 4)
      : mColumns{&h, &k, &l, &a, &b, &c, &d, &e}, mWidth(width), mPrecision(precision) {}
  FormatVertVectorHKLFloats(const ZynVector<T>& h, const ZynVector<T>& k, const ZynVector<T>& l,
                            const ZynVector<T>& a, const ZynVector<T>& b, const ZynVector<T>& c,
                            const ZynVector<T>& d, const ZynVector<T>& e, const ZynVector<T>& f,
                            int width = 10, int precision = 4)
      : mColumns{&h, &k, &l, &a, &b, &c, &d, &e, &f}, mWidth(width), mPrecision(precision) {}
  FormatVertVectorHKLFloats(const ZynVector<T>& h, const ZynVector<T>& k, const ZynVector<T>& l,
                            const ZynVector<T>& a, const ZynVector<T>& b, const ZynVector<T>& c,
                            const ZynVector<T>& d, const ZynVector<T>& e, const ZynVector<T>& f,
                            const ZynVector<T>& g, const ZynVector<T>& i, const ZynVector<T>& j,
                            int width = 10, int precision = 4)
      : mColumns{&h, &k, &l, &a, &b, &c, &d, &e, &f, &g, &i, &j}, mWidth(width), mPrecision(precision) {}
  FormatVertVectorHKLFloats(const std::vector<const ZynVector<T>*>& columns, int width = 10,
                            int precision = 4)
      : mColumns(columns), mWidth(width), mPrecision(precision) {}
  template <class U>
  friend std::ostream& operator<<(std::ostream& os, const FormatVertVectorHKLFloats<U>& f);

private:
  std::vector<const ZynVector<T>*> mColumns;
  int mWidth;
  int mPrecision;
};

void WriteFormattedFloat(std::ostream& os, float value, int width, int precision);

// value as a fresh stream writes it (general notation, precision significant
// digits), in the classic locale: the numbers of files and messages.
template <class T>
std::string DefaultFormat(T value, std::streamsize precision = 6) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out.precision(precision);
  out << value;
  return out.str();
}

// Saves a stream's format state (flags, precision, width, fill) and restores
// it on destruction. With resetToDefault the stream is put back to default
// notation meanwhile, so a printer's numbers read the same whatever the
// Format* helpers left behind.
class StreamFormatGuard {
public:
  explicit StreamFormatGuard(std::ostream& os, bool resetToDefault = true)
      : mStream(os), mFlags(os.flags()), mPrecision(os.precision()), mWidth(os.width()), mFill(os.fill()) {
    if (resetToDefault) {
      os.flags(std::ios::fmtflags(std::ios::dec | std::ios::skipws));
      os.precision(6);
      os.width(0);
      os.fill(' ');
    }
  }
  ~StreamFormatGuard() {
    mStream.flags(mFlags);
    mStream.precision(mPrecision);
    mStream.width(mWidth);
    mStream.fill(mFill);
  }
  StreamFormatGuard(const StreamFormatGuard&) = delete;
  StreamFormatGuard& operator=(const StreamFormatGuard&) = delete;

private:
  std::ostream& mStream;
  std::ios::fmtflags mFlags;
  std::streamsize mPrecision;
  std::streamsize mWidth;
  char mFill;
};

template <class T>
std::ostream& operator<<(std::ostream& os, const FormatVertVector<T>& f) {
  const long n = f.mColumns[0]->Size();
  for (long i = 0; i < n; ++i) {
    for (const ZynVector<T>* c : f.mColumns) {
      WriteFormattedFloat(os, (*c)(i), f.mWidth, f.mPrecision);
      os << " ";
    }
    os << std::endl;
  }
  return os;
}

template <class T>
std::ostream& operator<<(std::ostream& os, const FormatVertVectorHKLFloats<T>& f) {
  if (f.mColumns.empty()) return os;
  const long n = f.mColumns[0]->Size();
  for (long i = 0; i < n; ++i) {
    for (size_t c = 0; c < f.mColumns.size(); ++c) {
      const T v = (*f.mColumns[c])(i);
      if (c < 3) {
        os.setf(std::ios::right, std::ios::adjustfield);
        os.width(f.mWidth - f.mPrecision);
        os << static_cast<int>(v) << " ";
      } else {
        WriteFormattedFloat(os, v, f.mWidth, f.mPrecision);
        os << " ";
      }
    }
    os << std::endl;
  }
  return os;
}
