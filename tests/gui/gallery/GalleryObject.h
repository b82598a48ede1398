// The gallery's refinable object and its panel: every kind of field and a
// menu bar, for the GUI tests to look at and drive.
#pragma once

#include <string>

#include "gui/WXField.h"
#include "gui/WXRefinableObj.h"
#include "refobj/RefinableObj.h"

class wxFrame;

namespace Gallery {

// Four parameters (a length limited to 0..10, an angle stored in radians
// and shown in degrees, a free weight, an unused one), two options, plain
// settings for the number, string and choice fields, and a sub-object with
// a parameter. The GUI tests use it too. Its twin is the base panel unless
// a WXGalleryObject is adopted.
class GalleryObject : public Marvane::RefinableObj {
public:
  explicit GalleryObject(const std::string& name = "Gallery");
  const std::string& GetClassName() const override;
  // Makes a panel built by hand the object's twin, as an editor's WXCreate does.
  void AdoptTwin(Marvane::GuiTwin* twin) { SetWXObj(twin); }

  float mLength = 2.5f;
  float mAngle = 1.0f;
  float mWeight = 0.5f;
  float mHidden = 3.f;
  float mPlain = 2.5f;
  float mDegrees = 1.0f;  // radians, shown in degrees
  long mCount = -100000;
  std::string mNote = "hello";
  Marvane::RefObjOpt mColour;
  Marvane::RefObjOpt mMode;
  Marvane::RefinableObj mPart;
  float mPartValue = 7.f;
};

// The object's panel: menus "One", "Two", "Three" and "Parameters", the
// three parameter fields, "Plain:", "Degrees:", "Count:", "Note:" and the
// "Shape:" choice. A chosen menu item is reported in the status bar of the
// frame: "menu item reached the panel: <item>".
class WXGalleryObject : public Marvane::WXRefinableObj {
public:
  WXGalleryObject(wxWindow* parent, GalleryObject* object);

private:
  void OnMenuItem(wxCommandEvent& event);
  void OnShapeButton(wxCommandEvent& event);
  void OnThrow(wxCommandEvent& event);

  Marvane::WXFieldChoice* mShape;
};

// The frame whose status bar the gallery writes to.
void SetGalleryFrame(wxFrame* frame);
wxFrame* GetGalleryFrame();

} // namespace Gallery
