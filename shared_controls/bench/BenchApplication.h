// The Qt application the folder's widget benchmarks run in: made once, on the offscreen platform unless another is set.
#pragma once

#include <QApplication>
#include <cstdlib>

inline void EnsureBenchApplication() {
  if (QApplication::instance()) return;
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char name[] = "shared_controls_bench";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
}
