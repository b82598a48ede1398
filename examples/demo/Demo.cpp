// A small demonstration of the library as far as it is built: it formats a
// table of values and writes the (still empty) environment to an XML file.
#include <iostream>

#include "refobj/vector/Format.h"
#include "refobj/vector/NumericHelpers.h"
#include "xml/SaveAll.h"

int main() {
  ZynVector<float> x(5), y(5);
  for (long i = 0; i < 5; ++i) {
    x(i) = float(i);
    y(i) = float(i * i) * 0.5f;
  }
  const CubicSpline spline(x, y);
  ZynVector<float> at(5), value(5), zero(5);
  for (long i = 0; i < 5; ++i) {
    at(i) = 0.5f + float(i) * 0.75f;
    value(i) = spline.ValueAt(at(i));
  }
  zero = 0.f;
  std::cout << "Natural cubic spline through y = x^2/2 (x, y at nodes, x, y between):" << std::endl;
  std::cout << FormatVertVector<float>(x, y, at, value, zero, 10, 4);
  Marvane::SaveAllToXMLFile("demo-environment.xml");
  std::cout << "Environment written to demo-environment.xml" << std::endl;
  return 0;
}
