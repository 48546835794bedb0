// The main of every test binary: a headless QApplication (offscreen unless a platform is set), then GoogleTest.
#include <gtest/gtest.h>

#include <QApplication>
#include <clocale>
#include <cstdlib>
#include <memory>

// With HALVO_TEST_NO_GUI set, a plain QCoreApplication stands in, so that a test can run itself again to see what
// a program without a GUI application gets (see Platform_TestSupport.h).
int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("LC_ALL", "C", 1);
  std::unique_ptr<QCoreApplication> app;
  if (std::getenv("HALVO_TEST_NO_GUI"))
    app = std::make_unique<QCoreApplication>(argc, argv);
  else
    app = std::make_unique<QApplication>(argc, argv);
  std::setlocale(LC_ALL, "C");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
