// The audio service: the guard swaps the backend; the recording backend answers as a player would; opening never
// waits inside the call (the answer comes from the event loop).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <fstream>
#include <optional>

#include "Platform_Audio.h"
#include "Platform_TestSupport.h"

namespace {

// Opens through the service in force and runs the event loop until the answer came (at most `ms`).
struct TOpenResult {
  bool AnsweredInsideOpen = false;
  std::optional<bool> Playable;
  int Answers = 0;
};
TOpenResult OpenAndWait(const std::filesystem::path& file, int ms = 6000) {
  TOpenResult r;
  bool inside = true;
  platform::Audio().Open(file, [&](bool playable) {
    r.AnsweredInsideOpen = inside;
    r.Playable = playable;
    ++r.Answers;
  });
  inside = false;
  QElapsedTimer clock;
  clock.start();
  while (!r.Playable && clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  QCoreApplication::processEvents();
  return r;
}

TEST(AudioService, GuardAndRecordingBackend) {
  platform::TTempFolder dir("audio");
  const auto sound = dir / "sound.wav";
  std::ofstream(sound) << "RIFF";
  platform::TRecordingAudioService recorder;
  {
    platform::TScopedAudioService guard(recorder);
    EXPECT_EQ(&platform::Audio(), &recorder);
    const auto opened = OpenAndWait(sound);
    EXPECT_FALSE(opened.AnsweredInsideOpen);
    EXPECT_EQ(opened.Playable, true);
    EXPECT_TRUE(platform::Audio().IsOpen());
    platform::Audio().Play();
    platform::Audio().Stop();
    platform::Audio().Close();
    EXPECT_FALSE(platform::Audio().IsOpen());
    EXPECT_EQ(OpenAndWait(dir / "missing.wav").Playable, false);
    recorder.OpenResult = false;
    EXPECT_EQ(OpenAndWait(sound).Playable, false);
    EXPECT_FALSE(platform::Audio().IsOpen());
    // Closed before the answer: the answer is dropped.
    recorder.OpenResult = true;
    int answers = 0;
    platform::Audio().Open(sound, [&](bool) { ++answers; });
    platform::Audio().Close();
    QCoreApplication::processEvents();
    EXPECT_EQ(answers, 0);
    EXPECT_FALSE(platform::Audio().IsOpen());
  }
  EXPECT_NE(&platform::Audio(), &recorder);
  EXPECT_EQ(recorder.Calls, (std::vector<std::string>{"open " + sound.string(), "play", "stop", "close",
                                                      "open " + (dir / "missing.wav").string(),
                                                      "open " + sound.string(), "open " + sound.string(), "close"}));
}

TEST(AudioService, RealPlayerAnswersFromTheEventLoop) {
  platform::TTempFolder dir("audio");
  for (const auto& bad : {dir / "missing.wav", dir.Path()}) {  // a missing file, a folder
    const auto r = OpenAndWait(bad);
    EXPECT_FALSE(r.AnsweredInsideOpen);
    EXPECT_EQ(r.Playable, false);
    EXPECT_EQ(r.Answers, 1);
  }
  EXPECT_FALSE(platform::Audio().IsOpen());
}

}  // namespace
