// The audio player service: opens one sound file at a time, plays, pauses, stops and closes it. The real backend
// plays through Qt Multimedia; tests install the recording backend with TScopedAudioService, so no test makes a
// sound. The header is free of Qt.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace platform {

class IAudioService {
 public:
  virtual ~IAudioService() = default;
  IAudioService() = default;
  IAudioService(const IAudioService&) = delete;
  IAudioService& operator=(const IAudioService&) = delete;

  // Closes what is open, then opens the file; true when the player could open it (it exists and its format is
  // playable). A file that cannot be opened leaves nothing open.
  virtual bool Open(const std::filesystem::path& file) = 0;
  virtual void Play() = 0;
  virtual void Pause() = 0;
  // Stops and rewinds to the start.
  virtual void Stop() = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
};

// The service in force: the Qt Multimedia player unless a guard replaced it (a player that opens nothing when the
// build has no Qt Multimedia).
IAudioService& Audio();

class TScopedAudioService {
 public:
  explicit TScopedAudioService(IAudioService& service);
  ~TScopedAudioService();
  TScopedAudioService(const TScopedAudioService&) = delete;
  TScopedAudioService& operator=(const TScopedAudioService&) = delete;

 private:
  IAudioService* previous_;
};

// For tests: records every call ("open <file>", "play", "pause", "stop", "close"); Open answers OpenResult and
// fails for a missing file.
class TRecordingAudioService : public IAudioService {
 public:
  bool Open(const std::filesystem::path& file) override;
  void Play() override { Calls.push_back("play"); }
  void Pause() override { Calls.push_back("pause"); }
  void Stop() override { Calls.push_back("stop"); }
  void Close() override {
    Calls.push_back("close");
    Opened.clear();
  }
  bool IsOpen() const override { return !Opened.empty(); }

  std::vector<std::string> Calls;
  std::filesystem::path Opened;  // empty when nothing is open
  bool OpenResult = true;
};

}  // namespace platform
