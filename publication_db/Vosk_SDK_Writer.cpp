#include "Vosk_SDK_Writer.h"

#include <algorithm>

#include "Platform_Errors.h"
#include "Platform_Numbers.h"
#include "Platform_Paths.h"
#include "Platform_Streams.h"
#include "Platform_Text.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kEndEntryID = "DUMB";

bool HasZero(std::string_view s) { return s.find('\0') != std::string_view::npos; }

bool AnyZero(const std::vector<std::string>& data) {
  return std::any_of(data.begin(), data.end(), [](const std::string& s) { return HasZero(s); });
}

void AddString(std::string& out, std::string_view s) {
  out.append(s);
  out.push_back('\0');
}

std::string JoinChildren(const std::vector<std::string>& children) {
  std::string out;
  for (const auto& c : children) {
    if (!out.empty()) out.push_back(' ');
    out += c;
  }
  return out;
}

std::vector<std::string> HeadFields(const TVoskRecordHead& head, std::string_view kind) {
  return {JoinChildren(head.Children), std::string(kind), head.Name, head.CType, head.RSRV1, head.RSRV2, head.RSRV3};
}

// The existing entry of a folder in any letter case, else the name as given.
fs::path EntryIn(const fs::path& dir, std::string_view name) {
  if (auto hit = platform::FindEntryCaseInsensitive(dir, name)) return *hit;
  return dir / platform::ToFsPath(name);
}

}  // namespace

// ---- records

std::vector<std::string> TVoskIssueStatus::Fields() const {
  return {IssNo, IssDate, Language, Security, RPC, Orig, Applic, TechStd, QA, RFU, Remarks};
}

std::vector<std::string> TVoskSectionRecord::Fields() const {
  std::vector<std::string> f = HeadFields(*this, "5");
  f.insert(f.end(), {ItemID, Version, EName, DTD, Model, Status ? "1" : "0", ""});
  // Without a status its eleven fields stay present and empty: readers of a section ask for fields up to 24.
  const auto s = Status ? Status->Fields() : std::vector<std::string>(kVoskIssueStatusFields);
  f.insert(f.end(), s.begin(), s.end());
  return f;
}

std::vector<std::string> TVoskDocumentRecord::Fields() const {
  const char* kind = Type == pdtCatalogItem ? "S" : Type == pdtIllustration ? "R" : "0";
  std::vector<std::string> f = HeadFields(*this, kind);
  const int flags = (Status ? 1 : 0) | (HasFolder ? 2 : 0);
  f.insert(f.end(), {ItemID, Version, Body, platform::IntToStr(flags)});
  // The folder name stands in field 11 without a status and in field 23 after one; the other place stays empty,
  // so that every document carries the fields up to 23 its readers ask for.
  f.push_back(Status ? std::string() : FolderName);
  const auto s = Status ? Status->Fields() : std::vector<std::string>(kVoskIssueStatusFields);
  f.insert(f.end(), s.begin(), s.end());
  f.push_back(Status ? FolderName : std::string());
  return f;
}

std::vector<std::string> TVoskSoftLinkRecord::Fields() const {
  std::vector<std::string> f = HeadFields(*this, "1");
  f.insert(f.end(), {Database, Ref});
  return f;
}

// ---- TVoskWriter

TVoskWriter::TVoskWriter(TVoskFileOps& Ops) : ops_(Ops) {}

TVoskWriter::~TVoskWriter() { CancelExport(); }

TVoskWriter::TStaged* TVoskWriter::AddStaged(fs::path target, std::string upperName) {
  auto file = std::make_unique<TStaged>();
  file->Target = std::move(target);
  file->UpperName = std::move(upperName);
  file->Handle = ops_.Create(VoskStagedFile(folder_, staged_.size()));
  if (file->Handle < 0) return nullptr;
  staged_.push_back(std::move(file));
  return staged_.back().get();
}

bool TVoskWriter::Flush(TStaged& file) {
  if (file.Buffer.empty()) return true;
  if (file.Handle < 0 || !ops_.Write(file.Handle, file.Buffer)) {
    failed_ = true;
    return false;
  }
  file.Buffer.clear();
  return true;
}

bool TVoskWriter::Append(TStaged& file, std::string_view bytes) {
  constexpr std::size_t kFlushSize = 64 * 1024;
  file.Buffer.append(bytes);
  return file.Buffer.size() < kFlushSize || Flush(file);
}

void TVoskWriter::DropStaged() {
  for (auto& f : staged_) {
    if (f->Handle >= 0) ops_.Close(f->Handle);
  }
  staged_.clear();
  if (!folder_.empty()) VoskDropStaging(folder_, ops_);
}

bool TVoskWriter::BeginExport(const fs::path& Folder) {
  if (running_ || !platform::DirectoryExists(Folder)) return false;
  // What an earlier export left half done is settled before anything new is staged.
  if (VoskRecoverCommit(Folder, ops_, true) == vrFailed) return false;
  // Nothing may be left of that name now: what still is (a file, a symbolic link) is not ours to use or remove.
  std::error_code ec;
  if (fs::exists(fs::symlink_status(VoskStagingFolder(Folder), ec))) return false;
  folder_ = Folder;
  if (!ops_.MakeFolder(VoskStagingFolder(Folder)) || !AddStaged(EntryIn(Folder, "index.bin").filename(), "") ||
      !AddStaged(EntryIn(Folder, "main.bin").filename(), "")) {
    DropStaged();
    folder_.clear();
    return false;
  }
  running_ = true;
  failed_ = false;
  mainSize_ = 0;
  paraDir_ = EntryIn(Folder, "PARA");
  ops_.MakeFolder(paraDir_);
  for (int i = 1; i <= 10; ++i) ops_.MakeFolder(EntryIn(paraDir_, platform::IntToStr(i)));
  return true;
}

bool TVoskWriter::WriteBlock(std::string_view ID, std::string_view ParentID, const std::vector<std::string>& Data) {
  if (!running_ || failed_) return false;
  if (HasZero(ID) || HasZero(ParentID) || AnyZero(Data)) return false;
  // The end entry ("DUMB" under "DUMB") is written by EndExport alone; a blank would split the ID in its parent's
  // child list.
  if (ID.find(' ') != std::string_view::npos) return false;
  if (platform::SameText(ID, kEndEntryID) && platform::SameText(ParentID, kEndEntryID)) return false;
  std::string record;
  for (const auto& s : Data) AddString(record, s);
  std::string entry;
  AddString(entry, ID);
  AddString(entry, ParentID);
  AddString(entry, platform::IntToStr(mainSize_));
  if (!Append(*staged_[0], entry) || !Append(*staged_[1], record)) return false;
  mainSize_ += static_cast<std::int64_t>(record.size());
  return true;
}

bool TVoskWriter::CreateCustomFile(std::string_view Name) {
  if (!running_ || !IsPlainVoskName(Name)) return false;
  const std::string upper = platform::UpperCase(Name);
  for (std::size_t i = 2; i < staged_.size(); ++i) {
    if (staged_[i]->UpperName == upper) return true;
  }
  return AddStaged(EntryIn(folder_, Name).filename(), upper) != nullptr;
}

bool TVoskWriter::WriteCustomBlock(std::string_view Name, const std::vector<std::string>& Data) {
  if (!running_ || failed_ || AnyZero(Data)) return false;
  const std::string upper = platform::UpperCase(Name);
  for (std::size_t i = 2; i < staged_.size(); ++i) {
    TStaged& f = *staged_[i];
    if (f.UpperName != upper) continue;
    std::string block;
    AddString(block, platform::IntToStr(static_cast<std::int64_t>(Data.size())));
    for (const auto& s : Data) AddString(block, s);
    return Append(f, block);
  }
  return false;
}

void TVoskWriter::CancelExport() {
  if (running_) DropStaged();
  running_ = false;
  failed_ = false;
  mainSize_ = 0;
  folder_.clear();
}

bool TVoskWriter::EndExport() {
  if (!running_) return false;
  std::string entry;
  AddString(entry, kEndEntryID);
  AddString(entry, kEndEntryID);
  AddString(entry, platform::IntToStr(mainSize_));
  bool ok = !failed_ && Append(*staged_[0], entry);
  // Every staged file whole and on disk before the journal decides the commit.
  for (auto& f : staged_) {
    ok = ok && Flush(*f) && ops_.Sync(f->Handle);
    if (f->Handle >= 0) ok = ops_.Close(f->Handle) && ok;
    f->Handle = -1;
  }
  // The side files and the records go in place before the index that points into them.
  std::vector<TVoskJournalEntry> journal;
  for (std::size_t i = 2; i < staged_.size(); ++i) journal.push_back({i, staged_[i]->Target});
  journal.push_back({1, staged_[1]->Target});
  journal.push_back({0, staged_[0]->Target});
  const fs::path staging = VoskStagingFolder(folder_);
  const fs::path journalNew = staging / (std::string(VoskJournalName) + ".new");
  if (ok) {
    const int h = ops_.Create(journalNew);
    ok = h >= 0 && ops_.Write(h, VoskJournalBytes(journal)) && ops_.Sync(h);
    if (h >= 0) ok = ops_.Close(h) && ok;
    ok = ok && ops_.Rename(journalNew, staging / std::string(VoskJournalName));
  }
  if (!ok) {
    CancelExport();
    return false;
  }
  // Decided: from here the new database is the one, and whatever stops the moves below is finished by the next
  // load or export.
  ops_.SyncFolder(staging);
  const fs::path folder = folder_;
  staged_.clear();
  running_ = false;
  failed_ = false;
  mainSize_ = 0;
  folder_.clear();
  return VoskRecoverCommit(folder, ops_, false) == vrFinished;
}

fs::path TVoskWriter::MakeDocumentDirectory(std::string_view FolderName, std::string_view ID) {
  if (!running_ || !IsPlainVoskName(FolderName) || !IsPlainVoskName(ID)) return {};
  const fs::path bucket = EntryIn(paraDir_, FolderName);
  const fs::path dir = EntryIn(bucket, ID);
  if (!ops_.MakeFolder(paraDir_) || !ops_.MakeFolder(bucket) || !ops_.MakeFolder(dir)) return {};
  return dir;
}

// ---- the process-wide writer

TVoskWriter& VoskWriter() {
  static TVoskWriter writer;
  return writer;
}

bool BeginExport(const fs::path& Folder) { return VoskWriter().BeginExport(Folder); }
bool WriteBlock(std::string_view ID, std::string_view ParentID, const std::vector<std::string>& Data) {
  return VoskWriter().WriteBlock(ID, ParentID, Data);
}
bool CreateCustomFile(std::string_view Name) { return VoskWriter().CreateCustomFile(Name); }
bool WriteCustomBlock(std::string_view Name, const std::vector<std::string>& Data) {
  return VoskWriter().WriteCustomBlock(Name, Data);
}
void CancelExport() { VoskWriter().CancelExport(); }
bool EndExport() { return VoskWriter().EndExport(); }
