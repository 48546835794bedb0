// The writer of a publication database folder (the files TVoskReader reads).
//
// One export at a time per writer: BeginExport, any number of WriteBlock (the root first) and side-file blocks, then
// EndExport, or CancelExport to drop everything. The files are written beside their targets and renamed over them
// only at EndExport, so a cancelled or failed export leaves the database that was there intact. The writer raises
// nothing: what fails or would corrupt the files answers false.
//
// Building a database from code:
//
//   TVoskWriter w;
//   w.BeginExport(folder);
//   TVoskSectionRecord root;
//   root.Children = {"DM1"};
//   root.Name = "Publication";
//   root.CType = "#publication";
//   w.WriteBlock("ROOT", "", root.Fields());
//   ...
//   w.EndExport();
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Vosk_SDK_Interface.h"
#include "Vosk_SDK_Reader.h"

namespace platform {
class TFileWriteStream;
}

// The eleven issue-status fields in their stored order.
struct TVoskIssueStatus {
  std::string IssNo, IssDate, Language, Security, RPC, Orig, Applic, TechStd, QA, RFU, Remarks;
  std::vector<std::string> Fields() const;
};

// The fields common to every record kind (fields 0 to 6).
struct TVoskRecordHead {
  std::vector<std::string> Children;  // stored IDs, written blank-separated in field 0
  std::string Name, CType, RSRV1, RSRV2, RSRV3;
};

// A section record (kind "5"): fields 0 to 13, and 14 to 24 when it has an issue status.
struct TVoskSectionRecord : TVoskRecordHead {
  std::string ItemID, Version, EName, DTD, Model;
  std::optional<TVoskIssueStatus> Status;
  std::vector<std::string> Fields() const;
};

// A document record (kind "0", "S" or "R" by Type): fields 0 to 11, or 0 to 23 when it has an issue status. A
// document with a folder has it at "PARA\<FolderName>\<its ID>" of the database folder.
struct TVoskDocumentRecord : TVoskRecordHead {
  TPDocumentType Type = pdtDocument;  // pdtUnknown is written as pdtDocument
  std::string ItemID, Version, Body;
  bool HasFolder = false;
  std::string FolderName;
  std::optional<TVoskIssueStatus> Status;
  std::vector<std::string> Fields() const;
};

// A soft-link record (kind "1"): fields 0 to 8.
struct TVoskSoftLinkRecord : TVoskRecordHead {
  std::string Database, Ref;
  std::vector<std::string> Fields() const;
};

class TVoskWriter {
 public:
  TVoskWriter();
  // Cancels a running export.
  ~TVoskWriter();
  TVoskWriter(const TVoskWriter&) = delete;
  TVoskWriter& operator=(const TVoskWriter&) = delete;

  // Starts an export into an existing folder and makes sure the folders "PARA\1" to "PARA\10" exist. False when the
  // folder does not exist, an export is running, or the files cannot be created.
  bool BeginExport(const std::filesystem::path& Folder);
  // Appends the index entry (ID, parent ID, the current length of "main.bin") and the record's strings. False, with
  // nothing written, when no export is running, a string holds a zero byte, the ID holds a blank, the entry would
  // read as the end entry ("DUMB" under "DUMB", any case), or an earlier write failed.
  bool WriteBlock(std::string_view ID, std::string_view ParentID, const std::vector<std::string>& Data);
  // Makes a side file of the export (a plain file name, any case). True when it exists in this export already.
  bool CreateCustomFile(std::string_view Name);
  // Appends a block (the count, then the strings) to a side file made in this export. False when there is no such
  // file, a string holds a zero byte, or the write fails.
  bool WriteCustomBlock(std::string_view Name, const std::vector<std::string>& Data);
  // Drops every file of the export; the files that were there stay as they were.
  void CancelExport();
  // Appends the end entry, puts the files in place and ends the export. False when no export was running or the
  // files could not be put in place (the export is then cancelled).
  bool EndExport();

  bool Running() const { return running_; }
  const std::filesystem::path& Folder() const { return folder_; }
  // The length of "main.bin" so far.
  std::int64_t MainSize() const { return mainSize_; }
  // The folder the reader gives a document with this folder name and stored ID, created when missing; empty when
  // no export is running or a name is not one plain path component.
  std::filesystem::path MakeDocumentDirectory(std::string_view FolderName, std::string_view ID);

 private:
  struct TSideFile;
  bool Append(platform::TFileWriteStream& stream, const std::string& bytes);

  bool running_ = false;
  bool failed_ = false;
  std::filesystem::path folder_;
  std::filesystem::path paraDir_;
  std::unique_ptr<platform::TFileWriteStream> index_;
  std::unique_ptr<platform::TFileWriteStream> main_;
  std::int64_t mainSize_ = 0;
  std::vector<std::unique_ptr<TSideFile>> sideFiles_;
};

// The process-wide writer behind the routines below.
TVoskWriter& VoskWriter();

bool BeginExport(const std::filesystem::path& Folder);
bool WriteBlock(std::string_view ID, std::string_view ParentID, const std::vector<std::string>& Data);
bool CreateCustomFile(std::string_view Name);
bool WriteCustomBlock(std::string_view Name, const std::vector<std::string>& Data);
void CancelExport();
bool EndExport();
