// AskNumber, the number dialog of the editors (and of the goal cost, the
// contour values and the excluded regions): a text that is not wholly a
// number is refused with a message that names it and asked for again; a
// Cancel, at once or after a refusal, gives no number.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "editors/EditorTestSupport.h"
#include "gui/editors/EditorSupport.h"

using namespace Marvane;
using namespace MarvaneTest;

namespace {

using EditorSupportTest = GuiTest;

struct AskNumberCase {
  std::vector<std::string> answers;
  bool given;                          // a number came back
  double value;                        // the number, or the value left untouched (-7)
  std::vector<std::string> refused;    // the texts refused, in order
};

std::string RefusalOf(const std::string& text) {
  return "Whooops: The text \"" + text + "\" is not a number (written like 1.5 or 2e-3): type a number, or Cancel";
}

} // namespace

TEST_F(EditorSupportTest, AskNumberTakesOnlyAWholeNumberAndAsksAgainWithTheRefusedText) {
  const AskNumberCase cases[] = {
      {{"ok"}, true, 0.2, {}},
      {{"text 1.5"}, true, 1.5, {}},
      {{"text   -2e-3 "}, true, -2e-3, {}},
      {{"text abc", "text 3"}, true, 3, {"abc"}},
      {{"text 0.3abc", "text 8,48", "text 8.48"}, true, 8.48, {"0.3abc", "8,48"}},
      {{"text ", "text 1e39", "text 1e30"}, true, 1e30, {"", "1e39"}},
      {{"text inf", "cancel"}, false, -7, {"inf"}},
      {{"cancel"}, false, -7, {}},
  };
  TestWindow window;
  for (const AskNumberCase& c : cases) {
    const std::string what = c.answers.front() + " ...";
    RecordingDialogs& dialogs = RecordDialogs(c.answers);
    double value = -7;
    EXPECT_EQ(c.given, AskNumber(window, "Goal", "Enter the goal", ".20", value)) << what;
    EXPECT_DOUBLE_EQ(c.value, value) << what;
    EXPECT_EQ(0u, dialogs.UnusedAnswerCount()) << what;
    std::vector<std::string> expectedMessages;
    for (const std::string& text : c.refused) expectedMessages.push_back(RefusalOf(text));
    EXPECT_EQ(expectedMessages, MessagesShown(dialogs)) << what;
    // Each dialog after a refusal starts from the text refused.
    const std::vector<RecordingDialogs::Shown> asked = dialogs.ShownOf("text");
    ASSERT_EQ(c.answers.size(), asked.size()) << what;
    EXPECT_EQ(".20", asked[0].initial) << what;
    for (std::size_t i = 0; i < c.refused.size(); ++i) {
      EXPECT_EQ(c.refused[i], asked[i + 1].initial) << what;
      EXPECT_EQ("Enter the goal", asked[i + 1].title) << what;
      EXPECT_EQ("Goal", asked[i + 1].text) << what;
    }
  }
}
