/*
 * Creates, copies, rearranges and frees the trees that documents are made of. An object enters a
 * list through Attach, AttachAll or MoveUObjects, which set its Parent and ParentList, and leaves
 * it through the detaching and freeing functions, which use those two pointers to find its place.
 * Freeing runs through FreeOwned, which goes down the tree by way of the virtual FreeChildren.
 * Copying goes down in the same manner: Clone makes an empty object of the same class, CopyTo
 * fills it and clones the owned children in turn. Checks come before changes, so a refused move
 * leaves the tree as it was.
 */
#include "Kelm_SDK_Kelm.h"

#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "ObservedExceptions.h"
#include "Platform_Numbers.h"

namespace {

constexpr const char* kUnitName = "Kelm_SDK_Kelm";

// Used where an object has the wrong class: an item a list cannot hold, or a CopyTo destination of
// another class.
[[noreturn]] void RaiseInvalidCast() { throw platform::EInvalidCast("Invalid class typecast"); }

// Calls a release hook once. The hook is moved out first, so that it may clear or replace itself; an exception
// it raises is handed to the exception observer, since freeing goes on.
void CallReleaseHook(TUNotifyEvent& hook, TUObject* obj) noexcept {
  if (!hook) return;
  TUNotifyEvent call = std::move(hook);
  hook = nullptr;
  try {
    call(obj);
  } catch (...) {
    NotifyCaughtException(std::current_exception(), kUnitName, "TUObject.Destroy");
  }
}

// Each item is followed at once by its own descendants: for an image A with a file f and then a
// text run B, the result is A, f, B.
template <class T>
void AppendWithDescendants(const TUList<T>& list, std::vector<TUObject*>& out) {
  for (T* item : list) {
    out.push_back(item);
    item->AddChildren(out);
  }
}

// The form for a single owned field, which may be empty and then adds nothing.
void AppendWithDescendants(TUObject* obj, std::vector<TUObject*>& out) {
  if (!obj) return;
  out.push_back(obj);
  obj->AddChildren(out);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Records and colours

TUSize CreateTUSize(TUSizeType SizeType, double Value) {
  TUSize size;
  size.SizeType = SizeType;
  size.Value = Value;
  return size;
}

TUColor CreateTUColor(std::uint8_t R, std::uint8_t G, std::uint8_t B) {
  TUColor color;
  color.R = R;
  color.G = G;
  color.B = B;
  return color;
}

// The cast to unsigned keeps the shifts free of a sign. A resolved value of 0xFF8000 gives R 0, G
// 128 and B 255.
TUColor TColorToTUColor(platform::TColor Color) {
  const auto rgb = static_cast<std::uint32_t>(platform::ColorToRGB(Color));
  return CreateTUColor(static_cast<std::uint8_t>(rgb & 0xFF), static_cast<std::uint8_t>((rgb >> 8) & 0xFF),
                       static_cast<std::uint8_t>((rgb >> 16) & 0xFF));
}

// The channels are widened to int before the arithmetic, so nothing wraps at 256: R 1, G 2, B 3
// gives 1 + 512 + 196608 = 197121.
platform::TColor TUColorToTColor(TUColor Color) { return Color.R + Color.G * 256 + Color.B * 65536; }

void RaiseListIndexError(int Index) {
  throw platform::EListError("List index out of bounds (" + platform::IntToStr(Index) + ")");
}

// ---------------------------------------------------------------------------------------------------------------
// Freeing, attaching, detaching

void FreeUObject(TUObject* Obj) noexcept {
  if (!Obj) return;
  // The object leaves the list before FreeOwned runs, so the release hooks no longer find it
  // there. The search is linear; to free many items of one list, the range functions are cheaper.
  if (TUListBase* list = Obj->ParentList) {
    const int index = list->IndexOf(Obj);
    if (index >= 0) list->RemoveAt(index);
  } else if (Obj->Parent && (dynamic_cast<TUFile*>(Obj) || dynamic_cast<TUBlock*>(Obj))) {
    // A file or block held in its owner's single field (File, Block) leaves that field, so the owner never points
    // at freed memory. Only these kinds are looked up: the Parent of a document or segment is no owner and may be
    // gone already. While the owner itself frees the field, the field no longer holds the object.
    Obj->Parent->ReleaseOwnedChild(Obj);
  }
  TUObject::FreeOwned(Obj);
}

// Does not touch the list or field that held Obj, so the caller must have taken it out already.
// The children go first, which means that the hooks of Obj find its lists empty.
void TUObject::FreeOwned(TUObject* Obj) noexcept {
  Obj->FreeChildren();
  CallReleaseHook(Obj->OnLayoutRelease, Obj);
  CallReleaseHook(Obj->OnRelease, Obj);
  // The client slots are cleared only after both hooks have run, so a hook can still read what the
  // layout stored in them.
  Obj->VBlocks.reset();
  Obj->ParagraphInfo.Reset();
  delete Obj;
}

void TUObject::FreeItems(TUListBase& List) noexcept {
  // The items leave the list before they are freed, so no hook ever finds a freed object in it.
  for (TUObject* item : List.TakeAll()) FreeOwned(item);
}

// Unlike FreeUObject, this asks the Parent of an object of any class to release it, so a Parent
// that is set must still be alive. A Parent that does not hold the child answers false, and the
// pointers are cleared all the same.
TUPtr<TUObject> DetachUObject(TUObject* Child) {
  if (!Child) return {};
  if (TUListBase* list = Child->ParentList) {
    const int index = list->IndexOf(Child);
    if (index >= 0) list->RemoveAt(index);
  } else if (Child->Parent) {
    Child->Parent->ReleaseOwnedChild(Child);
  }
  Child->Parent = nullptr;
  Child->ParentList = nullptr;
  return TUPtr<TUObject>(Child);
}

namespace {

// First may equal the item count, which allows an empty range at the end. In a list of 5, First 5
// with Count 0 passes, while First 3 with Count 3 raises with index 6. The range is checked here
// because TakeRange itself does not check it.
void CheckRange(const TUListBase& List, int First, int Count) {
  if (First < 0 || First > List.Count()) RaiseListIndexError(First);
  if (Count < 0 || Count > List.Count() - First) RaiseListIndexError(First + Count);
}

}  // namespace

void FreeUObjects(TUListBase& List, int First, int Count) {
  CheckRange(List, First, Count);
  // The items leave the list before any is freed, so no hook finds a freed object in it.
  for (TUObject* item : List.TakeRange(First, Count)) TUObject::FreeOwned(item);
}

// Doomed is asked about every item before the list changes and before anything is freed, so it may
// look at neighbours, and an exception from it leaves the list as it was.
void FreeUObjectsIf(TUListBase& List, const std::function<bool(const TUObject*)>& Doomed) {
  for (TUObject* item : List.TakeIf(Doomed)) TUObject::FreeOwned(item);
}

std::vector<TUPtr<TUObject>> DetachUObjects(TUListBase& List, int First, int Count) {
  CheckRange(List, First, Count);
  std::vector<TUPtr<TUObject>> out;
  // Room is made before the items leave the list; growing the vector later could fail while nobody
  // owns them.
  out.reserve(static_cast<std::size_t>(Count));
  for (TUObject* item : List.TakeRange(First, Count)) {
    // Cleared before the pointer takes over, since its deleter calls FreeUObject, which would
    // otherwise look for the item in its old list.
    item->Parent = nullptr;
    item->ParentList = nullptr;
    out.emplace_back(item);
  }
  return out;
}

// Every check runs while both lists are still untouched. Only then are the items taken out,
// inserted and given their new owner, in that order.
void MoveUObjects(TUListBase& From, int First, int Count, TUListBase& To, int At) {
  CheckRange(From, First, Count);
  if (&From == &To) throw platform::EListError("A range cannot move within its own list");
  if (At < -1 || At > To.Count()) RaiseListIndexError(At);
  if (Count == 0) return;
  // Collecting the items in a set lets one walk up from To's owner test each ancestor against all
  // of them, instead of one walk for every item.
  std::unordered_set<const TUObject*> moved;
  for (int i = First; i < First + Count; ++i) {
    TUObject* item = From.ObjectAt(i);
    if (!To.Accepts(item)) RaiseInvalidCast();
    moved.insert(item);
  }
  // As for AddTo: no item may take in its own subtree. The walk up stops at a document or segment.
  for (const TUObject* owner = To.Owner(); owner; owner = owner->Parent) {
    if (moved.count(owner))
      throw EObservedException("OEKelm_SDK_Kelm_AddToOwnSubtree", kUnitName, "TUObject.AddTo", {owner->ID, To.Owner()->ID});
    if (dynamic_cast<const TUDocument*>(owner) || dynamic_cast<const TUSegment*>(owner)) break;
  }
  std::vector<TUObject*> items = From.TakeRange(First, Count);
  try {
    To.InsertObjects(At == -1 ? To.Count() : At, items);
  } catch (...) {
    // Parent and ParentList still have their old values at this point, so putting the items back
    // at First restores From completely.
    From.InsertObjects(First, items);
    throw;
  }
  for (TUObject* item : items) {
    item->Parent = To.Owner();
    item->ParentList = &To;
  }
}

// An object may be listed only once, because the last loop frees each entry it meets. Its second
// condition relies on ParentList still being set for objects that came from a list.
void FreeUObjects(const std::vector<TUObject*>& Objs) noexcept {
  // The lists that hold some of the objects, each with its objects, in the order first met.
  std::vector<std::pair<TUListBase*, std::unordered_set<const TUObject*>>> lists;
  // Maps a list to its position in lists, so the objects of one list are gathered in one set
  // however they are scattered in Objs.
  std::unordered_map<TUListBase*, std::size_t> listIndex;
  for (TUObject* obj : Objs) {
    if (!obj || !obj->ParentList) continue;
    const auto [it, added] = listIndex.emplace(obj->ParentList, lists.size());
    if (added) lists.emplace_back(obj->ParentList, std::unordered_set<const TUObject*>{});
    lists[it->second].second.insert(obj);
  }
  // All lists are cleared of the objects before the first one is freed, because a hook may look
  // into any of these lists.
  for (auto& entry : lists) {
    const auto& members = entry.second;
    (void)entry.first->TakeIf([&](const TUObject* item) { return members.count(item) != 0; });
  }
  for (TUObject* obj : Objs) {
    if (!obj) continue;
    // As FreeUObject: a file or block held in a single field leaves it.
    if (!obj->ParentList && obj->Parent && (dynamic_cast<TUFile*>(obj) || dynamic_cast<TUBlock*>(obj)))
      obj->Parent->ReleaseOwnedChild(obj);
    // The object has left its list, so a hook must not be led back to it through this pointer.
    obj->ParentList = nullptr;
    TUObject::FreeOwned(obj);
  }
}

// The children stay owned by their pointers until the insertion has succeeded. An exception before
// that frees them all and leaves List unchanged.
void TUObject::AttachAll(TUListBase& List, std::vector<TUPtr<TUObject>> Children, int Index) {
  if (List.Owner() != this) throw platform::EListError("The list belongs to another object");
  for (const TUPtr<TUObject>& child : Children)
    if (!child || !List.Accepts(child.get())) RaiseInvalidCast();
  const int count = List.Count();
  if (Index < -1 || Index > count) RaiseListIndexError(Index);
  std::vector<TUObject*> raw;
  raw.reserve(Children.size());
  for (const TUPtr<TUObject>& child : Children) raw.push_back(child.get());
  // This can run out of memory, so it comes before any release; after it, handing over the
  // pointers cannot fail.
  List.InsertObjects(Index == -1 ? count : Index, raw);
  for (TUPtr<TUObject>& child : Children) {
    TUObject* obj = child.release();
    obj->Parent = this;
    obj->ParentList = &List;
  }
}

// The single form of AttachAll, with the same order: insert first, release second, so a failed
// insertion still frees the child.
TUObject* TUObject::Attach(TUListBase& List, TUPtr<TUObject> Child, int Index) {
  if (List.Owner() != this) throw platform::EListError("The list belongs to another object");
  if (!Child || !List.Accepts(Child.get())) RaiseInvalidCast();
  const int count = List.Count();
  if (Index < -1 || Index > count) RaiseListIndexError(Index);
  TUObject* raw = Child.get();
  List.InsertObject(Index == -1 ? count : Index, raw);
  Child.release();
  raw->Parent = this;
  raw->ParentList = &List;
  return raw;
}

TUObject* TUObject::AddTo(TUListBase& List, TUObject* Child, int Index) {
  if (List.Owner() != this) throw platform::EListError("The list belongs to another object");
  if (!Child || !List.Accepts(Child)) RaiseInvalidCast();
  // Moving an object into itself or into its own subtree would cut the subtree off the tree and make it own
  // itself. The walk up stops at a document or segment, whose Parent is no owner.
  for (const TUObject* owner = this; owner; owner = owner->Parent) {
    // The first step compares this object itself, which catches a child added to its own list;
    // later steps catch a move into a deeper descendant.
    if (owner == Child) {
      throw EObservedException("OEKelm_SDK_Kelm_AddToOwnSubtree", kUnitName, "TUObject.AddTo",
                               {Child->ID, ID});
    }
    if (dynamic_cast<const TUDocument*>(owner) || dynamic_cast<const TUSegment*>(owner)) break;
  }
  int count = List.Count();
  // The index counts in the list as it will be without Child. Moving A to index 2 in A, B, C gives
  // B, C, A, and index 3 is refused because only two items remain.
  if (Child->ParentList == &List && List.IndexOf(Child) >= 0) --count;
  // Attach repeats this check but would free the child on failure. Testing before the detachment
  // leaves the child where it stands.
  if (Index < -1 || Index > count) RaiseListIndexError(Index);
  return Attach(List, DetachUObject(Child), Index);
}

// ---------------------------------------------------------------------------------------------------------------
// TUObject

TUObject::TUObject() = default;
// With "0" as the starting ID, a document from CreateDefault can number its objects at once: NewID
// returns "0" first, then "1".
TUObject::TUObject(TUDefaultTag) : ID("0") {}
TUObject::~TUObject() = default;

TUPtr<TUObject> TUObject::Create() { return TUPtr<TUObject>(new TUObject()); }
TUPtr<TUObject> TUObject::CreateDefault() { return TUPtr<TUObject>(new TUObject(TUDefaultTag{})); }
const char* TUObject::ClassName() const { return "TUObject"; }
TUPtr<TUObject> TUObject::NewSameClass() const { return Create(); }

// The overrides call their base first and static_cast Dest afterwards, so they depend on this
// check. A descendant is refused too, since its additional fields would stay unset.
void TUObject::CopyTo(TUObject* Dest) const {
  // Every class's CopyTo runs this part first, so a wrong destination is refused before anything is copied.
  if (!Dest || typeid(*Dest) != typeid(*this)) RaiseInvalidCast();
  Dest->ID = ID;
  Dest->Category = Category;
  Dest->Hint = Hint;
  Dest->Source = Source;
  Dest->SourceType = SourceType;
  Dest->SourceFlags = SourceFlags;
}

void TUObject::AddChildren(std::vector<TUObject*>&) {}

// Both calls are virtual, so an object reached through a base pointer is cloned as its real class.
// If CopyTo raises, the partly filled clone is freed by its pointer.
TUPtr<TUObject> TUObject::Clone() const {
  TUPtr<TUObject> clone = NewSameClass();
  CopyTo(clone.get());
  return clone;
}

std::vector<TUObject*> TUObject::Children() {
  std::vector<TUObject*> list;
  AddChildren(list);
  return list;
}

void TUObject::FreeChildren() noexcept {}
// Ends the chain of overrides: false means that no single field along the class hierarchy holds
// the object.
bool TUObject::ReleaseOwnedChild(TUObject*) noexcept { return false; }

// ---------------------------------------------------------------------------------------------------------------
// The per-class factories and names

#define KELM_UOBJECT_CLASS_IMPL(Class)                                                    \
  TUPtr<Class> Class::Create() { return TUPtr<Class>(new Class()); }                      \
  TUPtr<Class> Class::CreateDefault() { return TUPtr<Class>(new Class(TUDefaultTag{})); } \
  const char* Class::ClassName() const { return #Class; }                                 \
  TUPtr<TUObject> Class::NewSameClass() const { return Create(); }                        \
  Class::~Class() = default;

// TUMediaBlock has no entry because it has no factories: only its descendants can be created, and
// its destructor is defined by hand below.
KELM_UOBJECT_CLASS_IMPL(TUFile)
KELM_UOBJECT_CLASS_IMPL(TUFragment)
KELM_UOBJECT_CLASS_IMPL(TUChars)
KELM_UOBJECT_CLASS_IMPL(TUBlock)
KELM_UOBJECT_CLASS_IMPL(TUImage)
KELM_UOBJECT_CLASS_IMPL(TUVideo)
KELM_UOBJECT_CLASS_IMPL(TUAttach)
KELM_UOBJECT_CLASS_IMPL(TUEquation)
KELM_UOBJECT_CLASS_IMPL(TUACIS)
KELM_UOBJECT_CLASS_IMPL(TUVRML)
KELM_UOBJECT_CLASS_IMPL(TUControlParam)
KELM_UOBJECT_CLASS_IMPL(TUControl)
KELM_UOBJECT_CLASS_IMPL(TUAbsolute)
KELM_UOBJECT_CLASS_IMPL(TUAreaPart)
KELM_UOBJECT_CLASS_IMPL(TUParagraph)
KELM_UOBJECT_CLASS_IMPL(TUCell)
KELM_UOBJECT_CLASS_IMPL(TURow)
KELM_UOBJECT_CLASS_IMPL(TUCol)
KELM_UOBJECT_CLASS_IMPL(TUTable)
KELM_UOBJECT_CLASS_IMPL(TUDocument)
KELM_UOBJECT_CLASS_IMPL(TUSegment)

#undef KELM_UOBJECT_CLASS_IMPL

// ---------------------------------------------------------------------------------------------------------------
// TUFile

TUFile::TUFile() = default;
TUFile::TUFile(TUDefaultTag tag) : TUObject(tag) {}

void TUFile::CopyTo(TUObject* Dest) const {
  TUObject::CopyTo(Dest);
  auto* d = static_cast<TUFile*>(Dest);
  d->Name = Name;
  d->AbsPath = AbsPath;
}

// ---------------------------------------------------------------------------------------------------------------
// TUFragment, TUChars

TUFragment::TUFragment() = default;
TUFragment::TUFragment(TUDefaultTag tag) : TUObject(tag) {}

void TUFragment::CopyTo(TUObject* Dest) const {
  TUObject::CopyTo(Dest);
  auto* d = static_cast<TUFragment*>(Dest);
  d->Style = Style;
  d->VAlign = VAlign;
  d->Link = Link;
}

TUChars::TUChars() = default;
TUChars::TUChars(TUDefaultTag tag) : TUFragment(tag) {}

void TUChars::CopyTo(TUObject* Dest) const {
  TUFragment::CopyTo(Dest);
  auto* d = static_cast<TUChars*>(Dest);
  d->Font = Font;
  d->Bold = Bold;
  d->Italic = Italic;
  d->Underline = Underline;
  d->Size = Size;
  d->Color = Color;
  d->Text = Text;
}

// ---------------------------------------------------------------------------------------------------------------
// TUBlock and the media blocks

TUBlock::TUBlock() = default;
// The default size follows the content, whereas plain Create leaves an absolute size of 0.
TUBlock::TUBlock(TUDefaultTag tag)
    : TUFragment(tag), Width(CreateTUSize(cuSize_Auto, 0)), Height(CreateTUSize(cuSize_Auto, 0)) {}

void TUBlock::CopyTo(TUObject* Dest) const {
  TUFragment::CopyTo(Dest);
  auto* d = static_cast<TUBlock*>(Dest);
  d->Width = Width;
  d->Height = Height;
  d->Float = Float;
  d->Margin = Margin;
}

TUMediaBlock::TUMediaBlock() = default;
TUMediaBlock::TUMediaBlock(TUDefaultTag tag) : TUBlock(tag) {}
TUMediaBlock::~TUMediaBlock() = default;

void TUMediaBlock::CopyTo(TUObject* Dest) const {
  TUBlock::CopyTo(Dest);
  auto* d = static_cast<TUMediaBlock*>(Dest);
  // When the source has no file, nothing is done here and a file already in Dest stays there.
  d->CloneChild(File, d->File);
}

void TUMediaBlock::AddChildren(std::vector<TUObject*>& List) { AppendWithDescendants(File.get(), List); }

void TUMediaBlock::FreeChildren() noexcept {
  // The field becomes empty before the deleter runs. FreeUObject then asks this object to release
  // the file, finds the field empty and goes on to free it, so the file is not released twice.
  File.reset();
  TUBlock::FreeChildren();
}

// Gives up the pointer without freeing, because the caller already holds Child and now has to free
// it or take it over.
bool TUMediaBlock::ReleaseOwnedChild(TUObject* Child) noexcept {
  if (Child && File.get() == Child) {
    (void)File.release();
    return true;
  }
  return TUBlock::ReleaseOwnedChild(Child);
}

TUImage::TUImage() = default;
TUImage::TUImage(TUDefaultTag tag) : TUMediaBlock(tag) {}

TUVideo::TUVideo() = default;
TUVideo::TUVideo(TUDefaultTag tag) : TUMediaBlock(tag) {}

void TUVideo::CopyTo(TUObject* Dest) const {
  TUMediaBlock::CopyTo(Dest);
  static_cast<TUVideo*>(Dest)->AutoStart = AutoStart;
}

TUAttach::TUAttach() = default;
TUAttach::TUAttach(TUDefaultTag tag) : TUMediaBlock(tag) {}

void TUAttach::CopyTo(TUObject* Dest) const {
  TUMediaBlock::CopyTo(Dest);
  static_cast<TUAttach*>(Dest)->AutoStart = AutoStart;
}

TUEquation::TUEquation() = default;
TUEquation::TUEquation(TUDefaultTag tag) : TUMediaBlock(tag) {}

TUACIS::TUACIS() = default;
TUACIS::TUACIS(TUDefaultTag tag) : TUMediaBlock(tag) {}

TUVRML::TUVRML() = default;
TUVRML::TUVRML(TUDefaultTag tag) : TUMediaBlock(tag) {}

// ---------------------------------------------------------------------------------------------------------------
// TUControlParam, TUControl

TUControlParam::TUControlParam() = default;
TUControlParam::TUControlParam(TUDefaultTag tag) : TUObject(tag) {}

void TUControlParam::CopyTo(TUObject* Dest) const {
  TUObject::CopyTo(Dest);
  auto* d = static_cast<TUControlParam*>(Dest);
  d->Name = Name;
  d->Value = Value;
}

TUControl::TUControl() = default;
TUControl::TUControl(TUDefaultTag tag) : TUBlock(tag), Type("Unassigned") {}

void TUControl::CopyTo(TUObject* Dest) const {
  TUBlock::CopyTo(Dest);
  auto* d = static_cast<TUControl*>(Dest);
  d->Type = Type;
  d->CloneItems(Files, d->Files);
  d->CloneItems(Params, d->Params);
}

// The files and what follows from them come before the parameters, in the same order in which
// CopyTo clones them.
void TUControl::AddChildren(std::vector<TUObject*>& List) {
  AppendWithDescendants(Files, List);
  AppendWithDescendants(Params, List);
}

void TUControl::FreeChildren() noexcept {
  FreeItems(Files);
  FreeItems(Params);
  TUBlock::FreeChildren();
}

// ---------------------------------------------------------------------------------------------------------------
// TUAbsolute

TUAbsolute::TUAbsolute() = default;
TUAbsolute::TUAbsolute(TUDefaultTag tag) : TUObject(tag) {}

void TUAbsolute::CopyTo(TUObject* Dest) const {
  TUObject::CopyTo(Dest);
  auto* d = static_cast<TUAbsolute*>(Dest);
  d->Anchor = Anchor;
  d->AbsX = AbsX;
  d->AbsY = AbsY;
  // The field may hold any descendant of TUBlock, such as a table; the virtual Clone keeps that
  // class and copies its whole content.
  d->CloneChild(Block, d->Block);
}

void TUAbsolute::AddChildren(std::vector<TUObject*>& List) { AppendWithDescendants(Block.get(), List); }

void TUAbsolute::FreeChildren() noexcept {
  Block.reset();
  TUObject::FreeChildren();
}

// Works as in TUMediaBlock: FreeUObject and DetachUObject reach the field through this method, as
// a block held here has no ParentList.
bool TUAbsolute::ReleaseOwnedChild(TUObject* Child) noexcept {
  if (Child && Block.get() == Child) {
    (void)Block.release();
    return true;
  }
  return TUObject::ReleaseOwnedChild(Child);
}

// ---------------------------------------------------------------------------------------------------------------
// TUAreaPart, TUParagraph

TUAreaPart::TUAreaPart() = default;
TUAreaPart::TUAreaPart(TUDefaultTag tag) : TUObject(tag) {}

void TUAreaPart::CopyTo(TUObject* Dest) const { TUObject::CopyTo(Dest); }

TUParagraph::TUParagraph() = default;
// New paragraphs are justified by default, while plain Create leaves them aligned to the left.
TUParagraph::TUParagraph(TUDefaultTag tag) : TUAreaPart(tag), HAlign(cuHAlign_Justify) {}

void TUParagraph::CopyTo(TUObject* Dest) const {
  TUAreaPart::CopyTo(Dest);
  auto* d = static_cast<TUParagraph*>(Dest);
  d->Style = Style;
  d->Indent = Indent;
  d->Margin = Margin;
  d->LinesSpacing = LinesSpacing;
  d->Clear = Clear;
  d->HAlign = HAlign;
  d->Revision = Revision;
  d->CloneItems(Fragments, d->Fragments);
}

void TUParagraph::AddChildren(std::vector<TUObject*>& List) { AppendWithDescendants(Fragments, List); }

void TUParagraph::FreeChildren() noexcept {
  FreeItems(Fragments);
  TUAreaPart::FreeChildren();
}

// ---------------------------------------------------------------------------------------------------------------
// TUCell, TURow, TUCol, TUTable

TUCell::TUCell() = default;
// A default cell covers one column and one row, where plain Create leaves both spans 0. The white
// background shows only once Transparent is turned off.
TUCell::TUCell(TUDefaultTag tag)
    : TUObject(tag), Transparent(true), BgColor(CreateTUColor(255, 255, 255)), ColSpan(1), RowSpan(1) {
  BorderWidth.fill(1.0);
  BorderStyle.fill(cuBorder_Solid);
  BorderColor.fill(CreateTUColor(0, 0, 0));
}

void TUCell::CopyTo(TUObject* Dest) const {
  TUObject::CopyTo(Dest);
  auto* d = static_cast<TUCell*>(Dest);
  d->VCellAlign = VCellAlign;
  d->Transparent = Transparent;
  d->BgColor = BgColor;
  d->BorderWidth = BorderWidth;
  d->BorderColor = BorderColor;
  d->BorderStyle = BorderStyle;
  d->ColSpan = ColSpan;
  d->RowSpan = RowSpan;
  d->CloneItems(Parts, d->Parts);
  d->CloneItems(Absolutes, d->Absolutes);
}

void TUCell::AddChildren(std::vector<TUObject*>& List) {
  AppendWithDescendants(Parts, List);
  AppendWithDescendants(Absolutes, List);
}

void TUCell::FreeChildren() noexcept {
  FreeItems(Parts);
  FreeItems(Absolutes);
  // The status goes together with the children, before the release hooks run, so the hooks of a
  // cell no longer find it.
  Status.reset();
  TUObject::FreeChildren();
}

TURow::TURow() = default;
TURow::TURow(TUDefaultTag tag) : TUObject(tag) {}

void TURow::CopyTo(TUObject* Dest) const {
  TUObject::CopyTo(Dest);
  auto* d = static_cast<TURow*>(Dest);
  d->MinHeight = MinHeight;
  d->ListIndex = ListIndex;
  d->ListType = ListType;
  d->MarkerSource = MarkerSource;
  d->MarkerPostfix = MarkerPostfix;
  // Cells hidden under another cell's span are cloned as well, which keeps one cell for every
  // column in the copy.
  d->CloneItems(Cells, d->Cells);
}

void TURow::AddChildren(std::vector<TUObject*>& List) { AppendWithDescendants(Cells, List); }

void TURow::FreeChildren() noexcept {
  FreeItems(Cells);
  TUObject::FreeChildren();
}

TUCol::TUCol() = default;
TUCol::TUCol(TUDefaultTag tag) : TUObject(tag), Width(CreateTUSize(cuSize_Auto, 0)) {}

void TUCol::CopyTo(TUObject* Dest) const {
  TUObject::CopyTo(Dest);
  static_cast<TUCol*>(Dest)->Width = Width;
}

TUTable::TUTable() = default;
TUTable::TUTable(TUDefaultTag tag) : TUBlock(tag) {}

void TUTable::CopyTo(TUObject* Dest) const {
  TUBlock::CopyTo(Dest);
  auto* d = static_cast<TUTable*>(Dest);
  d->ConRef = ConRef;
  d->CloneItems(Cols, d->Cols);
  d->CloneItems(Rows, d->Rows);
}

// All columns come first, then each row followed by its cells and their content. A walk over the
// result therefore knows the columns before it meets a cell.
void TUTable::AddChildren(std::vector<TUObject*>& List) {
  AppendWithDescendants(Cols, List);
  AppendWithDescendants(Rows, List);
}

void TUTable::FreeChildren() noexcept {
  FreeItems(Cols);
  FreeItems(Rows);
  TUBlock::FreeChildren();
}

// Spans do not shift the index: if the cell at column 0 has ColSpan 2, column 1 still returns the
// covered cell.
TUCell* TUTable::GetCell(int Row, int Col) const { return Rows[Row]->Cells[Col]; }

// ---------------------------------------------------------------------------------------------------------------
// TUDocument, TUSegment

TUDocument::TUDocument() = default;
TUDocument::TUDocument(TUDefaultTag tag) : TUObject(tag) {}

void TUDocument::CopyTo(TUObject* Dest) const {
  TUObject::CopyTo(Dest);
  auto* d = static_cast<TUDocument*>(Dest);
  d->DocumentPath = DocumentPath;
  d->Folder = Folder;
  // Copied here, though other classes leave it out, because the Parent of a document is a mere
  // reference and not its owner.
  d->Parent = Parent;
  d->CloneItems(Parts, d->Parts);
}

void TUDocument::AddChildren(std::vector<TUObject*>& List) { AppendWithDescendants(Parts, List); }

void TUDocument::FreeChildren() noexcept {
  FreeItems(Parts);
  TUObject::FreeChildren();
}

std::string TUDocument::NewID() {
  std::int64_t value = 0;
  // The successor of the largest identifier does not exist: it is refused like any other bad identifier.
  if (!platform::TryStrToInt64(ID, value) || value == std::numeric_limits<std::int64_t>::max())
    throw EObservedException("OEKelm_SDK_Kelm_WrongUDocumentID", kUnitName, "TUDocument.NewID", {ID, DocumentPath});
  // The old text is returned and the stored ID moves on: with ID "41" the caller gets "41" and the
  // document keeps "42".
  std::string result = ID;
  ID = platform::IntToStr(value + 1);
  return result;
}

TUSegment::TUSegment() = default;
TUSegment::TUSegment(TUDefaultTag tag) : TUObject(tag) {}

// The segment's ID holds a path here, not a number. Parent only refers to the document, which does
// not own the segment, so the caller must free it.
TUPtr<TUSegment> TUSegment::Create(TUDocument* Document) {
  TUPtr<TUSegment> segment = Create();
  if (Document) {
    segment->ID = Document->DocumentPath;
    segment->Parent = Document;
    segment->FilePath = Document->Folder;
  }
  return segment;
}

void TUSegment::CopyTo(TUObject* Dest) const {
  TUObject::CopyTo(Dest);
  auto* d = static_cast<TUSegment*>(Dest);
  // The copy refers to the same document as the source; the document itself is not cloned.
  d->Parent = Parent;
  d->FilePath = FilePath;
  d->CloneItems(Objects, d->Objects);
}

void TUSegment::AddChildren(std::vector<TUObject*>& List) { AppendWithDescendants(Objects, List); }

// Frees the contents only. The document that Parent refers to is left alone.
void TUSegment::FreeChildren() noexcept {
  FreeItems(Objects);
  TUObject::FreeChildren();
}
