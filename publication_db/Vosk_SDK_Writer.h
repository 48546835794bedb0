// The writer of a publication database folder (the files TVoskReader reads).
//
// One export at a time per writer: BeginExport, any number of WriteBlock (the root first) and side-file blocks, then
// EndExport, or CancelExport to drop everything. The files are written into the staging folder and put in place
// together only at EndExport (Vosk_SDK_Commit.h), so a cancelled or failed export leaves the database that was there
// intact, and an export stopped at any point leaves the old database or, once its commit is decided, the new one
// for the next load or export to finish. The writer raises nothing: what fails or would corrupt the files answers
// false. Every file operation goes through the TVoskFileOps the writer was made with.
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

#include "Vosk_SDK_Commit.h"
#include "Vosk_SDK_Interface.h"
#include "Vosk_SDK_Reader.h"

// The eleven issue-status fields in their stored order.
inline constexpr std::size_t kVoskIssueStatusFields = 11;
struct TVoskIssueStatus {
  std::string IssNo, IssDate, Language, Security, RPC, Orig, Applic, TechStd, QA, RFU, Remarks;
  std::vector<std::string> Fields() const;
};

// The fields common to every record kind (fields 0 to 6).
struct TVoskRecordHead {
  std::vector<std::string> Children;  // stored IDs, written blank-separated in field 0
  std::string Name, CType, RSRV1, RSRV2, RSRV3;
};

// A section record (kind "5"): always the 25 fields 0 to 24; the issue-status fields 14 to 24 are empty when it has
// no status (field 12 "0").
struct TVoskSectionRecord : TVoskRecordHead {
  std::string ItemID, Version, EName, DTD, Model;
  std::optional<TVoskIssueStatus> Status;
  std::vector<std::string> Fields() const;
};

// A document record (kind "0", "S" or "R" by Type): always the 24 fields 0 to 23. Without an issue status the
// folder name stands in field 11 and fields 12 to 23 are empty; with one, field 11 is empty, the status fills 12 to
// 22 and the folder name stands in 23. A document with a folder has it at "PARA\<FolderName>\<its ID>" of the
// database folder.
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
  explicit TVoskWriter(TVoskFileOps& Ops = VoskSystemFileOps());
  // Cancels a running export.
  ~TVoskWriter();
  TVoskWriter(const TVoskWriter&) = delete;
  TVoskWriter& operator=(const TVoskWriter&) = delete;

  // Starts an export into an existing folder and makes sure the folders "PARA\1" to "PARA\10" exist. A commit an
  // earlier export left half done is finished first when it was decided, else dropped. False when the folder does
  // not exist, an export is running, a half commit cannot be finished or dropped, or the files cannot be created.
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
  // files could not be written (the export is then cancelled and the old files stay) or, once the commit was
  // decided, not all be put in place (the next load or export finishes it).
  bool EndExport();

  bool Running() const { return running_; }
  // The folder of the running export; empty when none runs.
  const std::filesystem::path& Folder() const { return folder_; }
  // The length of "main.bin" so far.
  std::int64_t MainSize() const { return mainSize_; }
  // The folder the reader gives a document with this folder name and stored ID, created when missing; empty when
  // no export is running or a name is not one plain path component.
  std::filesystem::path MakeDocumentDirectory(std::string_view FolderName, std::string_view ID);

 private:
  // A file being written into the staging folder: its number there, its target and what is not yet written.
  struct TStaged {
    std::string UpperName;  // side files: the name as compared
    std::filesystem::path Target;
    int Handle = -1;
    std::string Buffer;
  };
  TStaged* AddStaged(std::filesystem::path target, std::string upperName);
  bool Append(TStaged& file, std::string_view bytes);
  bool Flush(TStaged& file);
  void DropStaged();

  TVoskFileOps& ops_;
  bool running_ = false;
  bool failed_ = false;
  std::filesystem::path folder_;
  std::filesystem::path paraDir_;
  // The staged files by number: "index.bin", "main.bin", then the side files in the order they were made.
  std::vector<std::unique_ptr<TStaged>> staged_;
  std::int64_t mainSize_ = 0;
};

// The process-wide writer behind the routines below.
TVoskWriter& VoskWriter();

bool BeginExport(const std::filesystem::path& Folder);
bool WriteBlock(std::string_view ID, std::string_view ParentID, const std::vector<std::string>& Data);
bool CreateCustomFile(std::string_view Name);
bool WriteCustomBlock(std::string_view Name, const std::vector<std::string>& Data);
void CancelExport();
bool EndExport();
