// PowderPatternBackground: the background of a powder pattern, interpolated
// linearly or by a natural cubic spline through user-given points whose
// intensities are refinable ("Background_Point_0", ...). Added to its pattern
// unscaled.
#pragma once

#include <string>

#include "diffraction/PowderPatternComponent.h"
#include "refobj/RefObjOpt.h"
#include "refobj/RefinableObjClock.h"
#include "refobj/vector/ZynVector.h"

namespace Marvane {

class PowderPatternBackground : public PowderPatternComponent {
public:
  // Interpolation models (choices of the "Interpolation Model" option).
  static constexpr long kLinear = 0;
  static constexpr long kSpline = 1;

  // No points, spline interpolation.
  PowderPatternBackground();
  ~PowderPatternBackground() override;
  const std::string& GetClassName() const override;

  void CalcPowderPattern() const override;
  void CalcPowderPatternIntegrated() const override;
  bool HasPowderPatternCalcVariance() const override { return false; }
  // A background has no reflections: both pointers become null.
  void GetReflectionPointLimits(const ZynVector<long>*& first, const ZynVector<long>*& last) const override;
  // Stored only (the background covers the whole grid); ticks the master clock.
  void SetMaxSinThetaOvLambda(float max) override;
  float GetMaxSinThetaOvLambda() const { return mMaxSinThetaOvLambda; }
  void PrepareForOptimization() override {}
  // All background points form one group.
  void AssignParGroups(const RefinableObj& list, ZynVector<unsigned int>& groupIndex,
                       unsigned int& nextGroup) const override;
  void OnNewBestConfig() override {}
  GuiTwin* WXCreate(wxWindow* parent) override;

  // Reads whitespace-separated pairs of 2theta (degrees) and intensity. A file
  // that cannot be opened, holds a token that is not a number, an unpaired
  // value or fewer than two points throws MarvaneException and changes nothing.
  void ImportUserBackground(const std::string& fileName);
  // 2theta in radians. The points are sorted by 2theta; vectors of different
  // lengths, fewer than two points or two points at one 2theta throw
  // MarvaneException and change nothing.
  void SetInterpPoints(ZynVector<float> tth, ZynVector<float> intensity);
  // One fixed parameter per point, in point order (the list is rebuilt).
  void InitRefParList();

  long GetInterpPointCount() const { return mPointCount; }
  const ZynVector<float>& GetInterpPoints2Theta() const { return mPosition; }
  const ZynVector<float>& GetInterpPointsIntensity() const { return mIntensity; }
  // Ticked by every point parameter and every replacement of the points.
  RefinableObjClock& GetInterpPointsClock() { return mInterpolationPointsClock; }
  const RefinableObjClock& GetInterpPointsClock() const { return mInterpolationPointsClock; }
  RefObjOpt& GetInterpolationModelOption() { return mInterpolationModel; }
  const RefObjOpt& GetInterpolationModelOption() const { return mInterpolationModel; }

  // ------------------------------ XML element (xml/PowderPatternBackgroundXML.cpp)
  // The "PowderPatternBackground" element with its points (2theta in degrees,
  // intensity, refined flag). A background of fewer than two points cannot
  // be used and is not saved: throws MarvaneException naming it.
  void XMLOutput(std::ostream& os, int indent = 0) const override;
  // Reads the element whose start tag was just read, up to its end tag. The
  // points are sorted by 2theta with their refined flags; an element that
  // leaves the background with fewer than two points throws
  // MarvaneException at its end tag.
  void XMLInput(std::istream& is, const XMLZynTag& tag) override;

private:
  void InitOptions();
  // Reads the point list of the element and replaces the points with it.
  void ReadPoints(std::istream& is);
  void CalcLinear() const;
  void CalcSpline() const;

  long mPointCount = 0;
  ZynVector<float> mPosition;
  ZynVector<float> mIntensity;
  RefinableObjClock mInterpolationPointsClock;
  float mMaxSinThetaOvLambda = 10;
  RefObjOpt mInterpolationModel;
};

} // namespace Marvane
