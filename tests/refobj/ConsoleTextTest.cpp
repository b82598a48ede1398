/*
 * Checks that a console print is gathered in a ConsoleText and reaches std::cout in one piece when
 * that object is destroyed. The print must neither take on nor disturb the stream's own format,
 * and must stay whole when several threads print at once. CoutCapture holds what arrives.
 */
#include "refobj/vector/ConsoleText.h"

#include <gtest/gtest.h>

#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "refobj/RefinableObj.h"
#include "refobj/vector/Format.h"

using MarvaneTest::CoutCapture;

TEST(ConsoleText, WritesWholeInTheDefaultNotationAndLeavesTheConsoleFormatAlone) {
  CoutCapture out;
  std::cout << std::fixed;
  std::cout.precision(2);
  std::cout.width(30);
  {
    ConsoleText text;
    text << "a=" << 0.1234567f << " " << FormatFloat(1.5f, 6, 3) << 2.25 << '\n';
    EXPECT_EQ("", out.str());  // nothing before the end of the print
  }
  // 2.25 comes out as 2.250 because the three decimals of FormatFloat stay in force within the
  // text.
  EXPECT_EQ("a=0.123457  1.500 2.250\n", out.str());
  EXPECT_EQ(std::cout.flags() & std::ios::floatfield, std::ios::fixed);
  EXPECT_EQ(std::cout.precision(), 2);
  // A formatted insertion would have reset the width to 0.
  EXPECT_EQ(std::cout.width(), 30);
  std::cout.width(0);
  std::cout << std::defaultfloat;
  std::cout.precision(6);
}

TEST(ConsoleText, ASilencedConsoleStaysSilent) {
  CoutCapture out;
  std::cout.setstate(std::ios::failbit);
  WriteToConsole("hidden\n");
  // Clearing the state must not bring the hidden text back.
  std::cout.clear();
  WriteToConsole("shown\n");
  EXPECT_EQ("shown\n", out.str());
}

// The listing of an object, which every run prints at its start, is not cut
// by the prints of another thread.
TEST(ConsoleText, PrintsOfSeveralThreadsKeepTheirLinesWhole) {
  Marvane::RefinableObj obj;
  obj.SetName("obj");
  float values[3] = {1, 2, 3};
  for (int i = 0; i < 3; ++i)
    obj.AddPar(Marvane::RefinablePar("p" + std::to_string(i), &values[i], 0, 10, Marvane::gParTypeRoot));
  CoutCapture out;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&obj] {
      for (int k = 0; k < 200; ++k) obj.Print();
    });
  for (std::thread& t : threads) t.join();
  std::istringstream lines(out.str());
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    const bool header = line == "Refinable Object:obj, with 3 parameters";
    const bool row = std::regex_match(line, std::regex("#[0-2]#p[0-2]: {5}[1-3]\\.0{12}  Limited \\(0,10\\)"));
    EXPECT_TRUE(header || row) << line;
  }
  // Four threads, 200 prints, and a header plus three rows each: 3200 lines, none lost or split.
  EXPECT_EQ(count, 4 * 200 * 4);
}
