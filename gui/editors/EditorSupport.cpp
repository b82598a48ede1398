/*
 * Supplies the dialogs and parameter fields of the editors, with every dialog going through
 * Dialogs(). Cancel comes back as false, while a file that fails throws MarvaneException, which a
 * handler bound with BindCommand shows to the user. Both MakeParameterField forms look up an index
 * and leave the choice of field class to one helper.
 */
#include "gui/editors/EditorSupport.h"

#include <wx/filedlg.h>
#include <wx/msgdlg.h>

#include <cmath>

#include "gui/DialogProvider.h"
#include "gui/WXFieldRefPar.h"
#include "refobj/MarvaneException.h"
#include "refobj/RefinableObj.h"
#include "view/ClassicNumbers.h"

namespace Marvane {

void ShowRefusal(wxWindow* parent, const std::string& text) {
  Dialogs().ShowMessage(parent, text, "Whooops", wxOK | wxICON_EXCLAMATION);
}

bool AskNumber(wxWindow* parent, const std::string& prompt, const std::string& title, const std::string& initial,
               double& value) {
  std::string text = initial;
  while (Dialogs().AskText(parent, prompt, title, text)) {
    double typed = 0;
    // The cast tests the range of a float: "1e39" reads as a double but turns infinite as a float,
    // so it is refused. The caller still receives the double.
    if (ParseWholeDouble(text, typed) && std::isfinite(static_cast<float>(typed))) {
      value = typed;
      return true;
    }
    ShowRefusal(parent, "The text \"" + text + "\" is not " + KindOfTypedNumber(float()) + ": type a number, or Cancel");
  }
  return false;
}

bool SaveToChosenFile(wxWindow* parent, const std::string& wildcard, const std::string& operation,
                      const std::function<void(std::ostream&)>& write) {
  std::string path;
  // The toolkit asks before an existing file is replaced.
  if (!Dialogs().AskFile(parent, "Choose a file", wildcard, wxFD_SAVE | wxFD_OVERWRITE_PROMPT, path)) return false;
  std::ofstream file(path, std::ios::out | std::ios::trunc);
  if (!file) throw MarvaneException(operation + " : Error opening file for output:" + path);
  write(file);
  // Closed before the test because close() flushes the buffer: a full disk may show up only here,
  // after write has returned normally.
  file.close();
  if (!file) throw MarvaneException(operation + " : Error writing file:" + path);
  return true;
}

std::ifstream OpenFileForInput(const std::string& path, const std::string& operation) {
  std::ifstream file(path);
  if (!file) throw MarvaneException(operation + " : Error opening file for input:" + path);
  return file;
}

WXFieldEmpty::WXFieldEmpty(wxWindow* parent, const std::string& label, int width)
    : WXFieldText(parent, label, -1, "", width, false) {}

namespace {
WXField* FieldOfParameterAt(wxWindow* parent, RefinableObj& owner, long index, const std::string& label, int width,
                            bool withBoxes) {
  // FindPar reports a missing parameter by a negative index, which must not reach GetPar.
  if (index < 0) return new WXFieldEmpty(parent, label, width);
  return new WXFieldRefPar(parent, label, &owner.GetPar(index), width, withBoxes, withBoxes);
}
} // namespace

WXField* MakeParameterField(wxWindow* parent, RefinableObj& owner, const float* address, const std::string& label,
                            int width, bool withBoxes) {
  // The lookup goes by address, so the caller must pass the address of the value itself, not of a
  // copy.
  return FieldOfParameterAt(parent, owner, owner.FindPar(address), label, width, withBoxes);
}

WXField* MakeParameterField(wxWindow* parent, RefinableObj& owner, const std::string& parameterName,
                            const std::string& label, int width, bool withBoxes) {
  return FieldOfParameterAt(parent, owner, owner.FindPar(parameterName), label, width, withBoxes);
}

} // namespace Marvane
