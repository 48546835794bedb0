// The video player service: players that open one video file each, play, pause, stop (keeping the position),
// rewind and close it, and show its picture in a window of the host. The real backend plays through Qt Multimedia
// into a video widget made inside the display window; tests install the recording backend with
// TScopedVideoService, whose players play nothing and move on only when the test advances them. The header is free
// of Qt.
//
// Opening is synchronous and never runs an event loop: the natural size and the length come from the file's
// container, read by FFmpeg's libavformat, so an open inside a layout build returns at once with both.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform_Errors.h"

class QWidget;

namespace platform {

// A player command that failed (nothing open, a file that cannot be read).
class EMediaError : public EPlatformError {
 public:
  using EPlatformError::EPlatformError;
};

// The player's modes, in the media player's order.
enum TMPModes { mpNotReady, mpStopped, mpPlaying, mpRecording, mpSeeking, mpPaused, mpOpen };

struct TVideoRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  friend bool operator==(const TVideoRect&, const TVideoRect&) = default;
};

// What a video file's container says about it.
struct TVideoInfo {
  int Width = 0, Height = 0;  // natural size of the first video stream in pixels
  std::int64_t Length = 0;    // milliseconds
};

// Reads the container of a local video file (a bounded look at its head, at most a few seconds); raises EMediaError
// naming the file when it cannot be read, holds no video stream or gives a size outside 1..16384.
TVideoInfo ProbeVideoFile(const std::filesystem::path& file);

class IVideoPlayer {
 public:
  virtual ~IVideoPlayer() = default;
  IVideoPlayer() = default;
  IVideoPlayer(const IVideoPlayer&) = delete;
  IVideoPlayer& operator=(const IVideoPlayer&) = delete;

  // The file Open opens.
  std::filesystem::path FileName;
  // When the position is at the end, Play starts from the beginning.
  bool AutoRewind = true;
  // Raised when playback reaches the end (the player is then stopped at its length); the host sets it or not.
  std::function<void()> OnNotify;

  // Closes what is open and opens FileName, stopped at position 0; raises EMediaError when it cannot (nothing is
  // open then). The display rectangle becomes the natural size (0, 0, width, height).
  virtual void Open() = 0;
  // Closes the file; nothing is open after it. Closing a closed player does nothing.
  virtual void Close() = 0;
  // These raise EMediaError when nothing is open.
  virtual void Play() = 0;
  virtual void Pause() = 0;
  virtual void Resume() = 0;
  // Stops where it is: the position stays.
  virtual void Stop() = 0;
  // Stops and goes to the start.
  virtual void Rewind() = 0;
  virtual void SetPosition(std::int64_t milliseconds) = 0;

  virtual TMPModes Mode() const = 0;  // mpNotReady when nothing is open
  virtual std::int64_t Position() const = 0;
  virtual std::int64_t Length() const = 0;
  // The window the picture is shown in (the host's; the player shows nothing without one) and the rectangle of it
  // the picture fills.
  virtual void SetDisplay(QWidget* window) = 0;
  virtual TVideoRect DisplayRect() const = 0;
  virtual void SetDisplayRect(const TVideoRect& rect) = 0;
};

class IVideoService {
 public:
  virtual ~IVideoService() = default;
  IVideoService() = default;
  IVideoService(const IVideoService&) = delete;
  IVideoService& operator=(const IVideoService&) = delete;

  virtual std::unique_ptr<IVideoPlayer> CreatePlayer() = 0;
};

// The service in force: Qt Multimedia's players unless a guard replaced it.
IVideoService& Video();

class TScopedVideoService {
 public:
  explicit TScopedVideoService(IVideoService& service);
  ~TScopedVideoService();
  TScopedVideoService(const TScopedVideoService&) = delete;
  TScopedVideoService& operator=(const TScopedVideoService&) = delete;

 private:
  IVideoService* previous_;
};

// For tests: players that read the file's container as the real ones do but play nothing. Every call of every
// player is recorded in Calls as "<player number> <call>" ("1 open <file>", "1 play", "2 close", ...); players
// are numbered from 1 in the order they were made. A command named in Failing raises EMediaError.
class TRecordingVideoService : public IVideoService {
 public:
  class TPlayer;
  TRecordingVideoService();
  ~TRecordingVideoService() override;

  std::unique_ptr<IVideoPlayer> CreatePlayer() override;

  // Moves every playing player on by the given time; one that reaches its end stops at its length and raises its
  // OnNotify.
  void Advance(std::int64_t milliseconds);
  // The live players, oldest first.
  std::vector<IVideoPlayer*> Players() const;
  int Created() const { return created_; }

  std::vector<std::string> Calls;
  std::vector<std::string> Failing;  // "open", "play", "pause", "stop", "rewind", ...

 private:
  friend class TPlayer;
  std::vector<TPlayer*> players_;
  int created_ = 0;
};

}  // namespace platform
