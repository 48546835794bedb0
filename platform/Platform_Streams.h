// Streams and whole-file operations. Every save of the system goes through an atomic replace: the bytes are written
// to a temporary file in the target's folder, which is then renamed over the target, so a failed write never
// destroys the file that was there.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
 public:
  virtual ~TStream() = default;
  TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;

  // The class name that error arguments carry ("TMemoryStream", "TSuperFileStream", ...).
  virtual const char* ClassName() const = 0;
  // Reads up to count bytes; returns how many were read (0 at the end).
  virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
  // Writes count bytes; returns how many were stored.
  virtual std::int64_t Write(const void* buffer, std::int64_t count) = 0;
  // Moves the position and returns the new one (clamped at 0).
  virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;
  virtual std::int64_t Size() = 0;

  std::int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(std::int64_t position) { Seek(position, soBeginning); }
  // Whole reads and writes: EReadError / EWriteError when fewer bytes move.
  void ReadBuffer(void* buffer, std::int64_t count);
  void WriteBuffer(const void* buffer, std::int64_t count);
  void WriteString(std::string_view bytes) { WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size())); }
  // Copies count bytes (all remaining when count is 0) from source; returns the count copied.
  std::int64_t CopyFrom(TStream& source, std::int64_t count);
};

// A stream over bytes held in memory.
class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::string bytes) : data_(std::move(bytes)) {}
  const char* ClassName() const override { return "TMemoryStream"; }
  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t Size() override { return static_cast<std::int64_t>(data_.size()); }

  const std::string& Bytes() const { return data_; }
  std::string& MutableBytes() { return data_; }
  void SetSize(std::int64_t size);
  void Clear();
  // LoadFromFile raises EFOpenError; SaveToFile replaces the file atomically (EFCreateError / EWriteError).
  void LoadFromFile(const std::filesystem::path& path);
  void SaveToFile(const std::filesystem::path& path) const;

 private:
  std::string data_;
  std::int64_t pos_ = 0;
};

// The utility package's read-only file stream, buffered. Opening a missing or unreadable file raises EFOpenError.
// Mode is accepted for the callers' sake; the stream never writes (Write stores nothing).
class TSuperFileStream : public TStream {
 public:
  explicit TSuperFileStream(const std::filesystem::path& path, int mode = 0);
  ~TSuperFileStream() override;
  const char* ClassName() const override { return "TSuperFileStream"; }
  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t Size() override { return size_; }

 private:
  std::FILE* file_ = nullptr;
  std::int64_t size_ = 0;
  std::int64_t pos_ = 0;
};

// A file being written: the bytes go to a temporary file beside the target, and Commit renames it over the target.
// Destroyed without Commit (an exception midway), the temporary file is removed and the target is left as it was.
class TFileWriteStream : public TStream {
 public:
  // Raises EFCreateError when the temporary file cannot be made.
  explicit TFileWriteStream(const std::filesystem::path& target);
  ~TFileWriteStream() override;
  const char* ClassName() const override { return "TFileStream"; }
  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t Size() override;
  // Flushes, syncs and renames over the target; EWriteError when any of that fails (the target then stays intact).
  void Commit();
  // The same, except that an existing target (even one made while the stream was written) is never replaced: false
  // then, and the temporary file goes with the stream. Uses a no-replace rename, or a hard link where the file system
  // has none.
  bool CommitNoReplace();
  const std::filesystem::path& Target() const { return target_; }

 private:
  std::filesystem::path target_;
  std::filesystem::path temp_;
  std::FILE* file_ = nullptr;
  bool committed_ = false;
};

// Whole files.
std::optional<std::string> ReadFileBytes(const std::filesystem::path& path);
// Replaces path atomically with bytes; EFCreateError / EWriteError on failure (the old file is then untouched).
void WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes);
// Copies a file. Without overwrite an existing target makes it fail, also one that appears while the copy is made;
// with overwrite the target is replaced atomically. Returns false on any failure.
bool CopyFileTo(const std::filesystem::path& source, const std::filesystem::path& target, bool overwrite);
// Copies a folder tree; existing files are overwritten when overwrite is set, else kept. False on any failure.
bool CopyDirectory(const std::filesystem::path& source, const std::filesystem::path& target, bool overwrite = true);

bool FileExists(const std::filesystem::path& path);
bool DirectoryExists(const std::filesystem::path& path);
bool ForceDirectories(const std::filesystem::path& path);

}  // namespace platform
