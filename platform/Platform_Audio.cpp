#include "Platform_Audio.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QUrl>
#include <memory>
#include <system_error>

#include "Platform_QtText.h"

#if __has_include(<QMediaPlayer>)
#include <QAudioOutput>
#include <QMediaPlayer>
#define HALVO_HAVE_MULTIMEDIA 1
#endif

namespace platform {

namespace fs = std::filesystem;

namespace {

#ifdef HALVO_HAVE_MULTIMEDIA
// The player is made on first use (it needs the application object) and lives as long as the process.
class TQtAudioService : public IAudioService {
 public:
  bool Open(const fs::path& file) override {
    Close();
    std::error_code ec;
    if (!fs::is_regular_file(file, ec) || !QCoreApplication::instance()) return false;
    Ensure();
    player_->setSource(QUrl::fromLocalFile(PathToQString(file)));
    // The player loads in the background; wait (the event loop running) until it knows whether it can play.
    if (!Settled()) {
      QEventLoop loop;
      QTimer timeout;
      timeout.setSingleShot(true);
      QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
      QObject::connect(player_.get(), &QMediaPlayer::mediaStatusChanged, &loop, [&] {
        if (Settled()) loop.quit();
      });
      QObject::connect(player_.get(), &QMediaPlayer::errorOccurred, &loop, &QEventLoop::quit);
      timeout.start(5000);
      loop.exec();
    }
    const auto status = player_->mediaStatus();
    open_ = player_->error() == QMediaPlayer::NoError &&
            (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia ||
             status == QMediaPlayer::BufferingMedia);
    if (!open_) player_->setSource(QUrl());
    return open_;
  }
  void Play() override {
    if (open_) player_->play();
  }
  void Pause() override {
    if (open_) player_->pause();
  }
  void Stop() override {
    if (!open_) return;
    player_->stop();
    player_->setPosition(0);
  }
  void Close() override {
    if (player_) {
      player_->stop();
      player_->setSource(QUrl());
    }
    open_ = false;
  }
  bool IsOpen() const override { return open_; }

 private:
  bool Settled() const {
    const auto status = player_->mediaStatus();
    return player_->error() != QMediaPlayer::NoError || status == QMediaPlayer::LoadedMedia ||
           status == QMediaPlayer::BufferedMedia || status == QMediaPlayer::InvalidMedia ||
           status == QMediaPlayer::NoMedia;
  }
  void Ensure() {
    if (player_) return;
    player_ = std::make_unique<QMediaPlayer>();
    output_ = std::make_unique<QAudioOutput>();
    player_->setAudioOutput(output_.get());
  }

  std::unique_ptr<QAudioOutput> output_;
  std::unique_ptr<QMediaPlayer> player_;
  bool open_ = false;
};
#else
// A build without Qt Multimedia: nothing can be opened.
class TQtAudioService : public IAudioService {
 public:
  bool Open(const fs::path&) override { return false; }
  void Play() override {}
  void Pause() override {}
  void Stop() override {}
  void Close() override {}
  bool IsOpen() const override { return false; }
};
#endif

IAudioService*& Current() {
  static IAudioService* current = nullptr;
  return current;
}

}  // namespace

IAudioService& Audio() {
  if (Current()) return *Current();
  static TQtAudioService* service = new TQtAudioService();  // never destroyed: the player outlives every window
  return *service;
}

TScopedAudioService::TScopedAudioService(IAudioService& service) : previous_(Current()) { Current() = &service; }
TScopedAudioService::~TScopedAudioService() { Current() = previous_; }

bool TRecordingAudioService::Open(const fs::path& file) {
  Calls.push_back("open " + file.string());
  Opened.clear();
  std::error_code ec;
  if (!OpenResult || !fs::is_regular_file(file, ec)) return false;
  Opened = file;
  return true;
}

}  // namespace platform
