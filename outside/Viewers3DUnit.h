// Stand-ins of the 3-D viewers a document places over its model blocks: a VRML97 scene viewer that reads and
// renders scenes with Coin in an OpenGL view (camera fitted to the scene, a light from the viewer's side, a drag
// turns the scene, the wheel zooms), and an ACIS model viewer, for which no reader exists here, that shows the
// model's file name and a line saying that the model cannot be shown. The scene viewer shows the same frame when the
// system offers no OpenGL.
#pragma once

#include <QImage>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

class QLabel;
class QStackedLayout;
class TVrmlGLView;

// A file the viewer refuses: missing, unreadable, too large or (for scenes) no scene.
class EViewer3DError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The frame both viewers show when they cannot draw the model: the file's name and the line below it.
class TModelMessageFrame : public QWidget {
  Q_OBJECT

 public:
  explicit TModelMessageFrame(QWidget* parent = nullptr);
  // The name shown (UTF-8 of the file name without its folder); empty for none.
  void SetFileName(const QString& name);
  QString FileNameText() const;
  QString MessageText() const;

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QLabel* name_;
  QLabel* message_;
};

class TVrmlView : public QWidget {
  Q_OBJECT

 public:
  explicit TVrmlView(QWidget* parent = nullptr);
  ~TVrmlView() override;

  // Reads a VRML97 scene and shows it with the camera fitted; an empty path releases the scene. A file that cannot
  // be read as a scene raises EViewer3DError and keeps what was shown.
  void SetScene(const std::filesystem::path& file);
  bool HasScene() const;
  // True when scenes are drawn with OpenGL; false when the message frame stands in.
  bool Renders() const;
  // The scene as last drawn (OpenGL only; an empty image otherwise).
  QImage GrabScene();
  TModelMessageFrame* MessageFrame() const { return frame_; }

  // Where the scene is turned to (degrees about the vertical and the horizontal axis) and how far the camera is
  // zoomed in (1 fitted, above 1 nearer).
  double Yaw() const;
  double Pitch() const;
  double Zoom() const;

 private:
  QStackedLayout* stack_;
  TModelMessageFrame* frame_;
  TVrmlGLView* gl_ = nullptr;
  bool hasScene_ = false;
};

class TAcisView : public QWidget {
  Q_OBJECT

 public:
  explicit TAcisView(QWidget* parent = nullptr);

  // Takes the model file (it must exist and be readable) and shows its name; an empty path clears it. A file that
  // cannot be read raises EViewer3DError and keeps what was shown.
  void SetDocument(const std::filesystem::path& file);
  TModelMessageFrame* MessageFrame() const { return frame_; }

 private:
  TModelMessageFrame* frame_;
};

// Raises EViewer3DError unless the file exists, is a regular file, can be opened for reading and is at most
// MaxModelFileBytes long.
void CheckModelFile(const std::filesystem::path& file);
constexpr std::uintmax_t MaxModelFileBytes = 256u << 20;
