// Fixtures of the update tests: small publications written with the writer, read back entry by entry, and folder
// snapshots (names, kinds, modes, bytes).
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "VoskTestSupport.h"
#include "VoskUpdateUnit.h"
#include "Vosk_SDK_Reader.h"

namespace vosk_test {

inline TBlock Sec(std::string id, std::string parent, std::vector<std::string> children, std::string name,
                  std::string ctype = "") {
  return {std::move(id), std::move(parent), Section(std::move(children), std::move(name), std::move(ctype), "s").Fields()};
}

inline TBlock Doc(std::string id, std::string parent, std::string bucket) {
  TVoskDocumentRecord r = Document("doc " + id);
  r.HasFolder = true;
  r.FolderName = std::move(bucket);
  return {std::move(id), std::move(parent), r.Fields()};
}

// One index entry read back.
struct TReadEntry {
  std::string ID, ParentID;
  std::vector<std::string> Record;
};

inline std::vector<TReadEntry> ReadEntries(const fs::path& folder) {
  TVoskReader reader;
  reader.Load(folder);
  std::vector<TReadEntry> out;
  for (int i = 0; i < reader.Count(); ++i) {
    auto record = reader.RecordAt(i);
    out.push_back({std::string(reader.IDAt(i)), std::string(reader.ParentIDAt(i)),
                   record ? record->Strings() : std::vector<std::string>()});
  }
  return out;
}

inline const TReadEntry* FindEntry(const std::vector<TReadEntry>& entries, std::string_view id) {
  for (const auto& e : entries) {
    if (e.ID == id) return &e;
  }
  return nullptr;
}

// Every entry below a folder: "d MODE", "f MODE BYTES" or "l TARGET", by relative path.
inline std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> out;
  if (!fs::exists(fs::symlink_status(folder))) return out;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path p = it->path();
    struct stat st {};
    ::lstat(p.c_str(), &st);
    const std::string rel = p.lexically_relative(folder).string();
    const std::string mode = std::to_string(st.st_mode & 07777);
    if (S_ISLNK(st.st_mode)) {
      out[rel] = "l " + fs::read_symlink(p).string();
    } else if (S_ISDIR(st.st_mode)) {
      out[rel] = "d " + mode;
    } else if (S_ISREG(st.st_mode)) {
      out[rel] = "f " + mode + " " + ReadBytes(p);
    } else {
      out[rel] = "special " + mode;
    }
  }
  return out;
}

inline void WriteFileMode(const fs::path& file, std::string_view bytes, fs::perms mode) {
  WriteBytes(file, bytes);
  fs::permissions(file, mode);
}

// The current publication of the merge tests:
//   ROOT (#publication): DM1, DM2
//   DM1 (#dm, "Module 1"): DM1I1 (#idoc): DM1I1D (document in PARA\1)
//   DM2 (#dm): DM2I1 (#idoc)
// with the program "HalvoBrowser" (executable), "Design\design.xml" and the document's "index.sgm".
inline std::vector<TBlock> CurrentBlocks() {
  return {Sec("ROOT", "", {"DM1", "DM2"}, "Publication", "#publication"),
          Sec("DM1", "ROOT", {"DM1I1"}, "Module 1", "#dm"),
          Sec("DM1I1", "DM1", {"DM1I1D"}, "Issue 1", "#idoc"),
          Doc("DM1I1D", "DM1I1", "1"),
          Sec("DM2", "ROOT", {"DM2I1"}, "Module 2", "#dm"),
          Sec("DM2I1", "DM2", {}, "Issue 2.1", "#idoc")};
}

// A folder (made when missing) holding a database of these blocks.
inline void MakeDatabase(const fs::path& folder, const std::vector<TBlock>& blocks) {
  fs::create_directories(folder);
  WriteDatabase(folder, blocks);
}

inline void MakeCurrent(const fs::path& folder) {
  MakeDatabase(folder, CurrentBlocks());
  WriteFileMode(folder / "HalvoBrowser", "program bytes", fs::perms(0755));
  WriteBytes(folder / "Design" / "design.xml", "<design/>");
  WriteBytes(folder / "PARA" / "1" / "DM1I1D" / "index.sgm", "current 1");
}

// Runs Work in a child process as an ordinary user: when the tests run as root, the child drops to "nobody" (uid and
// gid 65534) first, so that permissions bind it as they bind a user. Work gets a private folder it owns and answers
// "" or what went wrong; the child's answer, or what stopped it, is returned.
inline std::string RunUnprivileged(const std::function<std::string(const fs::path& base)>& work) {
  const bool root = ::geteuid() == 0;
  constexpr uid_t kNobody = 65534;
  std::string templ = (fs::temp_directory_path() / "halvo-unprivileged-XXXXXX").string();
  if (!::mkdtemp(templ.data())) return "no folder";
  const fs::path base = templ;
  if (root && ::chown(base.c_str(), kNobody, kNobody) != 0) return "chown failed";
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return "no pipe";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipeFds[0]);
    std::string answer;
    if (root && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
      answer = "could not drop privileges";
    } else if (root && ::setuid(0) == 0) {
      answer = "privileges were not dropped";
    } else {
      try {
        answer = work(base);
      } catch (const std::exception& e) {
        answer = std::string("exception: ") + e.what();
      }
    }
    if (!answer.empty() && ::write(pipeFds[1], answer.data(), answer.size()) < 0) _exit(2);
    _exit(0);
  }
  ::close(pipeFds[1]);
  std::string answer;
  char buf[512];
  for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    answer.append(buf, static_cast<std::size_t>(n));
  }
  ::close(pipeFds[0]);
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    answer += " (the child did not finish)";
  }
  // Whatever modes the child left, the folder goes.
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(base, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::permissions(base, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(base, ec);
  return answer;
}

// Sets every folder below (and of) Dir to DirMode and every file to FileMode, deepest first.
inline void SetModes(const fs::path& dir, fs::perms dirMode, fs::perms fileMode) {
  std::vector<fs::path> dirs{dir};
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
    if (it->is_symlink()) continue;
    if (it->is_directory()) {
      dirs.push_back(it->path());
    } else {
      fs::permissions(it->path(), fileMode);
    }
  }
  for (auto it = dirs.rbegin(); it != dirs.rend(); ++it) fs::permissions(*it, dirMode);
}

}  // namespace vosk_test
