/*
 * Checks the exception type that carries an id, a unit, a routine and arguments, and the path by
 * which such reports reach an observer. TExceptionRecorder stands in as observer and log for as
 * long as it lives, so a test creates it before raising anything and then reads Entries and
 * LogLines. The log can also be replaced on its own with SetExceptionLog, which returns the
 * previous one for restoring.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "ObservedExceptions.h"

TEST(ObservedExceptions, CarriesItsPartsAndFormatsThem) {
  EObservedException e("OEGeneral_FileOpenError", "Kelm_SDK_InOut", "TUInOut.LoadUDocument", {"a.sgm", "x"});
  EXPECT_EQ(e.Id, "OEGeneral_FileOpenError");
  EXPECT_EQ(e.UnitName, "Kelm_SDK_InOut");
  EXPECT_EQ(e.RoutineName, "TUInOut.LoadUDocument");
  EXPECT_EQ(e.Args, (std::vector<std::string>{"a.sgm", "x"}));
  EXPECT_STREQ(e.what(), "OEGeneral_FileOpenError (Kelm_SDK_InOut, TUInOut.LoadUDocument): a.sgm, x");
  // Without arguments the colon and the list are left out of the message.
  EXPECT_STREQ(EObservedException("Id", "U", "R").what(), "Id (U, R)");
}

TEST(ObservedExceptions, ObserverReceivesNotifications) {
  TExceptionRecorder rec;
  // The member function and the two free functions must all end in the same observer, in call
  // order.
  EObservedException("A", "U", "R", {"1"}).NotifyExceptionObserver();
  NotifyExceptionObserver("B", "U2", "R2", {});
  DoNotifyExceptionObserver("C", "U3", "R3", {"x", "y"});
  ASSERT_EQ(rec.Entries.size(), 3u);
  EXPECT_EQ(rec.Entries[0].Id, "A");
  EXPECT_EQ(rec.Entries[0].Args, (std::vector<std::string>{"1"}));
  EXPECT_EQ(rec.Entries[1].UnitName, "U2");
  EXPECT_EQ(rec.Entries[2].RoutineName, "R3");
}

TEST(ObservedExceptions, HandlerThatGoesOnReportsForeignExceptionsAsInternalErrors) {
  TExceptionRecorder rec;
  try {
    throw std::out_of_range("index 7");
  } catch (...) {
    // Called inside the handler because std::current_exception gives the exception only while it
    // is being handled.
    NotifyCaughtException(std::current_exception(), "Pelk", "TPelkKernel.Paint");
  }
  try {
    throw EObservedException("OEGeneral_FileReadError", "K", "R", {"3"});
  } catch (...) {
    NotifyCaughtException(std::current_exception(), "Pelk", "TPelkKernel.Paint");
  }
  ASSERT_EQ(rec.Entries.size(), 2u);
  EXPECT_EQ(rec.Entries[0].Id, "OEGeneral_InternalError");
  EXPECT_EQ(rec.Entries[0].UnitName, "Pelk");
  EXPECT_EQ(rec.Entries[0].RoutineName, "TPelkKernel.Paint");
  // The message has its own form, without arguments; the foreign text is in the observer's log.
  EXPECT_TRUE(rec.Entries[0].Args.empty());
  // An EObservedException keeps its own id, unit and arguments; the unit and routine given by the
  // catching code are not used for it.
  EXPECT_EQ(rec.Entries[1].Id, "OEGeneral_FileReadError");
  EXPECT_EQ(rec.Entries[1].UnitName, "K");
  EXPECT_EQ(rec.Entries[1].Args, (std::vector<std::string>{"3"}));
  // One line for two exceptions: the observed one adds nothing to the log.
  EXPECT_EQ(rec.LogLines, (std::vector<std::string>{"OEGeneral_InternalError (Pelk, TPelkKernel.Paint): index 7"}));
  try {
    throw 42;
  } catch (...) {
    NotifyCaughtException(std::current_exception(), "U", "R");
  }
  ASSERT_EQ(rec.Entries.size(), 3u);
  EXPECT_TRUE(rec.Entries[2].Args.empty());
  // A thrown int has no what() text, yet it is still reported and logged like other foreign
  // exceptions.
  EXPECT_EQ(rec.LogLines.size(), 2u);
}

TEST(ObservedExceptions, LogIsReplaceableAndRestored) {
  std::vector<std::string> lines;
  TExceptionLog previous = SetExceptionLog([&](const std::string& line) { lines.push_back(line); });
  LogToExceptionObserver("first");
  {
    TExceptionRecorder rec;
    LogToExceptionObserver("recorded");
    // While the recorder lives it takes the log over, so "recorded" is missing from lines at the
    // end.
    EXPECT_EQ(rec.LogLines, std::vector<std::string>{"recorded"});
  }
  LogToExceptionObserver("second");
  SetExceptionLog([](const std::string&) { throw std::runtime_error("broken log"); });
  // The exception thrown by the log must not leave this call, or the test would fail here.
  LogToExceptionObserver("falls back to stderr");
  SetExceptionLog(previous);
  EXPECT_EQ(lines, (std::vector<std::string>{"first", "second"}));
}

TEST(ObservedExceptions, RecordersNestAndRestore) {
  TExceptionRecorder outer;
  {
    TExceptionRecorder inner;
    NotifyExceptionObserver("X", "", "", {});
    EXPECT_EQ(inner.Entries.size(), 1u);
  }
  NotifyExceptionObserver("Y", "", "", {});
  // The inner recorder hides the outer one, so "X" never reaches it and "Y" is its first entry.
  ASSERT_EQ(outer.Entries.size(), 1u);
  EXPECT_EQ(outer.Entries[0].Id, "Y");
}
