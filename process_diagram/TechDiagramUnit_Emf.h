// A paint device that writes what is painted on it as an enhanced metafile (through libEMF): rectangles, lines,
// polygons, ellipses, texts in their fonts (CP1251, Cyrillic character set) and images. Clipping is not recorded.
#pragma once

#include <QPaintDevice>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

class TEmfPaintDevice : public QPaintDevice {
 public:
  // A picture of Width x Height pixels (96 per inch) that Finish writes to File.
  TEmfPaintDevice(int Width, int Height, std::filesystem::path File);
  ~TEmfPaintDevice() override;
  TEmfPaintDevice(const TEmfPaintDevice&) = delete;
  TEmfPaintDevice& operator=(const TEmfPaintDevice&) = delete;

  QPaintEngine* paintEngine() const override;
  // The metafile could be created and is still open.
  bool Valid() const;
  // Closes the metafile, which writes the file. False when it could not be created or written. Painters on the
  // device must have ended.
  bool Finish();

 protected:
  int metric(PaintDeviceMetric Metric) const override;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> impl_;
};

// An enhanced metafile's drawing as an SVG document, made by libemf2svg; empty when the bytes are no readable
// metafile or the library is missing. The library is loaded on first use with its symbols kept to itself: its
// companion libuemf exports a "wmf_free" that would otherwise take the place of the Windows-metafile player's own.
std::string EmfToSvg(std::string_view Bytes);
