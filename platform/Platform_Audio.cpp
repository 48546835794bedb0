/*
 * Plays one sound file at a time through Qt Multimedia, or opens nothing where that is not built
 * in, and lets tests put another service in its place. Opening does not block: Open closes the
 * previous file, stores the callback and sets the source, then player signals, a timeout and a
 * queued check all lead to Settle, which decides the outcome and hands it on. A serial number
 * raised by each Close marks queued answers of earlier opens as stale.
 */
#include "Platform_Audio.h"

#include <QCoreApplication>
#include <QTimer>
#include <QUrl>
#include <memory>
#include <optional>
#include <utility>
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
  void Open(const fs::path& file, std::function<void(bool)> Ready) override {
    Close();
    std::error_code ec;
    if (!QCoreApplication::instance()) return;
    if (!fs::is_regular_file(file, ec)) {  // answered without waking the player
      QTimer::singleShot(0, QCoreApplication::instance(), [this, serial = serial_, Ready = std::move(Ready)] {
        if (serial == serial_ && Ready) Ready(false);
      });
      return;
    }
    Ensure();
    ready_ = std::move(Ready);
    player_->setSource(QUrl::fromLocalFile(PathToQString(file)));
    // The player loads in the background and tells its status; a player that never settles is given up after 5 s.
    timeout_->start(5000);
    // Covers a player that has already settled and would send no further signal.
    Answer(std::nullopt);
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
    ++serial_;
    // Cleared before the source is, so the status changes this causes find no caller waiting in
    // Settle.
    ready_ = nullptr;
    if (timeout_) timeout_->stop();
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
  // Hands the outcome to the waiting caller on the event loop's next turn: the given one, or (nullopt) the player's
  // once it has settled.
  void Answer(std::optional<bool> outcome) {
    QTimer::singleShot(0, player_.get(), [this, serial = serial_, outcome] {
      if (serial == serial_) Settle(outcome);
    });
  }
  void Settle(std::optional<bool> outcome) {
    // An empty ready_ means nobody is waiting, so status changes during later playback end here.
    if (!ready_) return;
    if (!outcome) {
      // Still loading: the wait goes on until the next signal or the timeout, which passes false
      // and so skips this check.
      if (!Settled()) return;
      const auto status = player_->mediaStatus();
      outcome = player_->error() == QMediaPlayer::NoError &&
                (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia ||
                 status == QMediaPlayer::BufferingMedia);
    }
    timeout_->stop();
    open_ = *outcome;
    if (!open_) player_->setSource(QUrl());
    // Emptied before the call, so a callback that opens another file keeps its new ready_.
    auto ready = std::exchange(ready_, nullptr);
    ready(open_);
  }
  void Ensure() {
    if (player_) return;
    player_ = std::make_unique<QMediaPlayer>();
    output_ = std::make_unique<QAudioOutput>();
    player_->setAudioOutput(output_.get());
    timeout_ = std::make_unique<QTimer>();
    timeout_->setSingleShot(true);
    QObject::connect(timeout_.get(), &QTimer::timeout, player_.get(), [this] { Settle(false); });
    QObject::connect(player_.get(), &QMediaPlayer::mediaStatusChanged, player_.get(),
                     [this] { Settle(std::nullopt); });
    QObject::connect(player_.get(), &QMediaPlayer::errorOccurred, player_.get(), [this] { Settle(std::nullopt); });
  }

  std::unique_ptr<QAudioOutput> output_;
  std::unique_ptr<QMediaPlayer> player_;
  std::unique_ptr<QTimer> timeout_;
  std::function<void(bool)> ready_;
  unsigned serial_ = 0;
  bool open_ = false;
};
#else
// A build without Qt Multimedia: nothing can be opened.
class TQtAudioService : public IAudioService {
 public:
  void Open(const fs::path&, std::function<void(bool)> Ready) override {
    if (QCoreApplication::instance())
      QTimer::singleShot(0, QCoreApplication::instance(), [Ready = std::move(Ready)] {
        if (Ready) Ready(false);
      });
  }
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
  // Looked up on each call, so a reference kept by a caller would miss a guard installed later.
  if (Current()) return *Current();
  static TQtAudioService* service = new TQtAudioService();  // never destroyed: the player outlives every window
  return *service;
}

// Guards nest by restoring what they found, so they must end in reverse order. The service is not
// owned and must outlive its guard.
TScopedAudioService::TScopedAudioService(IAudioService& service) : previous_(Current()) { Current() = &service; }
TScopedAudioService::~TScopedAudioService() { Current() = previous_; }

// The timer in Open is bound to the application, not to this object, so its lambda holds a share
// of this flag to learn that the service is gone.
TRecordingAudioService::TRecordingAudioService() : alive_(std::make_shared<bool>(true)) {}
TRecordingAudioService::~TRecordingAudioService() { *alive_ = false; }

void TRecordingAudioService::Open(const fs::path& file, std::function<void(bool)> Ready) {
  Calls.push_back("open " + file.string());
  Opened.clear();
  const unsigned serial = ++serial_;
  std::error_code ec;
  // Decided at the call: changing OpenResult before the answer arrives has no effect.
  const bool playable = OpenResult && fs::is_regular_file(file, ec);
  QTimer::singleShot(0, QCoreApplication::instance(),
                     [this, alive = alive_, serial, playable, file, Ready = std::move(Ready)] {
                       // The flag is tested first, since serial_ can be read only while the object
                       // exists.
                       if (!*alive || serial != serial_) return;
                       // Set before Ready runs, so the callback already sees IsOpen true.
                       if (playable) Opened = file;
                       if (Ready) Ready(playable);
                     });
}

}  // namespace platform
