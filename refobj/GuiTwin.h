// The library's view of its GUI twins.
//
// Every library object may have a GUI twin, a widget that shows it. The core
// never depends on the toolkit: it talks to its twins through the small
// abstract interfaces below, and creates them through factory slots that the
// GUI library fills at start-up. Without a GUI (batch mode, tests) every slot
// is empty, the factories return null and nothing else changes.
#pragma once

class wxWindow;  // the toolkit's window type, only ever passed through as a pointer

namespace Marvane {

class RefinableObj;

// The twin of one object: a panel, a field or a row widget.
class GuiTwin {
public:
  virtual ~GuiTwin() = default;
  // Copies the object's current values into the widget's cache; from another
  // thread than the GUI's the widget posts itself an update event. Never blocks.
  virtual void UpdateFromObject() {}
  // Enables or disables the widget and everything in it (taking effect on the
  // GUI thread when called from another one). Returns whether it was done or
  // handed over; the signature is the toolkit window's, so that one override
  // in a widget serves both.
  virtual bool Enable(bool enable) { return false; }
  // The toolkit window of this twin, used as the parent of child twins.
  virtual wxWindow* GetWindow() { return nullptr; }
};

// The panel of a registry: one child widget per registered object. The
// interfaces derive virtually from GuiTwin, so that a widget that is a
// GuiTwin through its widget base and a RegistryTwin holds one GuiTwin only.
class RegistryTwin : public virtual GuiTwin {
public:
  virtual void AddWidget(GuiTwin* widget) = 0;
  // Ignores null; otherwise removes and destroys the widget.
  virtual void RemoveWidget(GuiTwin* widget) = 0;
};

// The panel of an optimisation object.
class OptimizerTwin : public virtual GuiTwin {
public:
  // Refreshes the "Number of trials to go:" field (called from the run thread).
  virtual void ShowRemainingTrials() = 0;
  // Appends a read-only "Optimized object:" row for obj.
  virtual void AddObjectRow(RefinableObj& obj) = 0;
};

// One factory slot per library class T. The GUI installs a function that
// builds T's twin; Create returns null while no function is installed.
template <class T, class Twin = GuiTwin>
class TwinFactory {
public:
  using Function = Twin* (*)(wxWindow* parent, T& object);
  static void Install(Function f) { Slot() = f; }
  static bool IsInstalled() { return Slot() != nullptr; }
  static Twin* Create(wxWindow* parent, T& object) {
    const Function f = Slot();
    return f ? f(parent, object) : nullptr;
  }

private:
  static Function& Slot() {
    static Function function = nullptr;
    return function;
  }
};

// The parent window to give the children of a twin (null without a twin).
inline wxWindow* WindowOf(GuiTwin* twin) { return twin ? twin->GetWindow() : nullptr; }

} // namespace Marvane
