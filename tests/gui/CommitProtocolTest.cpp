// The commit of typed input: one pending field for the program; it commits
// on Enter, at the first keystroke in another field, or when a command
// commits first; refreshes never make a field pending.
#include <gtest/gtest.h>

#include "GuiTestSupport.h"
#include "gui/WXField.h"

using namespace Marvane;
using namespace MarvaneTest;

namespace {

using CommitProtocolTest = GuiTest;

// A number field that counts its commits.
class CountingField : public WXFieldPar<float> {
public:
  CountingField(wxWindow* parent, const std::string& label, float* value) : WXFieldPar<float>(parent, label, -1, value, 80) {}
  void ParseInputText() override {
    ++mCommits;
    WXFieldPar<float>::ParseInputText();
    if (mOnCommit) mOnCommit();
  }
  int mCommits = 0;
  std::function<void()> mOnCommit;
};

// Two counting fields A (bound to 1) and B (bound to 2) in a window.
struct TwoFields {
  float a = 1.f, b = 2.f;
  TestWindow window;
  CountingField* fieldA = new CountingField(window, "A:", &a);
  CountingField* fieldB = new CountingField(window, "B:", &b);
};

} // namespace

TEST_F(CommitProtocolTest, TheFirstKeystrokeInAnotherFieldCommitsTheFieldTypedInBefore) {
  TwoFields two;
  auto &a = two.a, &b = two.b;
  auto *fieldA = two.fieldA, *fieldB = two.fieldB;
  TypeInto(*fieldA, "3");
  EXPECT_EQ(fieldA, GetPendingInputField());
  EXPECT_EQ(1.f, a);
  TypeInto(*fieldB, "4");
  EXPECT_EQ(3.f, a) << "A was committed by the first keystroke in B";
  EXPECT_EQ(1, fieldA->mCommits);
  EXPECT_EQ(fieldB, GetPendingInputField());
  TypeInto(*fieldB, "45");
  EXPECT_EQ(0, fieldB->mCommits) << "a second keystroke in the pending field commits nothing";
  EXPECT_EQ(2.f, b);
  CommitPendingUserInput();
  EXPECT_EQ(45.f, b);
  EXPECT_EQ(nullptr, GetPendingInputField());
}

TEST_F(CommitProtocolTest, EnterInAFieldWithNothingPendingCommitsNothing) {
  float a = 1.f;
  TestWindow window;
  auto* field = new CountingField(window, "A:", &a);
  field->RefreshControls();
  PressEnter(*field);
  EXPECT_EQ(0, field->mCommits);
  CommitPendingUserInput();
  EXPECT_EQ(0, field->mCommits);
  TypeInto(*field, "5");
  PressEnter(*field);
  PressEnter(*field);
  EXPECT_EQ(1, field->mCommits) << "the second Enter finds nothing pending";
}

TEST_F(CommitProtocolTest, TextWrittenByARefreshNeverMakesAFieldPending) {
  float a = 1.f;
  std::string s = "one";
  TestWindow window;
  auto* number = new CountingField(window, "A:", &a);
  auto* text = new WXFieldString(window, s, -1, 100);
  a = 8.f;
  s = "two";
  number->UpdateFromObject();
  text->UpdateFromObject();
  EXPECT_EQ("8.000000", number->GetControlText());
  EXPECT_EQ("two", text->GetControlText());
  EXPECT_EQ(nullptr, GetPendingInputField());
  text->SetText("three");
  text->RefreshControls();
  number->RestorePreviousValue();
  EXPECT_EQ(nullptr, GetPendingInputField());
}

TEST_F(CommitProtocolTest, MovingTheFocusCommitsNothing) {
  TwoFields two;
  TypeInto(*two.fieldA, "9");
  two.fieldB->GetEditingControl()->SetFocus();
  PumpEvents();
  EXPECT_EQ(0, two.fieldA->mCommits);
  EXPECT_EQ(two.fieldA, GetPendingInputField());
}

TEST_F(CommitProtocolTest, AFieldDestroyedWhilePendingIsForgotten) {
  float a = 1.f;
  TestWindow window;
  auto* field = new CountingField(window, "A:", &a);
  TypeInto(*field, "6");
  ASSERT_EQ(field, GetPendingInputField());
  field->Destroy();
  EXPECT_EQ(nullptr, GetPendingInputField());
  CommitPendingUserInput();  // must not reach the destroyed field
  EXPECT_EQ(1.f, a);
}

TEST_F(CommitProtocolTest, TheCommitClearsThePendingFieldBeforeItRuns) {
  TwoFields two;
  auto *fieldA = two.fieldA, *fieldB = two.fieldB;
  // A's commit changes B's text as a user would: B becomes pending, A is not
  // committed a second time.
  fieldA->mOnCommit = [&]() { TypeInto(*fieldB, "7"); };
  TypeInto(*fieldA, "3");
  CommitPendingUserInput();
  EXPECT_EQ(1, fieldA->mCommits);
  EXPECT_EQ(0, fieldB->mCommits);
  EXPECT_EQ(fieldB, GetPendingInputField());
}
