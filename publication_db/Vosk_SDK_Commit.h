// Putting the files of a database export in place as one step, and the file operations the writer uses.
//
// An export writes its files ("main.bin", "index.bin", the side files) into the staging folder ".vosk-commit" of the
// database folder, under the numbers 0, 1, ... Once they are all written and synced, the journal "journal" (the
// staged files' target names, written as "journal.new" and renamed) decides the commit; then each staged file is
// renamed over its target, the staging folder is renamed ".vosk-done" (the commit is over) and removed. Whoever
// stops midway leaves either no journal (the commit is undecided: the old files are all still in place, and the
// staging folder is dropped) or a journal (the commit is decided: the staged files that are still there are moved
// in place), or the remains of a finished commit (dropped). The next load finishes a decided commit; the next
// export finishes a decided one or drops an undecided one.
//
// Every file operation goes through TVoskFileOps, so a test can stop the writer at any one of them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TVoskFileOps {
 public:
  virtual ~TVoskFileOps() = default;
  // A new empty file for writing, replacing one of that name; -1 when it cannot be made.
  virtual int Create(const std::filesystem::path& File) = 0;
  virtual bool Write(int Handle, std::string_view Bytes) = 0;
  // The file's data on disk.
  virtual bool Sync(int Handle) = 0;
  virtual bool Close(int Handle) = 0;
  // Replaces To by From in one step.
  virtual bool Rename(const std::filesystem::path& From, const std::filesystem::path& To) = 0;
  // Removes a file or an empty folder; true when nothing of that name is left.
  virtual bool Remove(const std::filesystem::path& Path) = 0;
  // True when the folder exists afterwards (its parent must exist).
  virtual bool MakeFolder(const std::filesystem::path& Folder) = 0;
  // The folder's entries on disk.
  virtual bool SyncFolder(const std::filesystem::path& Folder) = 0;
};

// The operations on the real file system.
TVoskFileOps& VoskSystemFileOps();

inline constexpr std::string_view VoskStagingFolderName = ".vosk-commit";
inline constexpr std::string_view VoskJournalName = "journal";
// What the staging folder of a finished commit is renamed to before it is removed.
inline constexpr std::string_view VoskFinishedFolderName = ".vosk-done";

// The staging folder of a database folder, and the place of staged file number Index in it.
std::filesystem::path VoskStagingFolder(const std::filesystem::path& Folder);
std::filesystem::path VoskStagedFile(const std::filesystem::path& Folder, std::size_t Index);

// One staged file of a commit: its number in the staging folder and its target, a plain name of the database folder.
struct TVoskJournalEntry {
  std::size_t Staged = 0;
  std::filesystem::path Target;
  bool operator==(const TVoskJournalEntry&) const = default;
};

// The bytes of a journal of these entries (in the order they are renamed), and the entries a journal holds; nullopt
// for anything that is not a whole journal or names anything but plain names.
std::string VoskJournalBytes(const std::vector<TVoskJournalEntry>& Entries);
std::optional<std::vector<TVoskJournalEntry>> VoskParseJournal(std::string_view Bytes);

enum TVoskRecovery {
  vrNothing,   // no staging folder: nothing was left half done
  vrFinished,  // a decided commit was finished
  vrUndecided, // an undecided commit is there and was left alone
  vrUndone,    // an undecided commit was dropped
  vrFailed,    // a decided commit could not be finished, or an undecided one not dropped
};

// Finishes a decided commit in Folder; drops an undecided one only with UndoUndecided (an export does, a reader
// never, since the undecided files may belong to an export still running).
TVoskRecovery VoskRecoverCommit(const std::filesystem::path& Folder, TVoskFileOps& Ops, bool UndoUndecided);

// Removes the staging folder and everything in it; true when it is gone.
bool VoskDropStaging(const std::filesystem::path& Folder, TVoskFileOps& Ops);

// The file to read for a target of Folder: the staged copy while a decided commit still holds one for it, else the
// target itself (found in any letter case); nullopt when neither exists.
std::optional<std::filesystem::path> VoskCommittedFile(const std::filesystem::path& Folder, std::string_view Name);
