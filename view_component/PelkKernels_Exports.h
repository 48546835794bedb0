// Host controls of the view: `TParamTable`, the parameters and files a host control needs, and `TPelkControl`, the
// base of the controls a host makes for its control blocks (two drawing buffers when buffered, the block bound and
// filled from the table, its scale and logical size). The engine's handlers for embedded controls live in
// PelkKernels_Exports.cpp.
#pragma once

#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Kelm_SDK_Kelm.h"
#include "Platform_Canvas.h"

class TPelkKernel;

// Every live engine joins the document model's control export; the hook is cleared when the last one goes.
void RegisterExportEngine(TPelkKernel* Engine);
void UnregisterExportEngine(TPelkKernel* Engine);

enum TParamRecordKind { prParam, prFile, prUndefined };

struct TParamRecord {
  TParamRecordKind Kind = prUndefined;
  std::string Name;
  std::string DefaultValue;
};

class TParamTable {
 public:
  TParamTable() = default;
  TParamTable(const TParamTable&) = delete;
  TParamTable& operator=(const TParamTable&) = delete;

  void Clear() { records_.clear(); }
  // The new record's index; -1 when a record of that kind and name (case-sensitive) exists.
  int Add(TParamRecordKind Kind, const std::string& Name, const std::string& DefaultValue);
  void Delete(TParamRecordKind Kind, const std::string& Name);
  int IndexOf(TParamRecordKind Kind, const std::string& Name) const;
  int GetCount() const { return static_cast<int>(records_.size()); }
  // Outside 0 .. Count - 1 the getters give prUndefined or '' and the setters do nothing.
  TParamRecordKind GetKind(int Index) const;
  void SetKind(int Index, TParamRecordKind Value);
  std::string GetName(int Index) const;
  void SetName(int Index, const std::string& Value);
  std::string GetDefaultValue(int Index) const;
  void SetDefaultValue(int Index, const std::string& Value);

 private:
  bool Valid(int Index) const { return Index >= 0 && Index < GetCount(); }
  std::vector<std::unique_ptr<TParamRecord>> records_;
};

class TPelkControl : public QWidget {
 public:
  using TFileChangedEvent = std::function<void(TPelkControl* Sender, const std::string& FileName)>;
  using TGetFilenameEvent =
      std::function<void(TPelkControl* Sender, const std::string& FileName, std::string& Result)>;
  using TEnterEvent = std::function<void(TPelkControl* Sender)>;

  TPelkControl(QWidget* AOwner, bool Buffered);
  ~TPelkControl() override;

  std::unique_ptr<TParamTable> ParamTable;
  // The two buffers of a buffered control (32 bits per pixel, opaque), sized to the control on every resize.
  std::unique_ptr<QImage> Bitmap1, Bitmap2;
  std::uint8_t FrontIndex = 1;      // 0 shows Bitmap1, 1 Bitmap2
  QImage* DrawBitmap = nullptr;     // the buffer drawn into next (not owned)
  TUControl* UControl = nullptr;    // not owned
  double DrawScale = 1.0;           // screen pixels per document unit
  double LogicalWidth = 0, LogicalHeight = 0;
  bool ReadOnly = false;
  const bool Buffered;
  TFileChangedEvent OnFileChanged;
  TGetFilenameEvent OnGetTempFilename;
  TGetFilenameEvent OnGetParamFile;
  TEnterEvent OnEnter;

  virtual void SetDrawScale(double Scale) { DrawScale = Scale; }
  virtual void SetReadOnly(bool Value) { ReadOnly = Value; }
  // Redraws DrawBitmap; nothing here.
  virtual void BuildView() {}
  // Binds the block and fills it from the table: a block never bound before ("Unassigned") loses its files and
  // parameters and gets every record; one bound before gets only the records it lacks. Its type then becomes
  // GetControlType. A file record asks OnGetParamFile for the file; no answer, no file.
  virtual void SetUControl(TUControl* Control);
  // Paints the control for printing into the block's rectangle; true when painted.
  virtual bool DrawToCanvas(platform::TCanvas* Canvas, int X, int Y, int Width, int Height, double Scale) = 0;
  virtual std::string GetHTML(const std::string& Style, int Indent) = 0;
  // CalculateNewSize, then the result stored as the logical size when it differs.
  virtual void DoResize(double& Width, double& Height);
  virtual void CalculateNewSize(double& Width, double& Height) = 0;
  virtual double GetNaturalWidth() = 0;
  virtual double GetNaturalHeight() = 0;
  virtual std::string GetControlType() = 0;

  // Buffered: the front buffer is shown; unbuffered: nothing.
  void Repaint();
  // Buffered only: the buffer just drawn is shown and the other becomes DrawBitmap.
  void UpdateView();
  const QImage* FrontBitmap() const { return FrontIndex == 0 ? Bitmap1.get() : Bitmap2.get(); }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
};
