// Dragging an object within the process: a QDrag whose data carries a pointer to the object that is dragged, under a
// private MIME type. A drop target asks DragSourceOf for the object; data from another process (or any other data)
// carries none. The object is handed on as the untyped source that drop events of the controls take.
#pragma once

#include <QMimeData>
#include <Qt>
#include <functional>
#include <memory>

class QWidget;

namespace platform {

inline constexpr const char* ObjectDragMimeType = "application/x-halvo-object-drag";

// Drag data that carries a source object. The pointer lives only in this object, never in the bytes: a copy of the
// data made elsewhere (another process) has the MIME type but no source.
class TObjectDragData : public QMimeData {
  Q_OBJECT

 public:
  explicit TObjectDragData(void* Source);
  void* Source() const { return Source_; }

 private:
  void* Source_;
};

// The data of a drag of Source.
std::unique_ptr<TObjectDragData> MakeObjectDragData(void* Source);

// The source object an in-process drag carries, or nullptr.
void* DragSourceOf(const QMimeData* Data);

// Runs a drag of Source from the widget (QDrag::exec) and gives the action the drop took. Tests replace the runner
// (it receives the data that would be dragged) so that no drag loop runs.
using TObjectDragRunner = std::function<Qt::DropAction(QWidget* From, std::unique_ptr<TObjectDragData> Data)>;
Qt::DropAction StartObjectDrag(QWidget* From, void* Source, Qt::DropActions Actions = Qt::MoveAction | Qt::CopyAction);
// Installs a runner for StartObjectDrag (an empty one restores QDrag); gives back the previous one.
TObjectDragRunner SetObjectDragRunner(TObjectDragRunner Runner);

}  // namespace platform
