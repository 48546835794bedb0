// The mini editor control and the empty text.
#include "MiniPelkUnit.h"

#include <QFocusEvent>
#include <QVBoxLayout>
#include <filesystem>

#include "Kelm_SDK_Edit.h"
#include "MiniPelkFrameUnit.h"
#include "Platform_Errors.h"
#include "Platform_Paths.h"
#include "Platform_Streams.h"

std::string GetEmptyMiniPelkString() {
  TUPtr<TUDocument> doc = TUDocument::CreateDefault();
  TUPtr<TUParagraph> para = TUParagraph::CreateDefault();
  // Both IDs are drawn from the document, so it has to exist before its parts are numbered.
  para->ID = doc->NewID();
  para->Style = "paragraph";
  para->Margin[cuSide_Left] = 3.0;
  para->Margin[cuSide_Right] = 3.0;
  TUPtr<TUChars> eop = TUEdit::CreateDefaultEOP(doc->NewID(), 12.0, "Arial");
  eop->Style = "paragraph";
  // The end of paragraph goes in first, because para gives up its pointer when it is moved into
  // the document on the next line.
  para->AddTo(para->Fragments, std::move(eop));
  doc->AddTo(doc->Parts, std::move(para));
  return TUEdit::GetStringByUDocument(doc.get(), false);
}

TMiniPelk::TMiniPelk(QWidget* Owner) : QWidget(Owner) {
  setGeometry(0, 0, 100, 100);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  Frame = new TMiniPelkFrame(this);
  layout->addWidget(Frame);
  TempDir = platform::FromFsPath(platform::PrivateTempDir());
  setFocusPolicy(Qt::StrongFocus);
}

TMiniPelk::~TMiniPelk() = default;

std::string TMiniPelk::TempFile() const { return platform::FromFsPath(platform::ToFsPath(TempDir) / "minstmp.sgm"); }

void TMiniPelk::Init() { Frame->Init(TempDir); }

namespace {
// Removes the temporary file when the call ends, also by an error.
struct TTempFile {
  std::filesystem::path Path;
  ~TTempFile() {
    std::error_code ec;
    std::filesystem::remove(Path, ec);
  }
};
}  // namespace

void TMiniPelk::LoadFromString(const std::string& S) {
  // The guard is made before the write, so a write or a load that fails is cleaned up after as
  // well.
  const TTempFile temp{platform::ToFsPath(TempFile())};
  platform::WriteFileAtomic(temp.Path, S);
  Frame->LoadFromFile(TempFile());
}

std::string TMiniPelk::SaveToString() {
  const TTempFile temp{platform::ToFsPath(TempFile())};
  Frame->SaveToFile(TempFile());
  // A missing file gives an empty text, while a file that exists but cannot be read is an error.
  if (!platform::FileExists(temp.Path)) return {};
  std::optional<std::string> bytes = platform::ReadFileBytes(temp.Path);
  if (!bytes) throw platform::EFOpenError("Cannot open file \"" + TempFile() + "\"");
  return *bytes;
}

void TMiniPelk::focusInEvent(QFocusEvent* Event) {
  QWidget::focusInEvent(Event);
  // The reason is handed on, so the view can tell focus gained by the Tab key from focus gained by
  // a click.
  Frame->Pelk->setFocus(Event->reason());
}
