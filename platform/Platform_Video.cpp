/*
 * Reads the size and length of local video files with libavformat and provides two kinds of
 * player, one playing through Qt Multimedia and one that only records its calls for tests. Both
 * probe the file when opening, so size and length are known before any playback. The Qt player
 * keeps its own mode and position beside those of QMediaPlayer, because Qt reports changes late.
 * The recording players register with their service, which moves them on in time. A single
 * process-wide pointer selects the service in force, with the Qt one used while it is null.
 */
#include "Platform_Video.h"

#include <QCoreApplication>
#include <QMediaPlayer>
#include <QPointer>
#include <QUrl>
#include <QVideoWidget>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <optional>
#include <system_error>

#include "Platform_QtText.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

namespace platform {

namespace fs = std::filesystem;

namespace {

// Limits on the probe: the longest picture side accepted in pixels, the bytes read for detection
// (1 MiB), and the clock time after which reading is broken off.
constexpr int kMaxVideoSide = 16384;
constexpr std::int64_t kProbeBytes = 1 << 20;
constexpr auto kProbeTime = std::chrono::seconds(3);

using TClock = std::chrono::steady_clock;

// libavformat calls this during blocking work, and a result of 1 makes it give up. The argument
// points at a local of ProbeVideoFile, which must stay alive as long as the context.
int ProbeInterrupted(void* deadline) { return TClock::now() > *static_cast<TClock::time_point*>(deadline) ? 1 : 0; }

[[noreturn]] void Fail(const fs::path& file, const std::string& why) {
  throw EMediaError("Cannot open the video \"" + file.string() + "\": " + why);
}

// Rescales from the stream's own unit: 10 ticks of a 1/10 second time base give 1000.
std::int64_t Milliseconds(std::int64_t value, AVRational base) {
  return av_rescale_q(value, base, AVRational{1, 1000});
}

// The first video stream with a size, or nil.
const AVStream* VideoStream(const AVFormatContext* ctx) {
  for (unsigned i = 0; i < ctx->nb_streams; ++i) {
    const AVStream* s = ctx->streams[i];
    if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && s->codecpar->width > 0 && s->codecpar->height > 0) return s;
  }
  return nullptr;
}

// Prefers the stream's own duration, then the container's, which counts microseconds: 2500000 /
// 1000 gives 2500 ms. Zero means that neither is known.
std::int64_t LengthOf(const AVFormatContext* ctx, const AVStream* s) {
  if (s->duration != AV_NOPTS_VALUE && s->duration > 0) return Milliseconds(s->duration, s->time_base);
  if (ctx->duration != AV_NOPTS_VALUE && ctx->duration > 0) return ctx->duration / (AV_TIME_BASE / 1000);
  return 0;
}

}  // namespace

TVideoInfo ProbeVideoFile(const fs::path& file) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) Fail(file, "no such file");
  AVFormatContext* ctx = avformat_alloc_context();
  if (!ctx) Fail(file, "out of memory");
  TClock::time_point deadline = TClock::now() + kProbeTime;
  ctx->interrupt_callback.callback = &ProbeInterrupted;
  ctx->interrupt_callback.opaque = &deadline;
  ctx->probesize = kProbeBytes;
  // This bounds the media time analysed, in microseconds, while the deadline above bounds the
  // clock time spent.
  ctx->max_analyze_duration = 5 * AV_TIME_BASE;
  // The context frees this string itself, so it has to come from FFmpeg's allocator; a literal
  // would break the closing.
  ctx->protocol_whitelist = av_strdup("file");  // only local files, whatever the container refers to
  // The "file:" prefix keeps a colon in the name from being read as another protocol.
  const std::string url = "file:" + fs::absolute(file, ec).string();
  const int opened = avformat_open_input(&ctx, url.c_str(), nullptr, nullptr);  // frees ctx when it fails
  if (opened < 0) Fail(file, "not a video file");
  // Declared only after a successful open, since a failed one has already freed the context. From
  // here each return and each exception closes the input.
  struct TCloser {
    AVFormatContext*& c;
    ~TCloser() { avformat_close_input(&c); }
  } closer{ctx};

  const AVStream* stream = VideoStream(ctx);
  // The headers of most containers name size and length; the rest are found by reading a little of the streams.
  if (!stream || LengthOf(ctx, stream) <= 0) {
    if (avformat_find_stream_info(ctx, nullptr) < 0) Fail(file, "unreadable streams");
    // Reading the streams can fill in sizes or add streams that the header lacked, so the choice
    // is made again.
    stream = VideoStream(ctx);
  }
  if (!stream) Fail(file, "no video stream");
  TVideoInfo info;
  info.Width = stream->codecpar->width;
  info.Height = stream->codecpar->height;
  if (info.Width > kMaxVideoSide || info.Height > kMaxVideoSide) Fail(file, "picture too large");
  info.Length = std::max<std::int64_t>(0, LengthOf(ctx, stream));
  return info;
}

namespace {

[[noreturn]] void NotOpen(const char* command) {
  throw EMediaError(std::string("The media player has no open file (") + command + ")");
}

// Plays through Qt Multimedia into a video widget made inside the display window. Qt's stop rewinds, so stopping
// pauses Qt's player and remembers the mode; the end of the media leaves the position at the length. While not
// playing, the position is the one the player was left at or sent to: Qt's backend reports seeks and the last
// decoded frames from its own thread, a little later and rounded to a frame.
class TQtVideoPlayer : public IVideoPlayer {
 public:
  // Closing comes first, while the player still has its output. The widget may already have been
  // destroyed with its parent window; the QPointer is then null and the delete does nothing.
  ~TQtVideoPlayer() override {
    Close();
    if (player_) player_->setVideoOutput(nullptr);  // the widget's video sink goes with it
    delete widget_.data();
  }

  void Open() override {
    Close();
    // The old file is closed by now and open_ is still false, so an exception from the probe or
    // from the checks below leaves nothing open.
    info_ = ProbeVideoFile(FileName);
    if (!QCoreApplication::instance()) Fail(FileName, "no application object");
    Ensure();
    player_->setSource(QUrl::fromLocalFile(PathToQString(FileName)));
    if (player_->error() != QMediaPlayer::NoError) {
      // The text is taken before the source is cleared, because clearing it can reset the player's
      // error.
      const std::string why = FromQString(player_->errorString());
      player_->setSource(QUrl());
      Fail(FileName, why);
    }
    open_ = true;
    mode_ = mpStopped;
    atEnd_ = false;
    held_.reset();
    rect_ = {0, 0, info_.Width, info_.Height};
    // Place does nothing unless open_ is set and uses rect_, so both are assigned before this
    // call.
    Place();
  }
  void Close() override {
    if (!open_) return;
    // The state is changed before Qt's player is stopped: stopping emits signals, and the handlers
    // in Ensure ignore or pass over a closed player. The widget is hidden but kept for the next
    // file.
    open_ = false;
    atEnd_ = false;
    held_.reset();
    mode_ = mpNotReady;
    player_->stop();
    player_->setSource(QUrl());
    if (widget_) widget_->hide();
  }
  void Play() override {
    if (!open_) NotOpen("play");
    // atEnd_ has to be read before it is cleared on the next line; afterwards held_ is dropped so
    // that Position follows Qt's player again.
    if (atEnd_ && AutoRewind) player_->setPosition(0);
    atEnd_ = false;
    held_.reset();
    mode_ = mpPlaying;
    player_->play();
  }
  void Pause() override {
    if (!open_) NotOpen("pause");
    if (mode_ != mpPlaying) return;
    player_->pause();
    // Freezes the reported position, so late reports from Qt's backend no longer move it.
    held_ = PlayerPosition();
    mode_ = mpPaused;
  }
  void Resume() override {
    if (!open_) NotOpen("resume");
    // Only a paused player goes on; a stopped one stays stopped. A paused player is not at the
    // end, so Play does not rewind it here.
    if (mode_ == mpPaused) Play();
  }
  void Stop() override {
    if (!open_) NotOpen("stop");
    // A paused player already holds its position, and one that ran to the end keeps atEnd_, so
    // only a playing one needs the position captured.
    if (mode_ == mpPlaying) {
      player_->pause();
      held_ = PlayerPosition();
    }
    mode_ = mpStopped;
  }
  void Rewind() override {
    if (!open_) NotOpen("rewind");
    if (mode_ == mpPlaying) player_->pause();
    player_->setPosition(0);
    atEnd_ = false;
    // Position reports 0 at once, even though Qt carries out the seek later.
    held_ = 0;
    mode_ = mpStopped;
  }
  void SetPosition(std::int64_t ms) override {
    if (!open_) NotOpen("seek");
    // With a length of 1000, a seek to 1500 goes to 1000 and one to -5 goes to 0.
    ms = std::clamp<std::int64_t>(ms, 0, info_.Length);
    atEnd_ = false;
    if (mode_ == mpPlaying)
      held_.reset();
    else
      held_ = ms;
    player_->setPosition(ms);
  }
  TMPModes Mode() const override { return open_ ? mode_ : mpNotReady; }
  std::int64_t Position() const override {
    if (!open_) return 0;
    // The end mark wins over a held position, and a held position over what Qt reports, which is
    // used mainly during playback.
    if (atEnd_) return info_.Length;
    if (held_) return *held_;
    return PlayerPosition();
  }
  std::int64_t Length() const override { return open_ ? info_.Length : 0; }
  void SetDisplay(QWidget* window) override {
    if (display_ == window) return;
    display_ = window;
    // The widget is a child of the old window, so it is deleted and Place makes another in the new
    // one. Without a new window none is made.
    if (widget_) {
      if (player_) player_->setVideoOutput(nullptr);
      delete widget_.data();
    }
    Place();
  }
  TVideoRect DisplayRect() const override { return rect_; }
  void SetDisplayRect(const TVideoRect& rect) override {
    rect_ = rect;
    Place();
  }

 private:
  // Qt's player is made at the first Open rather than in the constructor, so a player object can
  // exist before the application object does.
  void Ensure() {
    if (player_) return;
    player_ = std::make_unique<QMediaPlayer>();
    QObject::connect(player_.get(), &QMediaPlayer::mediaStatusChanged, player_.get(), [this](auto status) {
      if (status != QMediaPlayer::EndOfMedia || !open_) return;
      // Mode and position are settled before the notification, so a host that asks for them there
      // sees a stopped player at its length, and one that calls Play there starts again.
      mode_ = mpStopped;
      atEnd_ = true;
      if (OnNotify) OnNotify();
    });
    // Qt's player stops by itself only at the end or on an error; either way it is stopped here too.
    QObject::connect(player_.get(), &QMediaPlayer::playbackStateChanged, player_.get(), [this](auto state) {
      if (state == QMediaPlayer::StoppedState && open_ && mode_ == mpPlaying) mode_ = mpStopped;
    });
  }
  // The video widget fills the display rectangle of the display window while a file is open.
  void Place() {
    // Open, SetDisplay and SetDisplayRect all end here, so they may come in different orders; the
    // widget appears once a file and a window are both present.
    if (!open_ || !display_ || !player_) return;
    if (!widget_) {
      widget_ = new QVideoWidget(display_);
      widget_->setAttribute(Qt::WA_TransparentForMouseEvents);  // the host's window takes the mouse
      player_->setVideoOutput(widget_.data());
    }
    // A rectangle of 10, 20, 330, 260 gives a widget of 320 by 240; reversed edges give size 0
    // instead of a negative one.
    widget_->setGeometry(rect_.Left, rect_.Top, std::max(0, rect_.Right - rect_.Left),
                         std::max(0, rect_.Bottom - rect_.Top));
    widget_->show();
  }

  std::int64_t PlayerPosition() const { return std::clamp<std::int64_t>(player_->position(), 0, info_.Length); }

  std::unique_ptr<QMediaPlayer> player_;
  // Both objects can be destroyed from outside, the widget together with its parent window;
  // QPointer then turns null instead of dangling.
  QPointer<QWidget> display_;
  QPointer<QVideoWidget> widget_;
  TVideoInfo info_;
  TVideoRect rect_;
  TMPModes mode_ = mpNotReady;
  bool open_ = false;
  bool atEnd_ = false;
  std::optional<std::int64_t> held_;  // the position while not playing
};

class TQtVideoService : public IVideoService {
 public:
  std::unique_ptr<IVideoPlayer> CreatePlayer() override { return std::make_unique<TQtVideoPlayer>(); }
};

// Returns a reference, so the scoped guard replaces the service by assigning to the result.
IVideoService*& Current() {
  static IVideoService* current = nullptr;
  return current;
}

}  // namespace

IVideoService& Video() {
  if (Current()) return *Current();
  static TQtVideoService service;
  return service;
}

// The former service is saved before the new one is set, so guards can nest if they end in reverse
// order. The guard does not own the service, which has to outlive it.
TScopedVideoService::TScopedVideoService(IVideoService& service) : previous_(Current()) { Current() = &service; }
TScopedVideoService::~TScopedVideoService() { Current() = previous_; }

// The recording player: the file's container read as by the real one, time moved by the service.
class TRecordingVideoService::TPlayer : public IVideoPlayer {
 public:
  TPlayer(TRecordingVideoService* service, int number) : service_(service), number_(number) {}
  // A detached player skips this, as its service and the list in it are gone.
  ~TPlayer() override {
    if (!service_) return;
    Record("free");
    std::erase(service_->players_, this);
  }

  void Open() override {
    // Recorded before anything can fail, so a refused open still shows in Calls. The implied close
    // that follows is left out of the record.
    Record("open " + FileName.string());
    Close(false);
    Check("open");
    info_ = ProbeVideoFile(FileName);
    open_ = true;
    mode_ = mpStopped;
    position_ = 0;
    rect_ = {0, 0, info_.Width, info_.Height};
  }
  void Close() override { Close(true); }
  void Play() override {
    Command("play");
    if (AutoRewind && position_ >= info_.Length) position_ = 0;
    mode_ = mpPlaying;
  }
  void Pause() override {
    Command("pause");
    if (mode_ == mpPlaying) mode_ = mpPaused;
  }
  void Resume() override {
    Command("resume");
    if (mode_ == mpPaused) mode_ = mpPlaying;
  }
  void Stop() override {
    Command("stop");
    mode_ = mpStopped;
  }
  void Rewind() override {
    Command("rewind");
    mode_ = mpStopped;
    position_ = 0;
  }
  void SetPosition(std::int64_t ms) override {
    // The requested value is recorded as given, while the stored position is clamped: "seek 1500"
    // on a 1000 ms file leaves 1000.
    Command("seek " + std::to_string(ms));
    position_ = std::clamp<std::int64_t>(ms, 0, info_.Length);
  }
  TMPModes Mode() const override { return open_ ? mode_ : mpNotReady; }
  std::int64_t Position() const override { return open_ ? position_ : 0; }
  std::int64_t Length() const override { return open_ ? info_.Length : 0; }
  void SetDisplay(QWidget* window) override {
    Record(window ? "display" : "no display");
  }
  TVideoRect DisplayRect() const override { return rect_; }
  void SetDisplayRect(const TVideoRect& rect) override { rect_ = rect; }

  void Advance(std::int64_t ms) {
    if (!open_ || mode_ != mpPlaying) return;
    // From 900 of 1000, a step of 250 ends at 1000 and the surplus is dropped. The notification
    // comes last because the host may free this player in it.
    position_ = std::min(info_.Length, position_ + ms);
    if (position_ < info_.Length) return;
    mode_ = mpStopped;
    if (OnNotify) OnNotify();
  }
  // After this the player still works, but records nothing and no longer fails on request.
  void Detach() { service_ = nullptr; }

 private:
  void Record(const std::string& call) {
    if (service_) service_->Calls.push_back(std::to_string(number_) + " " + call);
  }
  void Check(const std::string& command) {
    // Arguments are cut off, so "seek 500" is matched against Failing as "seek"; a command without
    // a space is taken whole.
    const std::string name = command.substr(0, command.find(' '));
    if (service_ && std::find(service_->Failing.begin(), service_->Failing.end(), name) != service_->Failing.end())
      throw EMediaError("The media player failed (" + name + ")");
  }
  // The order matters: the call is recorded even when it is refused, and a closed player raises
  // its own error before Failing is consulted.
  void Command(const std::string& command) {
    Record(command);
    if (!open_) NotOpen(command.c_str());
    Check(command);
  }
  void Close(bool record) {
    if (record) Record("close");
    open_ = false;
    mode_ = mpNotReady;
    position_ = 0;
  }

  TRecordingVideoService* service_;
  int number_;
  TVideoInfo info_;
  TVideoRect rect_;
  TMPModes mode_ = mpNotReady;
  std::int64_t position_ = 0;
  bool open_ = false;
};

TRecordingVideoService::TRecordingVideoService() = default;
// Callers own the players and may keep them longer than the service, so each one drops its pointer
// to it here.
TRecordingVideoService::~TRecordingVideoService() {
  for (TPlayer* p : players_) p->Detach();
}

std::unique_ptr<IVideoPlayer> TRecordingVideoService::CreatePlayer() {
  auto player = std::make_unique<TPlayer>(this, ++created_);
  // The list only observes; the player takes itself out of it in its destructor.
  players_.push_back(player.get());
  return player;
}

void TRecordingVideoService::Advance(std::int64_t ms) {
  const std::vector<TPlayer*> players = players_;  // a notification may free a player
  // Each pointer from the copy is looked up in the live list before use, so a player freed by an
  // earlier notification is skipped. Players made during the loop do not move until the next call.
  for (TPlayer* p : players)
    if (std::find(players_.begin(), players_.end(), p) != players_.end()) p->Advance(ms);
}

std::vector<IVideoPlayer*> TRecordingVideoService::Players() const {
  return std::vector<IVideoPlayer*>(players_.begin(), players_.end());
}

}  // namespace platform
