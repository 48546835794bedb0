// The windowed controls a host makes for a document's embedded blocks (ACIS, VRML, video, equation and host
// control blocks). Each registered block keeps its control in its RegistryHandle slot and a release hook in
// OnRelease, so freeing the block frees its control. Hooks are called with a nil Sender.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <unordered_map>
#include <vector>

#include "Kelm_SDK_Kelm.h"
#include "Plix_SDK_Classes.h"

class TOleRegistry {
 public:
  using TWinControlCreateEvent = std::function<void(QObject* Sender, TUBlock* Block, bool ReadOnly, QWidget* Parent,
                                                    QWidget*& Control, bool& ParentSet)>;
  using TWinControlEvent = std::function<void(QObject* Sender, TUBlock* Block, QWidget* Control)>;
  using TWinControlGetAutoSizeEvent =
      std::function<void(QObject* Sender, TUBlock* Block, QWidget* Control, double& Width, double& Height)>;
  using TWinControlSetDrawScaleEvent =
      std::function<void(QObject* Sender, TUBlock* Block, QWidget* Control, double Scale)>;

  TOleRegistry(TUDocument* UDocument, QWidget* Parent);
  // Frees the remaining controls and takes back the hooks it set on their blocks.
  ~TOleRegistry();
  TOleRegistry(const TOleRegistry&) = delete;
  TOleRegistry& operator=(const TOleRegistry&) = delete;

  QWidget* Parent;        // default parent of the controls
  TUDocument* UDocument;  // not owned
  // Registered controls in registration order, owned (a control its parent widget already freed reads nil), and
  // the block and measuring record of each at the same position.
  std::vector<QPointer<QWidget>> Controls;
  std::vector<TUBlock*> Blocks;
  std::vector<TControlInfo> ControlInfos;  // always at least one entry longer than Controls
  double DrawScale = 1.0;
  TWinControlCreateEvent OnWinControlCreate;
  TWinControlEvent OnWinControlRelease;
  TWinControlEvent OnWinControlChanged;
  TWinControlGetAutoSizeEvent OnWinControlGetAutoSize;
  TWinControlSetDrawScaleEvent OnWinControlSetDrawScale;
  TWinControlEvent OnWinControlRefresh;
  bool ReadOnly = false;  // passed to OnWinControlCreate

  // Asks the host for the block's control and registers it (hidden, under Parent unless the host placed it). A block
  // registered already has its old control released first. Without a control the block's slots are cleared; with
  // no OnWinControlCreate, or a nil Block, nothing happens.
  void Add(TUBlock* Block);
  // The release hook: the host's last look, then the control is freed and the block's entries removed.
  void ReleaseUBlock(TUObject* Obj);

  int GetCount() const { return static_cast<int>(Controls.size()); }
  // Raises platform::EListError outside the list.
  QWidget* GetWinControl(int Index) const;
  // The block's control; nil when it has none here.
  QWidget* WinControlOf(const TUBlock* Block) const;
  void Change(TUBlock* Block);
  // The measuring record at the position of the block's control; a block without a control here reads a zero
  // record (scale 0) and stores nothing.
  TControlInfo GetControlInfo(const TUBlock* Block) const;
  void SetControlInfo(const TUBlock* Block, const TControlInfo& Info);
  // The natural size from OnWinControlGetAutoSize; 200.0 when the hook is unset or leaves it.
  double GetAutoWidth(TUBlock* Block);
  double GetAutoHeight(TUBlock* Block);
  // Hands a new scale to every control, only when it differs from DrawScale.
  void SetDrawScale(double Scale);
  void RefreshAll();

 private:
  struct THook {
    TOleRegistry* Registry;
    void operator()(TUObject* Obj) const { Registry->ReleaseUBlock(Obj); }
  };
  // The position of the block's control, found through the handle the block holds; -1 when it has none here.
  int IndexOfBlock(const TUObject* Block) const;
  void Unregister(int Index, bool CallHost);
  std::unordered_map<TURegistryHandle, std::size_t> positions_;  // control handle -> position in Controls
};
