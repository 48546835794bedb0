// A recorded picture with a display size, as the drawing of a laid-out text is kept and played again: a canvas
// records into it (its frame is the size it was made with), and drawing plays it scaled from that frame to its
// display size. The recording itself lives behind the class.
#pragma once

#include <memory>

#include "Platform_Canvas.h"

namespace platform {

class TMetafile {
 public:
  // An empty picture of Width x Height (negative sizes count as 0); the display size starts as that frame.
  TMetafile(int Width = 0, int Height = 0);
  ~TMetafile();
  TMetafile(const TMetafile&) = delete;
  TMetafile& operator=(const TMetafile&) = delete;

  // The display size; changing it rescales later drawing, never the recording.
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetWidth(int Value) { width_ = Value < 0 ? 0 : Value; }
  void SetHeight(int Value) { height_ = Value < 0 ? 0 : Value; }
  // The frame the picture was recorded in.
  int FrameWidth() const { return frameWidth_; }
  int FrameHeight() const { return frameHeight_; }

  // A canvas recording into the picture (previous content is replaced); the recording is complete when the canvas
  // ends or is destroyed. Nil for an empty frame.
  std::unique_ptr<TCanvas> BeginRecording();
  // Nothing was recorded.
  bool Empty() const;

  // Plays the picture with its top-left at (X, Y) at its display size; nothing for an empty picture or display size.
  void Draw(TCanvas& Canvas, int X, int Y) const;
  // Plays it stretched into the rectangle.
  void StretchDraw(TCanvas& Canvas, const TRect& Rect) const;

 private:
  struct TData;
  std::unique_ptr<TData> data_;
  int frameWidth_, frameHeight_;
  int width_, height_;
};

}  // namespace platform
