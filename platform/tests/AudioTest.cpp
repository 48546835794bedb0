// The audio service: the guard swaps the backend; the recording backend answers as a player would.
#include <gtest/gtest.h>

#include <fstream>

#include "Platform_Audio.h"
#include "Platform_TestSupport.h"

namespace {

TEST(AudioService, GuardAndRecordingBackend) {
  platform::TTempFolder dir("audio");
  const auto sound = dir / "sound.wav";
  std::ofstream(sound) << "RIFF";
  platform::TRecordingAudioService recorder;
  {
    platform::TScopedAudioService guard(recorder);
    EXPECT_EQ(&platform::Audio(), &recorder);
    EXPECT_TRUE(platform::Audio().Open(sound));
    EXPECT_TRUE(platform::Audio().IsOpen());
    platform::Audio().Play();
    platform::Audio().Stop();
    platform::Audio().Close();
    EXPECT_FALSE(platform::Audio().IsOpen());
    EXPECT_FALSE(platform::Audio().Open(dir / "missing.wav"));
    recorder.OpenResult = false;
    EXPECT_FALSE(platform::Audio().Open(sound));
    EXPECT_FALSE(platform::Audio().IsOpen());
  }
  EXPECT_NE(&platform::Audio(), &recorder);
  EXPECT_EQ(recorder.Calls, (std::vector<std::string>{"open " + sound.string(), "play", "stop", "close",
                                                      "open " + (dir / "missing.wav").string(),
                                                      "open " + sound.string()}));
}

TEST(AudioService, RealPlayerRefusesMissingFiles) {
  platform::TTempFolder dir("audio");
  EXPECT_FALSE(platform::Audio().Open(dir / "missing.wav"));
  EXPECT_FALSE(platform::Audio().Open(dir.Path()));  // a folder
  EXPECT_FALSE(platform::Audio().IsOpen());
}

}  // namespace
