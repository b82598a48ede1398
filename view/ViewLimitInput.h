// What the 3-D view's two number dialogs accept: a fractional bounding box
// (minimum and maximum along a, b and c) and one fractional position. The
// dialogs show the texts made here, hand the typed texts back on OK, and
// either end (the input was accepted) or show the message box named by the
// result and stay open.
#pragma once

#include <array>
#include <string>

namespace Marvane {

// Reads a field the way the dialogs do: leading blanks are skipped, the
// longest leading decimal number ("-1.5", ".5", "2e-3") is taken and the
// rest ignored. False, and value untouched, when the text does not start
// with a decimal number or the number is not a finite float ("abc", "",
// "nan", "inf", "1e99").
bool ReadDecimalField(const std::string& text, float& value);

// The box in the view's layout {xmin, xmax, ymin, ymax, zmin, zmax}.
using FractionalBox = std::array<float, 6>;
using FractionalPosition = std::array<float, 3>;

struct BoundingBoxInput {
  // Empty when the box was accepted; else the text and the caption of the
  // message box to show.
  std::string message;
  std::string caption;
  // Meaningful only when accepted: each minimum below its maximum.
  FractionalBox box{};
  bool IsAccepted() const { return message.empty(); }
};

struct PositionInput {
  std::string message;
  std::string caption;
  FractionalPosition position{};
  bool IsAccepted() const { return message.empty(); }
};

// Checks the six texts in the order xmin, xmax, ymin, ymax, zmin, zmax and
// stops at the first problem: a text that is no number ("Invalid value for
// Xmin!" ..., caption "Bounding volume error"), or an axis whose two ends
// are equal, tested as soon as both are read ("Sorry, Xmin must be less
// than Xmax!" ..., caption "Zero bounding volume"). A minimum above its
// maximum is swapped with it silently.
BoundingBoxInput CheckBoundingBoxFields(const std::array<std::string, 6>& fields);

// Checks x, y, z in order; the first text that is no number gives "Invalid
// value for X!" (Y, Z) with the caption "Position error". No range applies.
PositionInput CheckPositionFields(const std::array<std::string, 3>& fields);

// The texts the dialogs start with: "%f" for the box, "%.3f" for the position.
std::array<std::string, 6> BoundingBoxFieldTexts(const FractionalBox& box);
std::array<std::string, 3> PositionFieldTexts(const FractionalPosition& position);

} // namespace Marvane
