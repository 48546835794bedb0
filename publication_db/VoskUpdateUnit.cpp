#include "VoskUpdateUnit.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>

#include "ObservedExceptions.h"
#include "Platform_Paths.h"
#include "Platform_Streams.h"
#include "Platform_Text.h"
#include "Vosk_SDK_Commit.h"
#include "Vosk_SDK_Reader.h"
#include "Vosk_SDK_Writer.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kUnit = "VoskUpdateUnit";

std::vector<std::string> SplitIDs(std::string_view list) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (pos < list.size()) {
    std::size_t end = list.find(' ', pos);
    if (end == std::string_view::npos) end = list.size();
    if (end > pos) out.emplace_back(list.substr(pos, end - pos));
    pos = end + 1;
  }
  return out;
}

// The name of a directory entry as system text, for letter-case matching.
std::string EntryText(const fs::path& name) { return platform::FromFsPath(name); }

bool IsDatabaseFile(const std::string& name) {
  return platform::SameText(name, "index.bin") || platform::SameText(name, "main.bin");
}

// The entries of a folder (names only), read without following anything; empty when it cannot be read.
std::vector<fs::path> ListFolder(const fs::path& dir, bool& ok) {
  std::vector<fs::path> names;
  ok = false;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return names;
  while (dirent* e = ::readdir(d)) {
    const std::string_view n = e->d_name;
    if (n == "." || n == "..") continue;
    names.emplace_back(std::string(n));
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  ok = true;
  return names;
}

// The letter-case key of an on-disk name: its upper-cased system text, or "" when the name does not convert to
// the code page and back unchanged (such a name joins only an entry of exactly its name).
std::string FoldedName(const fs::path& name) {
  const std::string text = EntryText(name);
  if (platform::ToFsPath(text) != name) return {};
  return platform::UpperCase(text);
}

// The entries of a folder by exact name and by letter-case key (the first in byte order for each key), so that
// every entry copied in finds the one it joins in one lookup.
class TListing {
 public:
  // names: in byte order.
  explicit TListing(const std::vector<fs::path>& names) {
    for (const fs::path& n : names) Add(n);
  }
  void Add(const fs::path& name) {
    exact_.insert(name.native());
    if (std::string key = FoldedName(name); !key.empty()) folded_.try_emplace(std::move(key), name);
  }
  // The entry name joins: the same name, else the first of another letter case; name itself when none.
  fs::path Join(const fs::path& name) const {
    if (exact_.count(name.native())) return name;
    if (const std::string key = FoldedName(name); !key.empty()) {
      if (auto it = folded_.find(key); it != folded_.end()) return it->second;
    }
    return name;
  }

 private:
  std::unordered_set<std::string> exact_;
  std::unordered_map<std::string, fs::path> folded_;
};

// Removes a file or a folder tree without following links or leaving the file system of Path. Every folder is
// given its owner's rwx before it is entered, so a tree copied from a read-only medium still goes. True when
// nothing of Path is left.
bool RemoveTree(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return ::unlink(path.c_str()) == 0 || errno == ENOENT;
  const dev_t device = st.st_dev;
  struct TPending {
    fs::path Dir;
    bool Listed;
  };
  std::vector<TPending> stack{{path, false}};
  while (!stack.empty()) {
    TPending top = std::move(stack.back());
    stack.pop_back();
    if (top.Listed) {
      if (::rmdir(top.Dir.c_str()) != 0 && errno != ENOENT) return false;
      continue;
    }
    struct stat ds {};
    if (::lstat(top.Dir.c_str(), &ds) != 0) return false;
    if ((ds.st_mode & S_IRWXU) != S_IRWXU && ::chmod(top.Dir.c_str(), (ds.st_mode & 07777) | S_IRWXU) != 0) {
      return false;
    }
    bool ok = false;
    const std::vector<fs::path> names = ListFolder(top.Dir, ok);
    if (!ok) return false;
    stack.push_back({top.Dir, true});
    for (const fs::path& name : names) {
      const fs::path entry = top.Dir / name;
      struct stat es {};
      if (::lstat(entry.c_str(), &es) != 0) {
        if (errno == ENOENT) continue;
        return false;
      }
      if (S_ISDIR(es.st_mode)) {
        if (es.st_dev != device) return false;  // something mounted inside: never removed through the tree
        stack.push_back({entry, false});
      } else if (::unlink(entry.c_str()) != 0 && errno != ENOENT) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

// ---- TTreeMapNode

TTreeMapNode::TTreeMapNode(TTreeMap* owner, std::string id, std::string parentID, int depth,
                           std::vector<std::string> record)
    : Owner(owner), ID(std::move(id)), ParentID(std::move(parentID)), Depth(depth), Record(std::move(record)) {}

std::vector<std::string> TTreeMapNode::ChildIDs() const {
  if (Record.empty()) return {};
  return SplitIDs(Record[0]);
}

int TTreeMapNode::GetCount() const { return static_cast<int>(ChildIDs().size()); }

std::string TTreeMapNode::GetChildren(int Index) const {
  const auto ids = ChildIDs();
  if (Index < 0 || static_cast<std::size_t>(Index) >= ids.size()) return {};
  return ids[static_cast<std::size_t>(Index)];
}

void TTreeMapNode::AddChildID(std::string_view ChildID) {
  if (Record.empty()) Record.emplace_back();
  std::string& list = Record[0];
  if (!list.empty()) list.push_back(' ');
  list.append(ChildID);
}

void TTreeMapNode::ChangeParent(std::string_view NewParentID, TTreeMap& Map) {
  if (TTreeMapNode* parent = Map.Find(NewParentID)) parent->AddChildID(ID);
  ParentID = std::string(NewParentID);
}

// ---- TTreeMap

TTreeMapNode* TTreeMap::Find(std::string_view ID) const {
  auto it = index_.find(ID);
  return it == index_.end() ? nullptr : nodes_[it->second].get();
}

TTreeMapNode* TTreeMap::Add(std::unique_ptr<TTreeMapNode> Node) {
  if (!Node) return nullptr;
  if (!index_.try_emplace(std::string_view(Node->ID), nodes_.size()).second) return nullptr;
  Node->Owner = this;
  nodes_.push_back(std::move(Node));
  return nodes_.back().get();
}

std::unique_ptr<TTreeMapNode> TTreeMap::Extract(std::string_view ID) {
  auto it = index_.find(ID);
  if (it == index_.end()) return nullptr;
  std::unique_ptr<TTreeMapNode> node = std::move(nodes_[it->second]);
  index_.erase(it);
  node->Owner = nullptr;
  if (++removed_ > 64 && removed_ * 2 > nodes_.size()) Compact();
  return node;
}

void TTreeMap::Compact() {
  std::vector<std::unique_ptr<TTreeMapNode>> kept;
  kept.reserve(index_.size());
  for (auto& n : nodes_) {
    if (!n) continue;
    index_[std::string_view(n->ID)] = kept.size();
    kept.push_back(std::move(n));
  }
  nodes_ = std::move(kept);
  removed_ = 0;
}

std::vector<TTreeMapNode*> TTreeMap::Nodes() const {
  std::vector<TTreeMapNode*> out;
  out.reserve(index_.size());
  for (const auto& n : nodes_) {
    if (n) out.push_back(n.get());
  }
  return out;
}

TTreeMapNode* TTreeMap::First() const {
  for (const auto& n : nodes_) {
    if (n) return n.get();
  }
  return nullptr;
}

void TTreeMap::Clear() {
  nodes_.clear();
  index_.clear();
  removed_ = 0;
}

// ---- TUpdateFileOps

fs::path TUpdateFileOps::MakeTempDir(const fs::path& Template) {
  std::string buf = Template.string();
  if (!::mkdtemp(buf.data())) return {};
  return fs::path(buf);
}

bool TUpdateFileOps::MakeDir(const fs::path& Dir, mode_t Mode) { return ::mkdir(Dir.c_str(), Mode) == 0; }

bool TUpdateFileOps::CopyFile(const fs::path& From, const fs::path& To, mode_t Mode) {
  // O_NONBLOCK so that a pipe put in the file's place cannot hold the merge; anything but a regular file is refused.
  const int in = ::open(From.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (in < 0) return false;
  struct stat st {};
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    errno = EINVAL;
    return false;
  }
  // A file already there (its mode may forbid writing: a copy from a disc) is replaced by a new one.
  if (::unlink(To.c_str()) != 0 && errno != ENOENT) {
    const int e = errno;
    ::close(in);
    errno = e;
    return false;
  }
  const int out = ::open(To.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out < 0) {
    const int e = errno;
    ::close(in);
    errno = e;
    return false;
  }
  bool ok = true;
  bool plain = false;  // copy_file_range refused: plain reads and writes
  std::vector<char> buffer;
  for (;;) {
    ssize_t n = 0;
    if (!plain) {
      n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
      if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
        plain = true;
        continue;
      }
    } else {
      if (buffer.empty()) buffer.resize(1 << 20);
      n = ::read(in, buffer.data(), buffer.size());
      for (ssize_t done = 0; n > 0 && done < n;) {
        const ssize_t w = ::write(out, buffer.data() + done, static_cast<std::size_t>(n - done));
        if (w < 0) {
          if (errno == EINTR) continue;
          n = -1;
          break;
        }
        done += w;
      }
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    if (n == 0) break;
  }
  if (ok && ::fchmod(out, Mode) != 0) ok = false;
  const int e = errno;
  if (::close(out) != 0) ok = false;
  ::close(in);
  if (!ok) errno = e;
  return ok;
}

bool TUpdateFileOps::LinkFile(const fs::path& From, const fs::path& To) {
  return ::linkat(AT_FDCWD, From.c_str(), AT_FDCWD, To.c_str(), 0) == 0;
}

bool TUpdateFileOps::MakeSymlink(const fs::path& Target, const fs::path& Link) {
  return ::symlink(Target.c_str(), Link.c_str()) == 0;
}

bool TUpdateFileOps::SetMode(const fs::path& Path, mode_t Mode) { return ::chmod(Path.c_str(), Mode) == 0; }

bool TUpdateFileOps::RemoveAll(const fs::path& Path) { return RemoveTree(Path); }

bool TUpdateFileOps::WriteDatabase(const fs::path&, const std::function<bool()>& Write) { return Write(); }

bool TUpdateFileOps::SyncFs(const fs::path& Path) {
  const int fd = ::open(Path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::syncfs(fd) == 0;
  ::close(fd);
  return ok;
}

bool TUpdateFileOps::Rename(const fs::path& From, const fs::path& To) {
  return ::rename(From.c_str(), To.c_str()) == 0;
}

bool TUpdateFileOps::Exchange(const fs::path& A, const fs::path& B) {
  return ::renameat2(AT_FDCWD, A.c_str(), AT_FDCWD, B.c_str(), RENAME_EXCHANGE) == 0;
}

bool TUpdateFileOps::SyncDir(const fs::path& Dir) {
  const int fd = ::open(Dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// ---- nesting

namespace {

std::vector<std::string> CanonicalComponents(const fs::path& p) {
  std::error_code ec;
  fs::path abs = fs::absolute(p, ec);
  if (ec) return {};
  fs::path canon = fs::weakly_canonical(abs, ec);
  if (ec) canon = abs.lexically_normal();
  std::vector<std::string> parts;
  for (const fs::path& c : canon) {
    const std::string s = c.string();
    if (s.empty() || s == "/" || s == ".") continue;
    if (s == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(platform::UpperCase(EntryText(c)));
  }
  return parts;
}

}  // namespace

bool FoldersNested(const fs::path& A, const fs::path& B) {
  if (A.empty() || B.empty()) return false;
  const auto a = CanonicalComponents(A);
  const auto b = CanonicalComponents(B);
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// ---- TUpdateVosk

TUpdateVosk::TUpdateVosk()
    : currentMap_(std::make_unique<TTreeMap>()),
      updateMap_(std::make_unique<TTreeMap>()),
      currentReader_(std::make_unique<TVoskReader>()),
      updateReader_(std::make_unique<TVoskReader>()),
      ownOps_(std::make_unique<TUpdateFileOps>()) {
  FileOps = ownOps_.get();
}

TUpdateVosk::~TUpdateVosk() = default;

void TUpdateVosk::FillVoskTreeMap(TTreeMap& Map, TVoskReader& Reader) {
  Map.Clear();
  const std::string first = Reader.GetFirstItemID();
  if (first.empty()) return;
  // Child IDs are views into the records of the nodes already in the map, which stay where they are.
  struct TPending {
    std::string_view ID;
    int Depth;
  };
  std::vector<TPending> stack{{first, 0}};
  std::vector<bool> seen(static_cast<std::size_t>(Reader.Count()), false);
  while (!stack.empty()) {
    const TPending p = stack.back();
    stack.pop_back();
    if (p.ID.empty()) continue;
    const int entry = Reader.IndexOf(p.ID);
    // Each ID once (a lookup in any letter case finds the same entry), so a child list naming an ancestor ends there.
    if (entry < 0 || seen[static_cast<std::size_t>(entry)]) continue;
    seen[static_cast<std::size_t>(entry)] = true;
    const std::string_view stored = Reader.IDAt(entry);
    auto record = Reader.RecordAt(entry);
    if (!record) continue;
    auto node = std::make_unique<TTreeMapNode>(&Map, std::string(stored), std::string(Reader.ParentIDAt(entry)),
                                               p.Depth, record->Strings());
    TTreeMapNode* added = Map.Add(std::move(node));
    if (!added || added->Record.empty()) continue;
    const std::string_view list = added->Record[0];
    const std::size_t mark = stack.size();
    for (std::size_t pos = 0; pos < list.size();) {
      std::size_t end = list.find(' ', pos);
      if (end == std::string_view::npos) end = list.size();
      if (end > pos) stack.push_back({list.substr(pos, end - pos), p.Depth + 1});
      pos = end + 1;
    }
    std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(mark), stack.end());
  }
}

bool TUpdateVosk::Lists(TTreeMapNode* Node, std::string_view ChildID) {
  auto [it, made] = childSets_.try_emplace(Node);
  if (made) {
    for (std::string& c : Node->ChildIDs()) it->second.insert(std::move(c));
  }
  return it->second.count(std::string(ChildID)) != 0;
}

void TUpdateVosk::Append(TTreeMapNode* Node, std::string_view ChildID) {
  Lists(Node, ChildID);  // the set is made from the list before it grows
  Node->AddChildID(ChildID);
  childSets_[Node].insert(std::string(ChildID));
}

void TUpdateVosk::ProceedNode(TTreeMapNode* Node) {
  if (!Node || updateMap_->Find(Node->ID) != Node) return;
  if (rootID_.empty() && currentMap_->Count()) rootID_ = currentMap_->First()->ID;
  // A new node's new parents are treated first, the topmost first; a chain of parents that comes back on itself
  // is cut where it does.
  std::vector<TTreeMapNode*> chain{Node};
  std::unordered_set<TTreeMapNode*> inChain{Node};
  for (TTreeMapNode* cur = Node; !currentMap_->Find(cur->ID);) {
    TTreeMapNode* parent = updateMap_->Find(cur->ParentID);
    if (!parent || !inChain.insert(parent).second) break;
    chain.push_back(parent);
    cur = parent;
  }
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    TTreeMapNode* n = *it;
    if (updateMap_->Find(n->ID) != n) continue;  // moved into the current map while its parent was treated
    if (TTreeMapNode* known = currentMap_->Find(n->ID)) {
      // Known: it keeps its record and takes the update's new children, wherever the two place it.
      for (const std::string& c : n->ChildIDs()) {
        if (Lists(known, c) || currentMap_->Find(c)) continue;  // a known child stays where it is
        TTreeMapNode* child = updateMap_->Find(c);
        if (!child || child == n) continue;  // a child the update does not hold would dangle
        Append(known, child->ID);
        std::unique_ptr<TTreeMapNode> moved = updateMap_->Extract(c);
        moved->ParentID = known->ID;  // it hangs where it is listed
        currentMap_->Add(std::move(moved));
      }
      childSets_.erase(n);
      updateMap_->Extract(n->ID);
      continue;
    }
    childSets_.erase(n);
    std::unique_ptr<TTreeMapNode> node = updateMap_->Extract(n->ID);
    TTreeMapNode* parent = currentMap_->Find(node->ParentID);
    if (!parent) {
      parent = currentMap_->Find(rootID_);  // an orphan hangs last under the root
      node->ParentID = rootID_;
    }
    if (parent && !Lists(parent, node->ID)) Append(parent, node->ID);
    currentMap_->Add(std::move(node));
  }
}

void TUpdateVosk::MergeMaps() {
  childSets_.clear();
  rootID_ = currentMap_->Count() ? currentMap_->First()->ID : std::string();
  if (rootID_.empty()) return;
  std::vector<std::string> ids;
  for (TTreeMapNode* n : updateMap_->Nodes()) ids.push_back(n->ID);
  std::sort(ids.begin(), ids.end(),
            [](const std::string& a, const std::string& b) { return platform::CompareText(a, b) > 0; });
  for (const std::string& id : ids) {
    if (TTreeMapNode* n = updateMap_->Find(id)) ProceedNode(n);
  }
}

std::vector<const TTreeMapNode*> TUpdateVosk::WriteOrder() const {
  std::vector<const TTreeMapNode*> out;
  const TTreeMapNode* root = currentMap_->Find(rootID_);
  if (!root) return out;
  // The root once, first; then the map's order: the current tree depth first, then the nodes that joined it.
  out.reserve(static_cast<std::size_t>(currentMap_->Count()));
  out.push_back(root);
  for (TTreeMapNode* n : currentMap_->Nodes()) {
    if (n != root) out.push_back(n);
  }
  return out;
}

std::string TUpdateVosk::StagingPrefix(const fs::path& ResultDir) {
  return "." + ResultDir.filename().string() + ".halvo-update-";
}

// ---- building the result

namespace {

enum class TSource { Trusted, Outside };

// The names of a database folder's commit staging, which a copy never takes.
bool IsCommitFolder(const std::string& name) {
  return name == VoskStagingFolderName || name == VoskFinishedFolderName;
}

struct TCopier {
  TUpdateFileOps& Ops;
  std::vector<std::string>& Skipped;
  std::vector<std::string>& Replaced;
  // The files of the source may be linked rather than copied (the result folder's own, on its file system).
  bool LinkFiles = false;
  // Folders made by the copy, with the mode each takes once it is filled (deepest last).
  std::vector<std::pair<fs::path, mode_t>> MadeDirs;
  // A folder not to enter (device and inode): the update inside the current folder is copied only as the update,
  // the current folder inside the update not again.
  dev_t AvoidDev = 0;
  ino_t AvoidIno = 0;
  bool Avoid = false;

  void AvoidFolder(const fs::path& dir) {
    struct stat st {};
    Avoid = ::stat(dir.c_str(), &st) == 0;
    AvoidDev = st.st_dev;
    AvoidIno = st.st_ino;
  }

  void Skip(const std::string& rel) { Skipped.push_back(rel); }

  // Copies the entries of src into dst (which exists). rel: src relative to its source folder, as system text.
  // fresh: dst was just made by this copy, so it holds nothing yet. over: the same folder of the source copied
  // next (empty for none): a file it holds under the same name replaces this one, which is then not copied.
  bool CopyTree(const fs::path& src, const fs::path& dst, TSource kind, const std::string& rel, bool top,
                bool fresh = false, const fs::path& over = {}) {
    bool ok = false;
    const std::vector<fs::path> names = ListFolder(src, ok);
    if (!ok) return false;
    std::vector<fs::path> presentNames;
    if (!fresh) {
      presentNames = ListFolder(dst, ok);
      if (!ok) return false;
    }
    TListing present(presentNames);
    for (const fs::path& name : names) {
      const std::string text = EntryText(name);
      const std::string relName = rel.empty() ? text : rel + "/" + text;
      // The merged database replaces every copy of the two files.
      if (top && IsDatabaseFile(text)) continue;
      // So does the commit of the database read; a half-done commit must not finish over the merged files.
      if (top && kind == TSource::Trusted && IsCommitFolder(text)) continue;
      if (top && kind == TSource::Outside && !platform::SameText(text, "PARA") && !platform::SameText(text, "Design")) {
        Skip(relName);
        continue;
      }
      const fs::path from = src / name;
      struct stat st {};
      if (::lstat(from.c_str(), &st) != 0) return false;
      struct stat os {};
      const bool overExists = !over.empty() && ::lstat((over / name).c_str(), &os) == 0;
      if (overExists && S_ISREG(st.st_mode) && S_ISREG(os.st_mode)) continue;
      const fs::path to = fresh ? dst / name : dst / present.Join(name);
      struct stat dt {};
      const bool exists = !fresh && ::lstat(to.c_str(), &dt) == 0;
      if (S_ISDIR(st.st_mode)) {
        if (Avoid && st.st_dev == AvoidDev && st.st_ino == AvoidIno) {
          if (kind == TSource::Outside) Skip(relName);
          continue;
        }
        if (exists && !S_ISDIR(dt.st_mode)) {
          if (kind == TSource::Outside) {
            Skip(relName);
            continue;
          }
          if (!Ops.RemoveAll(to)) return false;
        }
        const bool made = !exists || !S_ISDIR(dt.st_mode);
        if (made) {
          if (!Ops.MakeDir(to, 0700)) return false;
          present.Add(to.filename());
          const mode_t mode = kind == TSource::Outside ? 0755 : (st.st_mode & 07777);
          MadeDirs.emplace_back(to, mode);
        }
        // The next source's folder of that name, unless that source will not enter it.
        fs::path nextOver;
        if (overExists && S_ISDIR(os.st_mode) && !(Avoid && os.st_dev == AvoidDev && os.st_ino == AvoidIno)) {
          nextOver = over / name;
        }
        if (!CopyTree(from, to, kind, relName, false, made, nextOver)) return false;
      } else if (S_ISREG(st.st_mode)) {
        if (exists && S_ISDIR(dt.st_mode)) {
          if (kind == TSource::Outside) {
            Skip(relName);
            continue;
          }
          if (!Ops.RemoveAll(to)) return false;
        } else if (exists && !S_ISREG(dt.st_mode)) {
          if (!Ops.RemoveAll(to)) return false;
        }
        const mode_t mode = kind == TSource::Outside ? ((st.st_mode & 0666) | 0600) : (st.st_mode & 07777);
        if (LinkFiles && !exists && Ops.LinkFile(from, to)) {
          // linked: the file keeps its mode
        } else if (LinkFiles && !exists && errno != EXDEV && errno != EPERM && errno != EMLINK && errno != EACCES &&
                   errno != EOPNOTSUPP && errno != ENOSYS) {
          return false;
        } else if (!Ops.CopyFile(from, to, mode)) {
          return false;
        }
        if (!exists) present.Add(to.filename());
        if (exists && kind == TSource::Outside) Replaced.push_back(relName);
      } else if (S_ISLNK(st.st_mode) && kind == TSource::Trusted) {
        std::error_code ec;
        const fs::path target = fs::read_symlink(from, ec);
        if (ec) return false;
        if (exists && !Ops.RemoveAll(to)) return false;
        if (!Ops.MakeSymlink(target, to)) return false;
        if (!exists) present.Add(to.filename());
      } else if (kind == TSource::Outside) {
        Skip(relName);  // a link, a device, a pipe or a socket of the update
      }
    }
    return true;
  }

  bool FinishModes() {
    for (auto it = MadeDirs.rbegin(); it != MadeDirs.rend(); ++it) {
      if (!Ops.SetMode(it->first, it->second)) return false;
    }
    MadeDirs.clear();
    return true;
  }
};

bool FolderEmpty(const fs::path& dir, bool& ok) { return ListFolder(dir, ok).empty(); }

}  // namespace

bool TUpdateVosk::UpdateVosk(const fs::path& CurrentDir, const fs::path& UpdateDir, const fs::path& ResultDir) {
  Skipped.clear();
  Replaced.clear();
  Failure = ufFolders;
  if (!platform::DirectoryExists(ResultDir) || !platform::DirectoryExists(CurrentDir)) return false;
  if (FoldersNested(ResultDir, CurrentDir) || FoldersNested(ResultDir, UpdateDir)) return false;
  currentReader_ = std::make_unique<TVoskReader>();
  updateReader_ = std::make_unique<TVoskReader>();
  currentMap_->Clear();
  updateMap_->Clear();
  childSets_.clear();
  // Neither folder is written to: a pending commit stays where it is.
  currentReader_->LoadUntouched(CurrentDir);
  if (currentReader_->Damage()) {
    Failure = ufCurrentDamaged;
    return false;
  }
  FillVoskTreeMap(*currentMap_, *currentReader_);
  if (currentMap_->Count() == 0) return false;
  struct stat st {};
  if (::lstat(VoskStagingFolder(UpdateDir).c_str(), &st) == 0) {
    Failure = ufUpdateDamaged;
    return false;
  }
  updateReader_->LoadUntouched(UpdateDir, false);
  if (updateReader_->FileDamage()) {
    Failure = ufUpdateDamaged;
    return false;
  }
  FillVoskTreeMap(*updateMap_, *updateReader_);
  // An update names children of its own and of the current publication; any other would be lost in the merge.
  for (const TTreeMapNode* n : updateMap_->Nodes()) {
    for (const std::string& c : n->ChildIDs()) {
      if (updateReader_->IndexOf(c) < 0 && currentReader_->IndexOf(c) < 0) {
        Failure = ufUpdateDamaged;
        return false;
      }
    }
  }
  rootID_.clear();
  MergeMaps();
  const bool ok = BuildResult(CurrentDir, UpdateDir, ResultDir);
  if (ok) Failure = ufNone;
  if (!Skipped.empty()) NotifyExceptionObserver("OEVoskUpdateUnit_UpdateEntriesSkipped", kUnit, "UpdateVosk", Skipped);
  if (ok && !Replaced.empty()) {
    NotifyExceptionObserver("OEVoskUpdateUnit_UpdateFilesReplaced", kUnit, "UpdateVosk", Replaced);
  }
  return ok;
}

bool TUpdateVosk::BuildResult(const fs::path& CurrentDir, const fs::path& UpdateDir, const fs::path& ResultDir) {
  TUpdateFileOps& ops = *FileOps;
  Failure = ufFiles;
  std::error_code ec;
  const fs::path result = fs::canonical(ResultDir, ec);
  if (ec || result.filename().empty()) return false;
  const fs::path parent = result.parent_path();
  struct stat rs {}, ps {};
  if (::stat(result.c_str(), &rs) != 0 || ::stat(parent.c_str(), &ps) != 0 || !S_ISDIR(rs.st_mode)) return false;
  // The staging folder must share the result folder's file system: a result folder that is a mount point cannot
  // be renamed onto or exchanged; and it is made in the parent folder.
  if (rs.st_dev != ps.st_dev || ::access(parent.c_str(), W_OK | X_OK) != 0) {
    Failure = ufResultPlace;
    return false;
  }

  // What a killed merge left beside the result folder goes first.
  const std::string prefix = StagingPrefix(result);
  bool listed = false;
  for (const fs::path& name : ListFolder(parent, listed)) {
    if (name.string().rfind(prefix, 0) == 0 && !ops.RemoveAll(parent / name)) return false;
  }
  if (!listed) return false;
  bool ok = false;
  const bool resultEmpty = FolderEmpty(result, ok);
  if (!ok) return false;

  const fs::path staging = ops.MakeTempDir(parent / (prefix + "XXXXXX"));
  if (staging.empty()) {
    if (errno == EACCES || errno == EPERM || errno == EROFS) Failure = ufResultPlace;
    return false;
  }
  auto fail = [&] {
    ops.RemoveAll(staging);
    return false;
  };
  // A non-empty result folder is exchanged with the staging folder: the file system must allow it, which is known
  // before anything is copied.
  if (!resultEmpty) {
    const fs::path a = staging / "a", b = staging / "b";
    if (!ops.MakeDir(a, 0700) || !ops.MakeDir(b, 0700) || !ops.Exchange(a, b) || !ops.RemoveAll(a) ||
        !ops.RemoveAll(b)) {
      return fail();
    }
  }

  TCopier copier{ops, Skipped, Replaced, false, {}};
  // The result's own files the current folder replaces are left to that copy.
  copier.AvoidFolder(UpdateDir);
  copier.LinkFiles = true;
  if (!copier.CopyTree(result, staging, TSource::Trusted, "", true, true, CurrentDir)) return fail();
  copier.LinkFiles = false;
  if (!copier.CopyTree(CurrentDir, staging, TSource::Trusted, "", true)) return fail();
  copier.AvoidFolder(CurrentDir);
  if (platform::DirectoryExists(UpdateDir) && !copier.CopyTree(UpdateDir, staging, TSource::Outside, "", true)) {
    return fail();
  }
  if (!copier.FinishModes()) return fail();

  const std::vector<const TTreeMapNode*> order = WriteOrder();
  const bool written = ops.WriteDatabase(staging, [&] {
    if (!::BeginExport(staging)) return false;
    for (const TTreeMapNode* n : order) {
      if (!::WriteBlock(n->ID, n->ParentID, n->Record)) {
        ::CancelExport();
        return false;
      }
    }
    return ::EndExport();
  });
  if (!written) return fail();
  if (!ops.SetMode(staging, rs.st_mode & 07777)) return fail();
  if (!ops.SyncFs(staging)) return fail();
  if (resultEmpty) {
    if (!ops.Rename(staging, result)) return fail();
  } else {
    if (!ops.Exchange(staging, result)) return fail();
    // The staging path now holds the old content; what cannot be removed now the next merge removes.
    if (!ops.RemoveAll(staging)) {
      NotifyExceptionObserver("OEVoskUpdateUnit_OldContentLeft", kUnit, "UpdateVosk", {platform::FromFsPath(staging)});
    }
  }
  ops.SyncDir(parent);
  return true;
}
