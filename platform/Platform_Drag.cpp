/*
 * Starts drags whose data holds a raw source pointer, and reads that pointer back for drop
 * targets. An installed runner, kept in a function-local static, receives the data instead of
 * QDrag.
 */
#include "Platform_Drag.h"

#include <QDrag>
#include <QWidget>

namespace platform {

namespace {
TObjectDragRunner& Runner() {
  static TObjectDragRunner runner;
  return runner;
}
}  // namespace

TObjectDragData::TObjectDragData(void* Source) : Source_(Source) { setData(ObjectDragMimeType, QByteArray()); }

std::unique_ptr<TObjectDragData> MakeObjectDragData(void* Source) { return std::make_unique<TObjectDragData>(Source); }

void* DragSourceOf(const QMimeData* Data) {
  // The class decides, not the MIME type, so foreign data under the same type gives nullptr.
  const auto* own = qobject_cast<const TObjectDragData*>(Data);
  return own ? own->Source() : nullptr;
}

Qt::DropAction StartObjectDrag(QWidget* From, void* Source, Qt::DropActions Actions) {
  auto data = MakeObjectDragData(Source);
  // The runner is called through a copy, so it may itself install another.
  if (TObjectDragRunner runner = Runner()) return runner(From, std::move(data));
  if (!From) return Qt::IgnoreAction;
  auto* drag = new QDrag(From);
  drag->setMimeData(data.release());
  return drag->exec(Actions);
}

TObjectDragRunner SetObjectDragRunner(TObjectDragRunner Runner_) {
  TObjectDragRunner previous = std::move(Runner());
  Runner() = std::move(Runner_);
  return previous;
}

}  // namespace platform
