/*
 * Moves bytes between memory, files and folders through one stream interface. The base class
 * builds whole reads, whole writes and stream-to-stream copying on the virtual Read and Write, so
 * a short count from a subclass becomes an exception there. A written file lives under a temporary
 * name until one of the two commit calls gives it its final one, and the destructor removes
 * whatever was not committed. The whole-file functions at the end are built on these streams, and
 * the folder copy calls the file copy for each regular file.
 */
#include "Platform_Streams.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "Platform_Errors.h"

namespace fs = std::filesystem;

namespace platform {

void TStream::ReadBuffer(void* buffer, std::int64_t count) {
  if (count > 0 && Read(buffer, count) != count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, std::int64_t count) {
  if (count > 0 && Write(buffer, count) != count) throw EWriteError("Stream write error");
}

// A zero count rewinds the source and takes all of it; any other count starts at the source's
// current position. A source that ends early raises from ReadBuffer, and the chunks already
// written stay in this stream.
std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count) {
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  char buf[65536];
  std::int64_t done = 0;
  while (done < count) {
    // The last chunk is the remainder: 150000 bytes go as 65536, 65536 and 18928.
    const std::int64_t n = std::min<std::int64_t>(sizeof buf, count - done);
    source.ReadBuffer(buf, n);
    WriteBuffer(buf, n);
    done += n;
  }
  return done;
}

// ---- TMemoryStream

std::int64_t TMemoryStream::Read(void* buffer, std::int64_t count) {
  if (count <= 0 || pos_ >= Size()) return 0;
  const std::int64_t n = std::min(count, Size() - pos_);
  std::memcpy(buffer, data_.data() + pos_, static_cast<std::size_t>(n));
  pos_ += n;
  return n;
}

std::int64_t TMemoryStream::Write(const void* buffer, std::int64_t count) {
  if (count <= 0) return 0;
  const std::size_t end = static_cast<std::size_t>(pos_ + count);
  // Only a write past the end grows the data, and a gap left by an earlier Seek is filled with
  // zero bytes: with 4 bytes held and the position at 10, writing 3 gives 13 bytes, of which 4 to
  // 9 are zero.
  if (end > data_.size()) data_.resize(end);
  std::memcpy(data_.data() + pos_, buffer, static_cast<std::size_t>(count));
  pos_ += count;
  return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  std::int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? pos_ : Size();
  // Only the lower bound is enforced. A position beyond the end is allowed; Read returns 0 there.
  pos_ = std::max<std::int64_t>(0, base + offset);
  return pos_;
}

void TMemoryStream::SetSize(std::int64_t size) {
  data_.resize(static_cast<std::size_t>(std::max<std::int64_t>(0, size)));
  // Shrinking pulls the position back to the new end (size 10, position 8, SetSize(5) gives 5);
  // growing leaves it alone.
  pos_ = std::min(pos_, Size());
}

void TMemoryStream::Clear() {
  data_.clear();
  pos_ = 0;
}

void TMemoryStream::LoadFromFile(const fs::path& path) {
  auto bytes = ReadFileBytes(path);
  if (!bytes) throw EFOpenError("Cannot open file \"" + path.string() + "\"");
  data_ = std::move(*bytes);
  pos_ = 0;
}

void TMemoryStream::SaveToFile(const fs::path& path) const { WriteFileAtomic(path, data_); }

// ---- TSuperFileStream

TSuperFileStream::TSuperFileStream(const fs::path& path, int /*mode*/) {
  std::error_code ec;
  // Checked first because fopen can succeed on a directory in read mode, and the failure would
  // then show only at the first read.
  if (!fs::is_regular_file(path, ec)) throw EFOpenError("Cannot open file \"" + path.string() + "\"");
  file_ = std::fopen(path.c_str(), "rb");
  if (!file_) throw EFOpenError("Cannot open file \"" + path.string() + "\"");
  // setvbuf has to come before any other operation on the open file, so it precedes the seek that
  // measures the size.
  std::setvbuf(file_, nullptr, _IOFBF, 1 << 16);
  // The size is measured once here, and later Size and soEnd seeks use this value.
  if (std::fseek(file_, 0, SEEK_END) == 0) size_ = std::ftell(file_);
  std::fseek(file_, 0, SEEK_SET);
  if (size_ < 0) size_ = 0;
}

TSuperFileStream::~TSuperFileStream() {
  if (file_) std::fclose(file_);
}

std::int64_t TSuperFileStream::Read(void* buffer, std::int64_t count) {
  if (count <= 0) return 0;
  const std::size_t n = std::fread(buffer, 1, static_cast<std::size_t>(count), file_);
  pos_ += static_cast<std::int64_t>(n);
  return static_cast<std::int64_t>(n);
}

std::int64_t TSuperFileStream::Write(const void*, std::int64_t) { return 0; }

std::int64_t TSuperFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  std::int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? pos_ : size_;
  std::int64_t target = std::max<std::int64_t>(0, base + offset);
  // Position() arrives here as Seek(0, soCurrent), so skipping the fseek when nothing moves keeps
  // the read buffer. A failed fseek leaves pos_ as it was.
  if (target != pos_) {
    if (std::fseek(file_, static_cast<long>(target), SEEK_SET) == 0) pos_ = target;
  }
  return pos_;
}

// ---- TFileWriteStream

TFileWriteStream::TFileWriteStream(const fs::path& target) : target_(target) {
  fs::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  // The temporary file shares the target's folder because a rename cannot cross file systems. For
  // "a.txt" the pattern is "./.a.txt.tmpXXXXXX", and mkstemp overwrites the X's in place, so the
  // string then holds the real name.
  std::string pattern = (dir / ("." + target.filename().string() + ".tmpXXXXXX")).string();
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) throw EFCreateError("Cannot create file \"" + target.string() + "\"");
  // mkstemp makes the file 0600; a saved file gets the usual permissions.
  mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  file_ = ::fdopen(fd, "w+b");
  if (!file_) {
    ::close(fd);
    ::unlink(pattern.c_str());
    // The destructor does not run when a constructor throws, so the descriptor and the temporary
    // file are released by hand before this.
    throw EFCreateError("Cannot create file \"" + target.string() + "\"");
  }
  temp_ = pattern;
}

TFileWriteStream::~TFileWriteStream() {
  if (file_) std::fclose(file_);
  // Also reached after a failed commit, where file_ is already null and only the temporary file is
  // left to remove.
  if (!committed_) {
    std::error_code ec;
    fs::remove(temp_, ec);
  }
}

// Reads back from the temporary file. C stdio requires a Seek between a write and a read that
// follows it, and the other way round unless the read hit the end.
std::int64_t TFileWriteStream::Read(void* buffer, std::int64_t count) {
  if (!file_ || count <= 0) return 0;
  return static_cast<std::int64_t>(std::fread(buffer, 1, static_cast<std::size_t>(count), file_));
}

std::int64_t TFileWriteStream::Write(const void* buffer, std::int64_t count) {
  if (!file_ || count <= 0) return 0;
  return static_cast<std::int64_t>(std::fwrite(buffer, 1, static_cast<std::size_t>(count), file_));
}

std::int64_t TFileWriteStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  if (!file_) return 0;
  const int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
  std::fseek(file_, static_cast<long>(offset), whence);
  return std::ftell(file_);
}

std::int64_t TFileWriteStream::Size() {
  if (!file_) return 0;
  // Measuring moves the file position, so it is remembered here and restored afterwards.
  const long here = std::ftell(file_);
  std::fseek(file_, 0, SEEK_END);
  const long end = std::ftell(file_);
  std::fseek(file_, here, SEEK_SET);
  return end;
}

void TFileWriteStream::Commit() {
  if (committed_ || !file_) throw EWriteError("Cannot write file \"" + target_.string() + "\"");
  // The data is synced before the rename, so that the target's name does not come to stand for
  // contents that have not reached the disk.
  bool ok = std::fflush(file_) == 0 && ::fsync(::fileno(file_)) == 0;
  // fclose stands on the left of the && so that it runs even when the flush or sync failed.
  // Clearing file_ then keeps the destructor from closing it again and makes a second commit
  // raise.
  ok = std::fclose(file_) == 0 && ok;
  file_ = nullptr;
  if (!ok) throw EWriteError("Cannot write file \"" + target_.string() + "\"");
  std::error_code ec;
  fs::rename(temp_, target_, ec);
  if (ec) throw EWriteError("Cannot write file \"" + target_.string() + "\"");
  committed_ = true;
}

bool TFileWriteStream::CommitNoReplace() {
  if (committed_ || !file_) throw EWriteError("Cannot write file \"" + target_.string() + "\"");
  bool ok = std::fflush(file_) == 0 && ::fsync(::fileno(file_)) == 0;
  ok = std::fclose(file_) == 0 && ok;
  file_ = nullptr;
  if (!ok) throw EWriteError("Cannot write file \"" + target_.string() + "\"");
  // The target is never replaced: the kernel refuses the rename when the name exists, at the moment of the rename.
  if (::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) == 0) {
    committed_ = true;
    return true;
  }
  // committed_ stays false on this path, so the destructor removes the temporary file.
  if (errno == EEXIST) return false;
  // These codes mean the rename flag is not supported and lead on to the hard link; other errors
  // are final.
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
    throw EWriteError("Cannot write file \"" + target_.string() + "\"");
  // A file system without a no-replace rename: a hard link never replaces either.
  if (::link(temp_.c_str(), target_.c_str()) != 0) {
    if (errno == EEXIST) return false;
    throw EWriteError("Cannot write file \"" + target_.string() + "\"");
  }
  ::unlink(temp_.c_str());
  // The link gave the same file a second name, so dropping the temporary name leaves the data
  // under the target.
  committed_ = true;
  return true;
}

// ---- whole files

std::optional<std::string> ReadFileBytes(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::nullopt;
  std::string out;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  // fread returns 0 both at the end and on an error; ferror tells them apart and must be asked
  // before fclose. A partial read is discarded.
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return std::nullopt;
  return out;
}

void WriteFileAtomic(const fs::path& path, std::string_view bytes) {
  TFileWriteStream out(path);
  // If this raises, the destructor of out removes the temporary file. Empty bytes write nothing,
  // and the commit still produces an empty file.
  out.WriteString(bytes);
  out.Commit();
}

bool CopyFileTo(const fs::path& source, const fs::path& target, bool overwrite) {
  std::error_code ec;
  if (!fs::is_regular_file(source, ec)) return false;
  // symlink_status does not follow links, so a dangling link counts as an existing target. This
  // check only saves a useless copy; CommitNoReplace decides at the end.
  if (!overwrite && fs::exists(fs::symlink_status(target, ec))) return false;
  try {
    TSuperFileStream in(source);
    TFileWriteStream out(target);
    if (in.Size() > 0) out.CopyFrom(in, in.Size());
    if (!overwrite) return out.CommitNoReplace();
    out.Commit();
    return true;
  } catch (const EStreamError&) {
    return false;
  }
}

bool CopyDirectory(const fs::path& source, const fs::path& target, bool overwrite) {
  std::error_code ec;
  if (!fs::is_directory(source, ec)) return false;
  if (!ForceDirectories(target)) return false;
  bool ok = true;
  for (const auto& entry : fs::directory_iterator(source, ec)) {
    const fs::path to = target / entry.path().filename();
    // Links to folders match neither branch and are skipped, which keeps a link to a parent from
    // recursing endlessly. Links to regular files are copied as their contents.
    if (entry.is_directory(ec) && !entry.is_symlink(ec)) {
      // The call stands before && ok, so one failed entry does not stop the others from being
      // copied.
      ok = CopyDirectory(entry.path(), to, overwrite) && ok;
    } else if (entry.is_regular_file(ec)) {
      // A kept file is not a failure, so ok is unchanged.
      if (!overwrite && fs::exists(to, ec)) continue;
      ok = CopyFileTo(entry.path(), to, true) && ok;
    }
  }
  return ok && !ec;
}

bool FileExists(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

bool DirectoryExists(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

bool ForceDirectories(const fs::path& path) {
  std::error_code ec;
  if (path.empty()) return false;
  if (fs::is_directory(path, ec)) return true;
  fs::create_directories(path, ec);
  // The result comes from a fresh look at the path, because create_directories also returns false
  // when the folder already exists, for instance when another process has just made it.
  return fs::is_directory(path, ec);
}

}  // namespace platform
