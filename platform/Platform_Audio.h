// The audio player service: opens one sound file at a time, plays, pauses, stops and closes it. The real backend
// plays through Qt Multimedia; tests install the recording backend with TScopedAudioService, so no test makes a
// sound. The header is free of Qt.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class IAudioService {
 public:
  virtual ~IAudioService() = default;
  IAudioService() = default;
  IAudioService(const IAudioService&) = delete;
  IAudioService& operator=(const IAudioService&) = delete;

  // Closes what is open, then starts opening the file and returns at once; a sound loads in the background. Ready
  // is called once, always later from the event loop and never inside Open, with whether the player can play the
  // file (it exists and its format is playable); a file that cannot be opened leaves nothing open. A Close or another
  // Open before that drops the call.
  virtual void Open(const std::filesystem::path& file, std::function<void(bool Playable)> Ready) = 0;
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

// For tests: records every call ("open <file>", "play", "pause", "stop", "close"); Open answers OpenResult, false
// for a missing file, on the event loop's next turn.
class TRecordingAudioService : public IAudioService {
 public:
  TRecordingAudioService();
  ~TRecordingAudioService() override;
  void Open(const std::filesystem::path& file, std::function<void(bool Playable)> Ready) override;
  void Play() override { Calls.push_back("play"); }
  void Pause() override { Calls.push_back("pause"); }
  void Stop() override { Calls.push_back("stop"); }
  void Close() override {
    Calls.push_back("close");
    Opened.clear();
    ++serial_;
  }
  bool IsOpen() const override { return !Opened.empty(); }

  std::vector<std::string> Calls;
  std::filesystem::path Opened;  // empty when nothing is open
  bool OpenResult = true;

 private:
  unsigned serial_ = 0;  // drops the answers of opens closed or replaced since
  std::shared_ptr<bool> alive_;
};

}  // namespace platform
