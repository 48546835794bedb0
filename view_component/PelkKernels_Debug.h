// The developer manager: drives the engine's developer panel (ExtendedSetupDlg.h), shown only on demand.
#pragma once

#include <functional>
#include <memory>

#include "Plix_SDK_Plix.h"

class QCheckBox;
class TExtendedSetupDialog;
class TPelkKernel;

class TDebugManager {
 public:
  explicit TDebugManager(TPelkKernel* Kernel);
  ~TDebugManager();
  TDebugManager(const TDebugManager&) = delete;
  TDebugManager& operator=(const TDebugManager&) = delete;

  TPelkKernel* Kernel;  // not owned
  std::unique_ptr<TExtendedSetupDialog> Dialog;
  bool Shown = false;
  bool SavedContainerFrames = false, SavedNonContainerFrames = false, SavedContentsLinks = false,
       SavedCarets = false;

  // Shows the panel without blocking (once: a shown panel stays as it is).
  void Show();
  // Closes a shown panel as Cancel does.
  void Hide();
  void LoadKernelState();
  void UpdatePointInfo(const TVPointInfo& Info);
  // X, Y: paint-box pixels.
  void UpdateAbsCoords(int X, int Y);

  // The buttons of "Cursor && Selection".
  void SetCursorClick();
  void GetCursorClick();
  void SetSelectionClick();
  void GetSelectionClick();

 private:
  void CheckBoxClick(QCheckBox* Box);
  void Closed();
  // Runs an action of a button; what it raises goes to the exception observer.
  void Guarded(const char* Routine, const std::function<void()>& Action);
  bool loading_ = false;
};
