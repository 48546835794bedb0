/*
 * Pairs widgets made by the host with document blocks, in parallel lists and a map from control
 * handle to position. Add stores the handle and a release hook on the block; when the hook runs,
 * ReleaseUBlock finds the position through IndexOfBlock, and Unregister removes the entries and
 * deletes the widget. Removal moves later positions down, so an index must not be kept across a
 * release or a repeated Add.
 */
#include "Plix_SDK_OleRegistry.h"

#include <string>

#include "Platform_Errors.h"

namespace {
// The widget's address is the handle, so a real control never gives 0, the value that stands for
// no control.
TURegistryHandle HandleOfControl(QWidget* Control) { return reinterpret_cast<TURegistryHandle>(Control); }
}  // namespace

TOleRegistry::TOleRegistry(TUDocument* UDocument, QWidget* Parent)
    : Parent(Parent), UDocument(UDocument), ControlInfos(100) {}

TOleRegistry::~TOleRegistry() {
  for (std::size_t i = 0; i < Blocks.size(); ++i) {
    TUBlock* b = Blocks[i];
    // target returns null for a callable of another type, and the Registry test leaves alone a
    // hook set by another registry.
    if (const THook* h = b->OnRelease.target<THook>(); h && h->Registry == this) b->OnRelease = nullptr;
    if (b->RegistryHandle == HandleOfControl(Controls[i].data())) b->RegistryHandle = 0;
    delete Controls[i].data();
  }
}

int TOleRegistry::IndexOfBlock(const TUObject* Block) const {
  // A position counts only when Blocks holds this very block there, so a handle that belongs to
  // another registry gives -1.
  if (!Block || !Block->RegistryHandle) return -1;
  auto it = positions_.find(Block->RegistryHandle);
  if (it == positions_.end() || it->second >= Blocks.size() || Blocks[it->second] != Block) return -1;
  return static_cast<int>(it->second);
}

void TOleRegistry::Unregister(int Index, bool CallHost) {
  const auto i = static_cast<std::size_t>(Index);
  TUBlock* block = Blocks[i];
  QWidget* control = Controls[i].data();
  // The host is called while the entries and the widget still exist; the widget is deleted last,
  // after its address has served as the map key.
  if (CallHost && OnWinControlRelease) OnWinControlRelease(nullptr, block, control);
  positions_.erase(HandleOfControl(control));
  Controls.erase(Controls.begin() + Index);
  Blocks.erase(Blocks.begin() + Index);
  ControlInfos.erase(ControlInfos.begin() + Index);
  // Keeps the map in step with the erased vectors: removing position 1 of 0, 1, 2 turns 2 into 1.
  for (auto& [handle, position] : positions_)
    if (position > i) --position;
  if (block->RegistryHandle == HandleOfControl(control)) block->RegistryHandle = 0;
  delete control;
}

void TOleRegistry::Add(TUBlock* Block) {
  if (!OnWinControlCreate || !Block) return;
  if (const int old = IndexOfBlock(Block); old >= 0) Unregister(old, true);
  QWidget* control = nullptr;
  bool parentSet = false;
  OnWinControlCreate(nullptr, Block, ReadOnly, Parent, control, parentSet);
  if (control) {
    if (!parentSet) control->setParent(Parent);
    control->hide();
    Block->RegistryHandle = HandleOfControl(control);
    Block->OnRelease = THook{this};
    // Taken before the push, when the size is the index the control is about to get.
    positions_[Block->RegistryHandle] = Controls.size();
    Controls.emplace_back(control);
    Blocks.push_back(Block);
  } else {
    Block->RegistryHandle = 0;
    Block->OnRelease = nullptr;
  }
  // With 100 records, the 99th control makes it 199. Unregister erases one record per control, so
  // the margin holds.
  if (static_cast<int>(Controls.size()) >= static_cast<int>(ControlInfos.size()) - 1)
    ControlInfos.resize(ControlInfos.size() + 99);
}

void TOleRegistry::ReleaseUBlock(TUObject* Obj) {
  const int i = IndexOfBlock(Obj);
  if (i >= 0) Unregister(i, true);
}

QWidget* TOleRegistry::GetWinControl(int Index) const {
  if (Index < 0 || Index >= GetCount())
    throw platform::EListError("List index out of bounds (" + std::to_string(Index) + ")");
  return Controls[static_cast<std::size_t>(Index)].data();
}

QWidget* TOleRegistry::WinControlOf(const TUBlock* Block) const {
  const int i = IndexOfBlock(Block);
  return i < 0 ? nullptr : Controls[static_cast<std::size_t>(i)].data();
}

void TOleRegistry::Change(TUBlock* Block) {
  const int i = IndexOfBlock(Block);
  if (i >= 0 && OnWinControlChanged) OnWinControlChanged(nullptr, Block, Controls[static_cast<std::size_t>(i)].data());
}

TControlInfo TOleRegistry::GetControlInfo(const TUBlock* Block) const {
  const int i = IndexOfBlock(Block);
  return i < 0 ? TControlInfo{} : ControlInfos[static_cast<std::size_t>(i)];
}

void TOleRegistry::SetControlInfo(const TUBlock* Block, const TControlInfo& Info) {
  const int i = IndexOfBlock(Block);
  if (i >= 0) ControlInfos[static_cast<std::size_t>(i)] = Info;
}

double TOleRegistry::GetAutoWidth(TUBlock* Block) {
  double w = 200.0, h = 0.0;
  if (OnWinControlGetAutoSize) OnWinControlGetAutoSize(nullptr, Block, WinControlOf(Block), w, h);
  return w;
}

double TOleRegistry::GetAutoHeight(TUBlock* Block) {
  double w = 0.0, h = 200.0;
  if (OnWinControlGetAutoSize) OnWinControlGetAutoSize(nullptr, Block, WinControlOf(Block), w, h);
  return h;
}

void TOleRegistry::SetDrawScale(double Scale) {
  if (Scale == DrawScale) return;
  // Stored before the hook is tested, so the scale is remembered without one, and setting the same
  // scale again later sends nothing.
  DrawScale = Scale;
  if (!OnWinControlSetDrawScale) return;
  for (std::size_t i = 0; i < Blocks.size(); ++i) OnWinControlSetDrawScale(nullptr, Blocks[i], Controls[i].data(), Scale);
}

void TOleRegistry::RefreshAll() {
  if (!OnWinControlRefresh) return;
  for (std::size_t i = 0; i < Blocks.size(); ++i) OnWinControlRefresh(nullptr, Blocks[i], Controls[i].data());
}
