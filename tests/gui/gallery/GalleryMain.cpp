// gui_gallery: one window with every kind of widget of the GUI framework, for
// the GUI tests. Left: the panel of a GalleryObject (parameters, options,
// numbers, a string, a choice, a menu bar, a sub-object's panel). Right: the
// panel of the crystal registry, which starts with no crystal. The status
// bar shows the library's user messages.
//
// Commands of its own, besides those of every GUI program (CommandScript.h):
//   values                  "values: Length=... Angle=... Weight=... Plain=...
//                           Degrees=... Count=... Note=... PartValue=..."
//                           (internal units, "%f") and
//                           "parameters: Length fixed=0 limited=1 min=0.000000 max=10.000000 ..."
//   add-crystal <name>      a new crystal, registered in the crystal list
//   remove-crystal <name>   takes it out of the list (not deleted)
//   readd-crystal <name>    puts a removed crystal back
//   delete-crystal <name>   deletes it (its panel goes with it)
//   registry-order          "registry-order: <names of the crystal panels, top to bottom>"
//   remove-foreign-widget   asks the registry panel to remove a widget it does not show
//   pick-crystal            the chooser over the crystal list: "picked: <name> index=<i>"
//                           or "picked: none index=<i>" (index starts at -7)
//   worker-updates <n>      a worker thread moves the object n times and updates
//                           its panel each time (and disables it meanwhile);
//                           "worker-done: <n>" once the GUI thread has caught up
//   enabled                 "enabled: <0|1>" of the object's panel
//   numeric-locale <name>   sets the C library's locale (all categories) as a
//                           later toolkit call could: "numeric-locale: <name> printf=<"%f" of 2.5>"
//   throw <text>            throws a library exception from the command
//   message <text>          sends <text> through the library's user-message hook
#include <wx/frame.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <memory>
#include <thread>

#include "GalleryObject.h"
#include "gui/CommandScript.h"
#include "gui/GuiApplication.h"
#include "gui/GuiDispatcher.h"
#include "gui/GuiTrace.h"
#include "gui/WXRegistry.h"
#include "refobj/MarvaneException.h"
#include "structure/Crystal.h"
#include "view/ClassicNumbers.h"

using namespace Marvane;

namespace Gallery {
namespace {

// A scrolled page holding one panel; its Layout fits the scroll bars to the
// panel, which is where a panel's Layout ends its way up.
class GalleryPage : public wxScrolledWindow {
public:
  explicit GalleryPage(wxWindow* parent) : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxSize(600, 700)) {}
  void SetPanel(wxWindow* panel) { mPanel = panel; }
  bool Layout() override {
    if (mPanel != nullptr) {
      const wxSize size = mPanel->GetSize();
      SetScrollbars(40, 40, size.x / 40 + 1, size.y / 40 + 1, 0, 0);
    }
    return true;
  }

private:
  wxWindow* mPanel = nullptr;
};

using Arguments = CommandScript::Arguments;

void NeedName(const Arguments& a) {
  if (a.empty()) throw CommandError("a crystal name is needed");
}

class GalleryApp : public GuiApplication {
public:
  ~GalleryApp() override { JoinWorker(); }

protected:
  bool CreateWindows() override;

private:
  void RegisterCommands();
  Crystal& CrystalNamed(const std::string& name);
  void JoinWorker() {
    if (mWorker.joinable()) mWorker.join();
  }
  void RunWorker(long updates);

  std::unique_ptr<GalleryObject> mObject;
  std::vector<std::unique_ptr<Crystal>> mCrystals;
  wxFrame* mFrame = nullptr;
  std::thread mWorker;
};

bool GalleryApp::CreateWindows() {
  mFrame = new wxFrame(nullptr, wxID_ANY, "gallery", wxPoint(0, 0), wxSize(1200, 760));
  SetGalleryFrame(mFrame);
  SetWindowTitle(*mFrame, "Marvane widget gallery");
  mFrame->CreateStatusBar(1, wxSTB_SIZEGRIP);
  SetStatusBarText(*mFrame, "Gallery ready");
  gUserMessageHook = [](const std::string& text) {
    if (wxFrame* frame = GetGalleryFrame()) SetStatusBarText(*frame, text);
  };

  auto* sizer = new wxBoxSizer(wxHORIZONTAL);
  auto* left = new GalleryPage(mFrame);
  auto* right = new GalleryPage(mFrame);
  sizer->Add(left, 1, wxEXPAND | wxALL, 2);
  sizer->Add(right, 1, wxEXPAND | wxALL, 2);
  mFrame->SetSizer(sizer);

  mObject.reset(new GalleryObject);
  auto* panel = new WXGalleryObject(left, mObject.get());
  mObject->AdoptTwin(panel);
  left->SetPanel(panel);
  right->SetPanel(gCrystalList.WXCreate(right)->GetWindow());

  mFrame->Show();
  mFrame->Layout();
  left->Layout();
  right->Layout();
  RegisterCommands();
  return true;
}

Crystal& GalleryApp::CrystalNamed(const std::string& name) {
  for (auto& crystal : mCrystals)
    if (crystal->GetName() == name) return *crystal;
  throw CommandError("no crystal " + name);
}

void GalleryApp::RunWorker(long updates) {
  GalleryObject& object = *mObject;
  object.EnterOptimization();  // disables the panel, from this thread
  for (long i = 1; i <= updates; ++i) {
    object.GetPar(0L).SetValue(static_cast<float>(i % 1000) * 0.01f);
    object.GetPar(1L).SetValue(static_cast<float>(i % 628) * 0.01f);
    object.mPlain = static_cast<float>(i) * 0.5f;
    object.mDegrees = static_cast<float>(i % 360) * 0.01f;
    object.mCount = i;
    object.mColour.SetChoice(i % 3);
    object.UpdateDisplay();  // the panel caches and posts its update notice
  }
  object.LeaveOptimization();  // enables the panel again and updates it once more
  GuiDispatcher::Instance().RunOnGuiThread([this, updates]() {
    JoinWorker();
    WriteTestLine("worker-done", FormatLong(updates));
  });
}

void GalleryApp::RegisterCommands() {
  CommandScript& script = CommandScript::Instance();
  script.Register("values", [this](const Arguments&) {
    GalleryObject& o = *mObject;
    WriteTestLine("values", "Length=" + FormatFixed(o.mLength) + " Angle=" + FormatFixed(o.mAngle) +
                                " Weight=" + FormatFixed(o.mWeight) + " Plain=" + FormatFixed(o.mPlain) +
                                " Degrees=" + FormatFixed(o.mDegrees) + " Count=" + FormatLong(o.mCount) +
                                " Note=" + o.mNote + " PartValue=" + FormatFixed(o.mPartValue) +
                                " Colour=" + FormatLong(o.mColour.GetChoice()));
    std::string parameters;
    for (RefinableObj* owner : {static_cast<RefinableObj*>(&o), &o.mPart})
      for (long i = 0; i < owner->GetParCount(); ++i) {
        const RefinablePar& p = owner->GetPar(i);
        parameters += (parameters.empty() ? "" : " ") + p.GetName() + " fixed=" + (p.IsFixed() ? "1" : "0") +
                      " limited=" + (p.IsLimited() ? "1" : "0") + " min=" + FormatFixed(p.GetDisplayMin()) +
                      " max=" + FormatFixed(p.GetDisplayMax());
      }
    WriteTestLine("parameters", parameters);
  });
  script.Register("add-crystal", [this](const Arguments& a) {
    NeedName(a);
    mCrystals.emplace_back(new Crystal);
    mCrystals.back()->SetName(a[0]);  // the crystal registered itself, and got its panel
    mCrystals.back()->UpdateDisplay();
  });
  script.Register("remove-crystal", [this](const Arguments& a) {
    NeedName(a);
    gCrystalList.Remove(&CrystalNamed(a[0]));
  });
  script.Register("readd-crystal", [this](const Arguments& a) {
    NeedName(a);
    gCrystalList.Add(&CrystalNamed(a[0]));
  });
  script.Register("delete-crystal", [this](const Arguments& a) {
    NeedName(a);
    Crystal* doomed = &CrystalNamed(a[0]);
    mCrystals.erase(std::remove_if(mCrystals.begin(), mCrystals.end(),
                                   [doomed](const std::unique_ptr<Crystal>& c) { return c.get() == doomed; }),
                    mCrystals.end());
  });
  script.Register("registry-order", [](const Arguments&) {
    auto* panel = dynamic_cast<WXZynObj*>(gCrystalList.WXGet()->GetWindow());
    std::vector<std::pair<int, std::string>> shown;
    for (unsigned i = 0; i < panel->GetWidgetList().Count(); ++i) {
      auto* widget = dynamic_cast<WXZynObj*>(panel->GetWidgetList().Get(i));
      shown.emplace_back(widget->GetScreenPosition().y, widget->GetPanelTitle());
    }
    std::sort(shown.begin(), shown.end());
    std::string names;
    for (const auto& entry : shown) names += (names.empty() ? "" : " ") + entry.second;
    WriteTestLine("registry-order", names);
  });
  script.Register("remove-foreign-widget", [this](const Arguments&) {
    gCrystalList.WXGet()->RemoveWidget(mObject->GetWXObj());
  });
  script.Register("pick-crystal", [this](const Arguments&) {
    int index = -7;
    Crystal* crystal = PickFromRegistry(gCrystalList, mFrame, "Choose a Crystal Structure:", index);
    WriteTestLine("picked", (crystal ? crystal->GetName() : std::string("none")) + " index=" + FormatLong(index));
  });
  script.Register("worker-updates", [this](const Arguments& a) {
    if (a.empty()) throw CommandError("usage: worker-updates <n>");
    if (mWorker.joinable()) throw CommandError("a worker is still running");
    const long updates = ParseLeadingLong(a[0]);
    mWorker = std::thread([this, updates]() { RunWorker(updates); });
  });
  script.Register("enabled", [this](const Arguments&) {
    WriteTestLine("enabled", mObject->GetWXObj()->GetWindow()->IsThisEnabled() ? "1" : "0");
  });
  script.Register("numeric-locale", [](const Arguments& a) {
    if (a.empty()) throw CommandError("usage: numeric-locale <name>");
    if (std::setlocale(LC_ALL, a[0].c_str()) == nullptr) throw CommandError("no locale " + a[0]);
    char printed[32];
    std::snprintf(printed, sizeof printed, "%f", 2.5);
    WriteTestLine("numeric-locale", a[0] + " printf=" + printed);
  });
  script.Register("throw", [](const Arguments& a) {
    throw MarvaneException(a.empty() ? std::string("the gallery's error") : a[0]);
  });
  script.Register("message", [](const Arguments& a) { InformUser(a.empty() ? std::string() : a[0]); });
}

} // namespace
} // namespace Gallery

int main(int argc, char** argv) { return Marvane::RunGuiApplication(new Gallery::GalleryApp, argc, argv); }
