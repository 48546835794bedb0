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
  if (Status) {
    const auto s = Status->Fields();
    f.insert(f.end(), s.begin(), s.end());
  }
  return f;
}

std::vector<std::string> TVoskDocumentRecord::Fields() const {
  const char* kind = Type == pdtCatalogItem ? "S" : Type == pdtIllustration ? "R" : "0";
  std::vector<std::string> f = HeadFields(*this, kind);
  const int flags = (Status ? 1 : 0) | (HasFolder ? 2 : 0);
  f.insert(f.end(), {ItemID, Version, Body, platform::IntToStr(flags)});
  if (Status) {
    f.emplace_back();  // field 11 stays empty: the folder name goes after the status
    const auto s = Status->Fields();
    f.insert(f.end(), s.begin(), s.end());
  }
  f.push_back(FolderName);
  return f;
}

std::vector<std::string> TVoskSoftLinkRecord::Fields() const {
  std::vector<std::string> f = HeadFields(*this, "1");
  f.insert(f.end(), {Database, Ref});
  return f;
}

// ---- TVoskWriter

struct TVoskWriter::TSideFile {
  std::string UpperName;
  std::unique_ptr<platform::TFileWriteStream> Stream;
};

TVoskWriter::TVoskWriter() = default;

TVoskWriter::~TVoskWriter() { CancelExport(); }

bool TVoskWriter::BeginExport(const fs::path& Folder) {
  if (running_ || !platform::DirectoryExists(Folder)) return false;
  try {
    index_ = std::make_unique<platform::TFileWriteStream>(EntryIn(Folder, "index.bin"));
    main_ = std::make_unique<platform::TFileWriteStream>(EntryIn(Folder, "main.bin"));
  } catch (const std::exception&) {
    index_.reset();
    main_.reset();
    return false;
  }
  running_ = true;
  failed_ = false;
  folder_ = Folder;
  mainSize_ = 0;
  paraDir_ = EntryIn(Folder, "PARA");
  for (int i = 1; i <= 10; ++i) platform::ForceDirectories(EntryIn(paraDir_, platform::IntToStr(i)));
  return true;
}

bool TVoskWriter::Append(platform::TFileWriteStream& stream, const std::string& bytes) {
  try {
    stream.WriteString(bytes);
    return true;
  } catch (const std::exception&) {
    failed_ = true;
    return false;
  }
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
  if (!Append(*index_, entry) || !Append(*main_, record)) return false;
  mainSize_ += static_cast<std::int64_t>(record.size());
  return true;
}

bool TVoskWriter::CreateCustomFile(std::string_view Name) {
  if (!running_ || !IsPlainVoskName(Name)) return false;
  const std::string upper = platform::UpperCase(Name);
  for (const auto& f : sideFiles_) {
    if (f->UpperName == upper) return true;
  }
  auto file = std::make_unique<TSideFile>();
  file->UpperName = upper;
  try {
    file->Stream = std::make_unique<platform::TFileWriteStream>(EntryIn(folder_, Name));
  } catch (const std::exception&) {
    return false;
  }
  sideFiles_.push_back(std::move(file));
  return true;
}

bool TVoskWriter::WriteCustomBlock(std::string_view Name, const std::vector<std::string>& Data) {
  if (!running_ || failed_ || AnyZero(Data)) return false;
  const std::string upper = platform::UpperCase(Name);
  for (const auto& f : sideFiles_) {
    if (f->UpperName != upper) continue;
    std::string block;
    AddString(block, platform::IntToStr(static_cast<std::int64_t>(Data.size())));
    for (const auto& s : Data) AddString(block, s);
    return Append(*f->Stream, block);
  }
  return false;
}

void TVoskWriter::CancelExport() {
  // Dropping the streams without committing removes their temporary files.
  sideFiles_.clear();
  index_.reset();
  main_.reset();
  running_ = false;
  failed_ = false;
  mainSize_ = 0;
}

bool TVoskWriter::EndExport() {
  if (!running_) return false;
  std::string entry;
  AddString(entry, kEndEntryID);
  AddString(entry, kEndEntryID);
  AddString(entry, platform::IntToStr(mainSize_));
  if (failed_ || !Append(*index_, entry)) {
    CancelExport();
    return false;
  }
  // The side files and the records go in place before the index that points into them.
  bool ok = true;
  try {
    for (auto& f : sideFiles_) f->Stream->Commit();
    main_->Commit();
    index_->Commit();
  } catch (const std::exception&) {
    ok = false;
  }
  CancelExport();
  return ok;
}

fs::path TVoskWriter::MakeDocumentDirectory(std::string_view FolderName, std::string_view ID) {
  if (!running_ || !IsPlainVoskName(FolderName) || !IsPlainVoskName(ID)) return {};
  const fs::path bucket = EntryIn(paraDir_, FolderName);
  const fs::path dir = EntryIn(bucket, ID);
  if (!platform::ForceDirectories(dir)) return {};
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
