/*
 * Shows VRML97 scenes through Coin in an OpenGL widget, and puts a frame with the file's name and
 * a message where a model is not drawn. A scene file is first scanned as text, together with the
 * files it inlines, then read by Coin into a reference-counted node tree that is handed to the
 * view. The view fits a fixed camera to the scene's bounding sphere and turns the scene by mouse.
 * A refused file raises EViewer3DError before the viewer changes anything, so the previous scene
 * stays. Without OpenGL the scene is still read and checked, but the frame is shown.
 */
#include "Viewers3DUnit.h"

#include <Inventor/SbViewportRegion.h>
#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/elements/SoGLCacheContextElement.h>
#include <Inventor/errors/SoReadError.h>
#include <Inventor/nodes/SoDirectionalLight.h>
#include <Inventor/nodes/SoPerspectiveCamera.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoTransform.h>
#include <Inventor/VRMLnodes/SoVRMLGroup.h>

#include <QLabel>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <iterator>
#include <vector>
#include <cmath>
#include <fstream>
#include <system_error>

#include "Platform_Paths.h"
#include "Platform_QtText.h"

namespace fs = std::filesystem;

namespace {

// Coin must be initialized before its nodes are made or files read. Both the view and ReadScene
// call this, since a scene can be read without a view; the static runs init() once.
void InitCoin() {
  static const bool done = [] {
    SoDB::init();
    return true;
  }();
  (void)done;
}

// Whether this process can make an OpenGL context at all (asked once).
bool OpenGLAvailable() {
  static const bool available = [] {
    // Creating a context is not proof enough, so it is also made current on an offscreen surface.
    // The static keeps the answer for later views.
    QOpenGLContext context;
    if (!context.create()) return false;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    const bool current = context.makeCurrent(&surface);
    if (current) context.doneCurrent();
    return current;
  }();
  return available;
}

// Coin's read errors of the scene being read, for the message of the exception.
std::string* readErrors = nullptr;
// The limit is tested before appending, so the text can pass 1000 characters by the length of the
// last message.
void CollectReadError(const SoError* error, void*) {
  if (readErrors && readErrors->size() < 1000) *readErrors += error->getDebugString().getString();
}

[[noreturn]] void Refuse(const fs::path& file, const std::string& why) {
  throw EViewer3DError("Cannot show \"" + file.string() + "\": " + why);
}

constexpr int kMaxSceneNesting = 256;  // braces and brackets; Coin's reader recurses on each
// The file opened first has depth 0. A file at depth 4 may still be read, but not if it names
// inlines itself.
constexpr int kMaxInlineDepth = 4;
constexpr int kMaxSceneFiles = 32;

bool WordByte(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }

// Reads the whole file into memory; ScanScene calls CheckModelFile first, which bounds the size.
std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Looks a scene file over before Coin reads it, since Coin reads whatever a scene names and recurses on nesting: the
// nesting stays within kMaxSceneNesting, no node reads a file by itself (File, WWWInline, EXTERNPROTO), and every
// Inline names files of the scene's folder (relative names, no ".."), which are looked over in turn, kMaxInlineDepth
// deep and kMaxSceneFiles in all (a part that does not exist is left to Coin, which skips it).
void ScanScene(const fs::path& file, int inlineDepth, int& files) {
  CheckModelFile(file);
  // The counter is shared by the whole recursion, so a part named twice counts twice. A file that
  // inlines itself ends at the depth limit: it is scanned at depths 0 to 4, and the last scan
  // refuses.
  if (++files > kMaxSceneFiles) Refuse(file, "the scene consists of too many files");
  const std::string text = ReadBytes(file);
  std::vector<fs::path> inlines;
  int depth = 0;
  int inlineBody = -1;       // the nesting depth inside an Inline node's braces, -1 outside
  bool inlineNext = false;   // "Inline" was the last word: its brace follows
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Comments are skipped so that braces, quotes and words in them do not count.
    if (c == '#') {
      while (i < text.size() && text[i] != '\n' && text[i] != '\r') ++i;
    } else if (c == '"') {
      std::string value;
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        // A backslash takes the next character literally, so an escaped quote does not end the
        // string.
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        value += text[i];
      }
      if (inlineBody >= 0) {
        // The colon test also turns down names with a scheme or a drive letter.
        if (!platform::IsConfinedName(value) || value.find(':') != std::string::npos)
          Refuse(file, "the scene refers to a file outside its folder");
        inlines.push_back(file.parent_path() / platform::ToFsPath(value));
      }
    } else if (c == '{' || c == '[') {
      if (++depth > kMaxSceneNesting) Refuse(file, "the scene is nested too deeply");
      // For Inline { url [ "a.wrl" ] } at the top level, the brace gives depth 1 and sets
      // inlineBody to 1, and the bracket gives depth 2. The string is recorded; "]" at depth 2
      // leaves inlineBody alone, and "}" at depth 1 resets it to -1.
      if (c == '{' && inlineNext) inlineBody = depth;
      inlineNext = false;
    } else if (c == '}' || c == ']') {
      // Compared before the decrement, because inlineBody holds the depth inside the braces.
      if (depth == inlineBody) inlineBody = -1;
      --depth;
    } else if (WordByte(c) && !(c >= '0' && c <= '9')) {
      std::size_t end = i;
      while (end < text.size() && WordByte(static_cast<unsigned char>(text[end]))) ++end;
      const std::string word = text.substr(i, end - i);
      // Stops on the word's last byte, as the loop's own ++i moves past it. Whole words are
      // compared, so a name such as "FileBox" is not taken for "File".
      i = end - 1;
      if (word == "File" || word == "WWWInline" || word == "EXTERNPROTO")
        Refuse(file, "the scene reads other files (" + word + ")");
      // Another word clears the flag; blanks and comments before the brace leave it set.
      inlineNext = word == "Inline";
    }
  }
  if (!inlines.empty() && inlineDepth >= kMaxInlineDepth) Refuse(file, "the scene's inlines go too deep");
  std::error_code ec;
  // A symbolic link counts as present even when its target is missing; it is then scanned and
  // refused by CheckModelFile.
  for (const fs::path& part : inlines)
    if (fs::exists(fs::symlink_status(part, ec)) || fs::exists(part, ec)) ScanScene(part, inlineDepth + 1, files);
}

// Reads a VRML97 scene; the caller owns one reference of the result.
SoSeparator* ReadScene(const fs::path& file) {
  int files = 0;
  // Must come before Coin opens the file, as reading already follows inlines and recurses.
  ScanScene(file, 0, files);
  InitCoin();
  SoInput in;
  if (!in.openFile(file.c_str(), TRUE)) Refuse(file, "cannot open the file");
  if (!in.isFileVRML2()) Refuse(file, "not a VRML97 scene");
  std::string errors;
  // The collector and its pointer are global, so one scene is read at a time. Both are reset right
  // after the read, because errors is a local string.
  readErrors = &errors;
  SoReadError::setHandlerCallback(&CollectReadError, nullptr);
  SoVRMLGroup* group = SoDB::readAllVRML(&in);
  SoReadError::setHandlerCallback(nullptr, nullptr);
  readErrors = nullptr;
  // Collected errors matter just when no scene results; one that Coin could read in spite of them
  // is shown.
  if (!group) Refuse(file, errors.empty() ? "not a VRML97 scene" : errors);
  auto* root = new SoSeparator;
  // This is the caller's reference, to be released with unref(); the group is held by root alone
  // and goes with it.
  root->ref();
  root->addChild(group);
  return root;
}

}  // namespace

// Throws EViewer3DError unless the file is a regular one, no larger than MaxModelFileBytes and can
// be opened. Opening it finds missing read rights, which the size query does not show.
void CheckModelFile(const fs::path& file) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) Refuse(file, "no such file");
  const auto size = fs::file_size(file, ec);
  if (ec) Refuse(file, "unreadable");
  if (size > MaxModelFileBytes) Refuse(file, "the file is too large");
  std::ifstream probe(file, std::ios::binary);
  if (!probe) Refuse(file, "unreadable");
}

// ---------------------------------------------------------------------------------------------------------------
// The message frame.

TModelMessageFrame::TModelMessageFrame(QWidget* parent) : QWidget(parent) {
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(8, 8, 8, 8);
  name_ = new QLabel(this);
  message_ = new QLabel(QString::fromUtf8("Эту модель здесь показать нельзя"), this);
  QFont bold = name_->font();
  bold.setBold(true);
  name_->setFont(bold);
  for (QLabel* l : {name_, message_}) {
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
  }
  // Equal stretches above and below keep the two labels in the middle of the frame.
  box->addStretch();
  box->addWidget(name_);
  box->addWidget(message_);
  box->addStretch();
}

void TModelMessageFrame::SetFileName(const QString& name) { name_->setText(name); }
QString TModelMessageFrame::FileNameText() const { return name_->text(); }
QString TModelMessageFrame::MessageText() const { return message_->text(); }

void TModelMessageFrame::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0xF2, 0xF2, 0xF2));
  p.setPen(QColor(0x80, 0x80, 0x80));
  // An outline covers one pixel more than its rectangle's size, so for a 100 x 50 widget a 99 x 49
  // rectangle keeps the right and bottom edges visible.
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// ---------------------------------------------------------------------------------------------------------------
// The OpenGL view over Coin: camera and light stay, the scene turns about its centre.

class TVrmlGLView : public QOpenGLWidget {
 public:
  explicit TVrmlGLView(QWidget* parent) : QOpenGLWidget(parent) {
    InitCoin();
    root_ = new SoSeparator;
    root_->ref();
    camera_ = new SoPerspectiveCamera;
    light_ = new SoDirectionalLight;
    light_->direction.setValue(-0.3f, -0.4f, -1.0f);  // from the viewer's upper right
    turn_ = new SoTransform;
    holder_ = new SoSeparator;
    // Coin applies a transform to the nodes that follow it. Camera and light come before turn_ and
    // stay fixed; holder_ comes after it and turns.
    root_->addChild(camera_);
    root_->addChild(light_);
    root_->addChild(turn_);
    root_->addChild(holder_);
    // Coin keeps GL objects per cache context; a number of its own keeps this view from using
    // those of another view.
    cacheContext_ = SoGLCacheContextElement::getUniqueCacheContext();
  }
  ~TVrmlGLView() override {
    makeCurrent();  // Coin frees its GL objects with the context current
    root_->unref();
    doneCurrent();
  }

  // Replaces the scene (nil: none) and fits the camera to it.
  void SetScene(SoSeparator* scene) {
    holder_->removeAllChildren();
    // holder_ takes its own reference, so the caller may release its one afterwards.
    if (scene) holder_->addChild(scene);
    yaw_ = pitch_ = 0;
    zoom_ = 1;
    SoGetBoundingBoxAction bound(SbViewportRegion(std::max(1, width()), std::max(1, height())));
    // Applied to holder_ rather than root_, so the current turn does not affect the box.
    bound.apply(holder_);
    const SbBox3f box = bound.getBoundingBox();
    if (box.isEmpty()) {
      center_ = SbVec3f(0, 0, 0);
      // A radius above zero keeps the camera distance and clipping planes usable for an empty
      // scene.
      radius_ = 1;
    } else {
      center_ = box.getCenter();
      float dx, dy, dz;
      box.getSize(dx, dy, dz);
      // Half the box's diagonal: a box of 2 x 3 x 6 has a diagonal of 7 and a radius of 3.5. The
      // lower bound serves a scene shrunk to a point.
      radius_ = std::max(1e-6f, 0.5f * std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    Place();
    update();
  }

  // Angles are in degrees and zoom is a factor; TVrmlView reads them directly.
  double yaw_ = 0, pitch_ = 0, zoom_ = 1;

 protected:
  void initializeGL() override {}
  void resizeGL(int, int) override { Place(); }
  void paintGL() override {
    QOpenGLFunctions* f = context()->functions();
    // The render action does not clear the buffers itself, so the last frame would show through
    // without this.
    f->glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    f->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    f->glEnable(GL_DEPTH_TEST);
    // The framebuffer is counted in device pixels: a 400 x 300 widget at ratio 2 needs a region of
    // 800 x 600.
    const qreal dpr = devicePixelRatioF();
    SbViewportRegion region(static_cast<short>(std::max(1.0, width() * dpr)),
                            static_cast<short>(std::max(1.0, height() * dpr)));
    SoGLRenderAction render(region);
    render.setCacheContext(cacheContext_);
    render.apply(root_);
  }
  void mousePressEvent(QMouseEvent* e) override { last_ = e->position().toPoint(); }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (!(e->buttons() & Qt::LeftButton)) return;
    const QPoint at = e->position().toPoint();
    // Half a degree per pixel, so a drag of 60 pixels turns by 30 degrees. Pitch stops short of 90
    // degrees so the scene cannot tip over; yaw is unbounded.
    yaw_ += 0.5 * (at.x() - last_.x());
    pitch_ = std::clamp(pitch_ + 0.5 * (at.y() - last_.y()), -89.0, 89.0);
    last_ = at;
    Place();
    update();
  }
  void wheelEvent(QWheelEvent* e) override {
    // One wheel notch is 120 units, a factor of 1.1, and two give 1.21. Smaller steps of fine
    // wheels work through the exponent.
    zoom_ = std::clamp(zoom_ * std::pow(1.1, e->angleDelta().y() / 120.0), 0.1, 20.0);
    Place();
    update();
  }

 private:
  // The camera looks along -Z at the centre from far enough to see the whole bounding sphere; the scene turns
  // about its centre.
  void Place() {
    const double aspect = height() > 0 ? static_cast<double>(width()) / height() : 1.0;
    const double half = camera_->heightAngle.getValue() / 2;
    // heightAngle is vertical; in a view taller than wide the horizontal half angle is the smaller
    // one and decides the distance.
    const double halfNarrow = aspect < 1 ? std::atan(std::tan(half) * aspect) : half;
    // The sphere just touches the view cone at radius / sin(half angle). With Coin's default 45
    // degrees, radius 1 and zoom 1 in a wide view this is 1 / sin(22.5°), about 2.61; zoom 2
    // halves it to 1.31.
    const double distance = radius_ / std::sin(halfNarrow) / zoom_;
    camera_->position.setValue(center_ + SbVec3f(0, 0, static_cast<float>(distance)));
    camera_->orientation.setValue(SbRotation::identity());
    // The planes enclose the sphere with a tenth to spare: at distance 2.61 and radius 1 they lie
    // at 1.51 and 3.71. Zoomed in, the camera may be inside the sphere, and the lower bound keeps
    // the near plane in front of it.
    camera_->nearDistance = static_cast<float>(std::max(distance - 1.1 * radius_, 0.01 * radius_));
    camera_->farDistance = static_cast<float>(distance + 1.1 * radius_);
    camera_->aspectRatio = static_cast<float>(aspect);
    constexpr double kDegree = M_PI / 180;
    // Turning about the sphere's centre leaves the sphere in place, so the fit holds at any angle.
    turn_->center.setValue(center_);
    turn_->rotation.setValue(SbRotation(SbVec3f(1, 0, 0), static_cast<float>(pitch_ * kDegree)) *
                             SbRotation(SbVec3f(0, 1, 0), static_cast<float>(yaw_ * kDegree)));
  }

  SoSeparator* root_;
  SoPerspectiveCamera* camera_;
  SoDirectionalLight* light_;
  SoTransform* turn_;
  SoSeparator* holder_;
  uint32_t cacheContext_;
  SbVec3f center_{0, 0, 0};
  float radius_ = 1;
  QPoint last_;
};

// ---------------------------------------------------------------------------------------------------------------

TVrmlView::TVrmlView(QWidget* parent) : QWidget(parent) {
  stack_ = new QStackedLayout(this);
  stack_->setContentsMargins(0, 0, 0, 0);
  frame_ = new TModelMessageFrame(this);
  // The first widget added becomes the current page, so the frame stays visible when no GL view is
  // made.
  stack_->addWidget(frame_);
  if (OpenGLAvailable()) {
    gl_ = new TVrmlGLView(this);
    stack_->addWidget(gl_);
    stack_->setCurrentWidget(gl_);
  }
}

TVrmlView::~TVrmlView() = default;

void TVrmlView::SetScene(const fs::path& file) {
  if (file.empty()) {
    if (gl_) gl_->SetScene(nullptr);
    frame_->SetFileName({});
    hasScene_ = false;
    return;
  }
  // May throw; nothing has been changed by then, so the old scene, name and HasScene() remain.
  SoSeparator* scene = ReadScene(file);
  if (gl_) gl_->SetScene(scene);
  // Releases ReadScene's reference. With a GL view the scene lives on in it; without one it is
  // freed here.
  scene->unref();
  frame_->SetFileName(platform::PathToQString(file.filename()));
  hasScene_ = true;
}

bool TVrmlView::HasScene() const { return hasScene_; }
bool TVrmlView::Renders() const { return gl_ != nullptr; }
QImage TVrmlView::GrabScene() { return gl_ ? gl_->grabFramebuffer() : QImage(); }
// Without a GL view these return 0, 0 and 1, the same values a newly set scene starts with.
double TVrmlView::Yaw() const { return gl_ ? gl_->yaw_ : 0; }
double TVrmlView::Pitch() const { return gl_ ? gl_->pitch_ : 0; }
double TVrmlView::Zoom() const { return gl_ ? gl_->zoom_ : 1; }

// ---------------------------------------------------------------------------------------------------------------

TAcisView::TAcisView(QWidget* parent) : QWidget(parent) {
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  frame_ = new TModelMessageFrame(this);
  box->addWidget(frame_);
}

void TAcisView::SetDocument(const fs::path& file) {
  // Checked before the name changes, so a refused file leaves the old name. The model's content is
  // not read, and an empty path clears the name.
  if (!file.empty()) CheckModelFile(file);
  frame_->SetFileName(file.empty() ? QString() : platform::PathToQString(file.filename()));
}
