// The documentation update: merging an update package (a publication database folder with new data modules and
// issues) with the current publication into a result folder.
//
//   TUpdateVosk u;
//   bool ok = u.UpdateVosk(current, update, result);
//
// The merged structure holds every node of the current publication with its current record, and the update's new
// nodes hung into the current tree: a node known to both takes the update's new children; a new node whose parent
// is known neither here nor there hangs last under the current root.
//
// Files. Nothing is written into the current or the update folder: both are read as they stand (a pending commit of
// the current folder is read through its staged copies and not copied; an update holding one is refused). The
// result is built in a private staging folder beside the result folder: the result folder's present files, then the
// current folder's, then the update's, then the merged "index.bin" and "main.bin" (the result folder's own files
// that stay are given a second name in the staging folder rather than copied, where the file system allows it;
// the current folder's files replace them under the same name without being copied first). Files are staged as new files
// (whatever mode the one they replace had) and folders get their final modes last, so a publication copied from a
// read-only medium merges as often as wanted. After one syncfs the result appears in one step: renamed onto an
// empty result folder, or exchanged with a non-empty one (renameat2 RENAME_EXCHANGE; the old content is removed
// after). A merge killed at any point leaves the result folder as it was or complete; the next merge removes the
// staging folders a killed one left. Any failure drops the staging folder and answers false. Because the staging
// folder must be renamed onto the result folder, a result folder that is a mount point, or whose parent folder
// cannot be written, is refused (Failure says so) rather than merged into in place, which could leave it half
// updated.
//
// The update is outside input: only "index.bin", "main.bin", "PARA" and "Design" (any letter case) are taken from
// it; links, devices and pipes inside are neither followed nor copied (its database files included); its files get
// no execute bit; entries join an entry of the same name in any letter case (when both names convert to the code
// page and back unchanged; otherwise only the same name). Its database is read under the reader's bounds, and an
// update whose database is damaged (an index that does not reach its closing entry, a record that cannot be read,
// a child list naming IDs its index lacks) is refused before anything is written. What is passed over is reported
// once to the exception observer, and so is every file of the result the update replaced.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Platform_Text.h"

class TVoskReader;

// Why a merge answered false.
enum TUpdateFailure {
  ufNone,
  ufFolders,         // a folder missing, nested in another, or no current publication
  ufCurrentDamaged,  // the current publication's database is damaged
  ufUpdateDamaged,   // the update's database is damaged, or holds a pending commit
  ufResultPlace,     // the result folder is a mount point or its parent folder cannot be written
  ufFiles,           // a file operation failed
};
class TTreeMap;

// One node of a tree map.
class TTreeMapNode {
 public:
  TTreeMapNode(TTreeMap* Owner, std::string ID, std::string ParentID, int Depth, std::vector<std::string> Record);

  TTreeMap* Owner;  // the map the node was made for
  std::string ID;   // stored form
  std::string ParentID;
  int Depth;                        // 0 for the root
  std::vector<std::string> Record;  // the reader's record; field 0 holds the blank-separated child IDs

  // The number of child IDs in field 0 (empty items ignored).
  int GetCount() const;
  // The child ID at Index; "" outside.
  std::string GetChildren(int Index) const;
  std::vector<std::string> ChildIDs() const;
  // Appends the node's ID to field 0 of the node NewParentID in Map and makes NewParentID its parent ID.
  void ChangeParent(std::string_view NewParentID, TTreeMap& Map);
  // Appends an ID to field 0.
  void AddChildID(std::string_view ChildID);
};

// A list of nodes that owns them, looked up by ID without regard to letter case.
class TTreeMap {
 public:
  TTreeMap() = default;
  TTreeMap(const TTreeMap&) = delete;
  TTreeMap& operator=(const TTreeMap&) = delete;

  int Count() const { return static_cast<int>(index_.size()); }
  // The nodes in the order they joined.
  std::vector<TTreeMapNode*> Nodes() const;
  // The first node that joined and is still in the map; nil when it is empty.
  TTreeMapNode* First() const;
  // The node of an ID; nil when there is none.
  TTreeMapNode* Find(std::string_view ID) const;
  // Appends a node; nil (and nothing added) when its ID is in the map already.
  TTreeMapNode* Add(std::unique_ptr<TTreeMapNode> Node);
  // Takes a node out of the map and hands it over; nil when it is not in the map.
  std::unique_ptr<TTreeMapNode> Extract(std::string_view ID);
  void Clear();

 private:
  std::vector<std::unique_ptr<TTreeMapNode>> nodes_;  // removed entries are nil until the next compaction
  // The node's own ID (in any letter case) -> its position in nodes_; a node's ID never changes once it is in.
  std::unordered_map<std::string_view, std::size_t, platform::TextHash, platform::TextEqual> index_;
  std::size_t removed_ = 0;
  void Compact();
};

// The file operations of the update, one call each, so that tests can stop or fail the merge at any of them.
class TUpdateFileOps {
 public:
  virtual ~TUpdateFileOps() = default;
  TUpdateFileOps() = default;
  TUpdateFileOps(const TUpdateFileOps&) = delete;
  TUpdateFileOps& operator=(const TUpdateFileOps&) = delete;

  // Makes a private folder from a mkdtemp template; the path made, or empty.
  virtual std::filesystem::path MakeTempDir(const std::filesystem::path& Template);
  virtual bool MakeDir(const std::filesystem::path& Dir, mode_t Mode);
  // Copies a regular file's bytes into a new or truncated file with the given mode (links are not followed).
  virtual bool CopyFile(const std::filesystem::path& From, const std::filesystem::path& To, mode_t Mode);
  // Gives a regular file of the same file system one more name (a hard link; links are not followed).
  virtual bool LinkFile(const std::filesystem::path& From, const std::filesystem::path& To);
  virtual bool MakeSymlink(const std::filesystem::path& Target, const std::filesystem::path& Link);
  virtual bool SetMode(const std::filesystem::path& Path, mode_t Mode);
  virtual bool RemoveAll(const std::filesystem::path& Path);
  // Writes the merged database into Folder; Write does it and answers whether it succeeded.
  virtual bool WriteDatabase(const std::filesystem::path& Folder, const std::function<bool()>& Write);
  virtual bool SyncFs(const std::filesystem::path& Path);
  virtual bool Rename(const std::filesystem::path& From, const std::filesystem::path& To);
  // Swaps two folders of one file system in one step.
  virtual bool Exchange(const std::filesystem::path& A, const std::filesystem::path& B);
  virtual bool SyncDir(const std::filesystem::path& Dir);
};

class TUpdateVosk {
 public:
  TUpdateVosk();
  ~TUpdateVosk();
  TUpdateVosk(const TUpdateVosk&) = delete;
  TUpdateVosk& operator=(const TUpdateVosk&) = delete;

  // Merges CurrentDir and UpdateDir into ResultDir (see above). False, with the result folder as it was, when the
  // result folder does not exist or lies inside one of the others (or they inside it), the current folder holds no
  // publication, or anything fails.
  bool UpdateVosk(const std::filesystem::path& CurrentDir, const std::filesystem::path& UpdateDir,
                  const std::filesystem::path& ResultDir);

  // Maps the reader's tree from its first ID, depth first in child order, each ID once; IDs not in the index are
  // left out.
  static void FillVoskTreeMap(TTreeMap& Map, TVoskReader& Reader);
  // Treats one node of the update map (and, first, its new parents) and takes it out of the update map.
  void ProceedNode(TTreeMapNode* Node);
  // Merges the two maps in memory: every node of the update map in descending ID order.
  void MergeMaps();
  // The merged nodes in the order they are written: the current root once, first, then the others in the order
  // they joined the current map (the current tree depth first, then the update's new nodes).
  std::vector<const TTreeMapNode*> WriteOrder() const;

  TTreeMap& CurrentMap() { return *currentMap_; }
  TTreeMap& UpdateMap() { return *updateMap_; }
  TVoskReader& CurrentReader() { return *currentReader_; }
  TVoskReader& UpdateReader() { return *updateReader_; }

  // The file operations used; the object's own unless a test gives its own (not owned).
  TUpdateFileOps* FileOps;
  // The update's entries passed over (outside the four names, links, devices, pipes, clashes), as paths relative
  // to the update folder (system text).
  std::vector<std::string> Skipped;
  // The files the update replaced (present in the result or current folder), as paths relative to the update
  // folder (system text).
  std::vector<std::string> Replaced;
  // Why the last merge failed; ufNone after one that succeeded.
  TUpdateFailure Failure = ufNone;

  // The prefix of the staging folders beside a result folder.
  static std::string StagingPrefix(const std::filesystem::path& ResultDir);

 private:
  bool BuildResult(const std::filesystem::path& CurrentDir, const std::filesystem::path& UpdateDir,
                   const std::filesystem::path& ResultDir);

  std::unique_ptr<TTreeMap> currentMap_;
  std::unique_ptr<TTreeMap> updateMap_;
  std::unique_ptr<TVoskReader> currentReader_;
  std::unique_ptr<TVoskReader> updateReader_;
  std::unique_ptr<TUpdateFileOps> ownOps_;
  std::string rootID_;
  // The child IDs of merged nodes, made on first use, so that a long child list is searched in one lookup.
  std::unordered_map<const TTreeMapNode*, std::unordered_set<std::string, platform::TextHash, platform::TextEqual>>
      childSets_;
  bool Lists(TTreeMapNode* Node, std::string_view ChildID);
  void Append(TTreeMapNode* Node, std::string_view ChildID);
};

// True when one folder lies inside the other or both are one: their canonical absolute paths (links resolved as far
// as they exist, "." and ".." taken out) compared component by component without regard to letter case.
bool FoldersNested(const std::filesystem::path& A, const std::filesystem::path& B);
