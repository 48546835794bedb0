// The document object model: the in-memory tree of every document (`TUDocument`) and free piece of content
// (`TUSegment`), built from the `TUObject` family. Fields are public and read and written directly by every user.
//
// Ownership
// - Objects are created only through the class factories `Create` (every field zero, empty or nil, own lists
//   created empty) and `CreateDefault` (the documented defaults, ID "0"), which return a `TUPtr<T>`.
// - An object is freed only through `FreeUObject` (or a `TUPtr`, whose deleter calls it). It frees the object's
//   children first, then calls `OnLayoutRelease`, then `OnRelease`, then frees the client slots and deletes the
//   object; the hooks therefore see the object still of its own class. Destructors are protected.
// - An object owns the items of its lists (`TUList<T>`, raw pointers the owner frees) and its single object fields
//   (`File`, `Block`: `TUPtr`; `Status`, `VBlocks`: `std::unique_ptr`; `ParagraphInfo`).
// - Lists are filled through their owner's `AddTo`, which sets the child's `Parent` and `ParentList`. Given a child
//   that is attached elsewhere, the raw-pointer form of `AddTo` detaches it first, so a move never leaves a child in
//   two places. `DetachUObject` takes a child out of its owner and hands back its ownership.
// - Lists handed out by the model (`Children`) are plain vectors that own nothing.
//
// Markup
// - Every object turns into a markup element (`MakeMarkUpElement`) and is read back from one
//   (`Class::CreateFromMarkUpElement`); `TUDocument` and `TUSegment` read and write whole markup streams in the
//   three encodings of `TKelmFormatKind`. The element registry (`UObjectRegistry`) maps element names to classes.
// - Errors are EObservedException of the unit "Kelm_SDK_Kelm"; a failed read frees whatever it built.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include "Kelm_SDK_Kelm_MarkUps.h"
#include "Platform_Colors.h"
#include "Platform_Errors.h"
#include "Platform_Streams.h"

// ---------------------------------------------------------------------------------------------------------------
// Records and enumerations

struct TUColor {
  std::uint8_t R = 0;
  std::uint8_t G = 0;
  std::uint8_t B = 0;
  friend bool operator==(const TUColor&, const TUColor&) = default;
};

enum TUSizeType { cuSize_Abs, cuSize_Rel, cuSize_Auto };

// With cuSize_Abs the value is a length in document units, with cuSize_Rel a percentage, with cuSize_Auto the size
// follows the content and the value is 0.
struct TUSize {
  TUSizeType SizeType = cuSize_Abs;
  double Value = 0;
  friend bool operator==(const TUSize&, const TUSize&) = default;
};

enum TUHAlignType { cuHAlign_Left, cuHAlign_Right, cuHAlign_Center, cuHAlign_Justify, cuHAlign_Justify_All };
enum TUVAlignType { cuVAlign_Base, cuVAlign_Sub, cuVAlign_Super };
enum TUVCellAlignType { cuVCellAlign_Top, cuVCellAlign_Bottom, cuVCellAlign_Middle };
enum TUBorderType { cuBorder_None, cuBorder_Solid, cuBorder_Double };
enum TUFloatType { cuFloat_None, cuFloat_Left, cuFloat_Right };
enum TUListType { cuList_None, cuList_Roman, cuList_Arabic, cuList_Image, cuList_Symbol };
enum TUAnchorType { cuAnchor_LeftTop, cuAnchor_RightTop, cuAnchor_LeftBottom, cuAnchor_RightBottom };
// Index of the four-element margin and border arrays.
enum TUSideType { cuSide_Top, cuSide_Bottom, cuSide_Left, cuSide_Right };

template <class T>
using TUSideArray = std::array<T, 4>;

TUSize CreateTUSize(TUSizeType SizeType, double Value);
TUColor CreateTUColor(std::uint8_t R, std::uint8_t G, std::uint8_t B);
// The colour resolved to RGB (system colours included); R from the lowest byte, G the second, B the third.
TUColor TColorToTUColor(platform::TColor Color);
// R + G * 256 + B * 65536.
platform::TColor TUColorToTColor(TUColor Color);

// The three markup encodings of documents and segments (stored ordinals).
enum TKelmFormatKind {
  cuKelmFormat_SGM,   // text
  cuKelmFormat_Kelm,  // binary with a table of shared strings
  cuKelmFormat_ZSG    // compressed text
};

// ---------------------------------------------------------------------------------------------------------------
// Ownership helpers

class TUObject;

// Frees a model object: its children, then OnLayoutRelease, OnRelease, the client slots, then the object itself.
// An object that still sits in its ParentList is taken out of that list first; a file or block held in its owner's
// single field (File, Block) leaves that field, which becomes nil. nullptr does nothing.
void FreeUObject(TUObject* Obj) noexcept;

struct TUObjectDeleter {
  void operator()(TUObject* Obj) const noexcept { FreeUObject(Obj); }
};

template <class T>
using TUPtr = std::unique_ptr<T, TUObjectDeleter>;

// Takes Child out of its owner (its ParentList, or the single field of its Parent that holds it), clears its Parent
// and ParentList and hands its ownership to the caller. A child attached nowhere is handed over as it is: the caller
// must then be its owner. nullptr gives an empty pointer.
TUPtr<TUObject> DetachUObject(TUObject* Child);

template <class T>
TUPtr<T> DetachUObject(T* Child) {
  return TUPtr<T>(static_cast<T*>(DetachUObject(static_cast<TUObject*>(Child)).release()));
}

class TUListBase;

// Range operations over one list, each in a single pass (a list of n items costs O(n), not O(n) per item):
// - FreeUObjects frees Count items from First on, as FreeUObject does, after all of them have left the list;
// - FreeUObjectsIf frees every item Doomed names, the same way, keeping the others in order;
// - DetachUObjects takes Count items from First on out of the list and hands them over, in order;
// - MoveUObjects moves Count items of From from First on into To at At (-1: the end), in order: they take To's owner
//   as Parent. To must accept every item and must not lie in any of them (nor be From).
// A range outside the list raises platform::EListError and changes nothing.
void FreeUObjects(TUListBase& List, int First, int Count);
void FreeUObjectsIf(TUListBase& List, const std::function<bool(const TUObject*)>& Doomed);
std::vector<TUPtr<TUObject>> DetachUObjects(TUListBase& List, int First, int Count);
void MoveUObjects(TUListBase& From, int First, int Count, TUListBase& To, int At = -1);
// Frees several objects at once, none of which may lie inside another, wherever they stand: every list that
// holds some of them loses them in one pass (the others keep their order), then each is freed in the given order
// as FreeUObject frees one. Their release hooks therefore find none of them in their lists any more. Nils are
// passed over.
void FreeUObjects(const std::vector<TUObject*>& Objs) noexcept;

// The layout engine's laid-out block; the model only holds lists of them.
class TVBlock;
using TVBlockList = std::vector<TVBlock*>;

// Owns one value of any type: the per-object layout record a client keeps in `ParagraphInfo`. The model never reads
// it; it only frees it.
class TUClientData {
 public:
  TUClientData() = default;
  TUClientData(const TUClientData&) = delete;
  TUClientData& operator=(const TUClientData&) = delete;
  TUClientData(TUClientData&& other) noexcept { Swap(other); }
  TUClientData& operator=(TUClientData&& other) noexcept {
    TUClientData(std::move(other)).Swap(*this);
    return *this;
  }
  ~TUClientData() { Reset(); }

  // Replaces the content by a copy of value and returns the stored one.
  template <class T>
  T& Set(T value) {
    T* p = new T(std::move(value));
    Reset();
    ptr_ = p;
    type_ = &typeid(T);
    deleter_ = [](void* q) { delete static_cast<T*>(q); };
    return *p;
  }
  // The stored value when it is a T, else nullptr.
  template <class T>
  T* Get() const noexcept {
    return ptr_ && *type_ == typeid(T) ? static_cast<T*>(ptr_) : nullptr;
  }
  bool Assigned() const noexcept { return ptr_ != nullptr; }
  void Reset() noexcept {
    if (ptr_) deleter_(ptr_);
    ptr_ = nullptr;
    type_ = nullptr;
    deleter_ = nullptr;
  }

 private:
  void Swap(TUClientData& other) noexcept {
    std::swap(ptr_, other.ptr_);
    std::swap(type_, other.type_);
    std::swap(deleter_, other.deleter_);
  }
  void* ptr_ = nullptr;
  const std::type_info* type_ = nullptr;
  void (*deleter_)(void*) = nullptr;
};

// ---------------------------------------------------------------------------------------------------------------
// Lists

// The common face of the model's lists, for code that handles any list (ParentList). Items are changed only through
// the model: AddTo, DetachUObject, FreeUObject.
class TUListBase {
 public:
  TUListBase(const TUListBase&) = delete;
  TUListBase& operator=(const TUListBase&) = delete;

  // The object whose field this list is.
  TUObject* Owner() const noexcept { return owner_; }
  virtual int Count() const noexcept = 0;
  bool Empty() const noexcept { return Count() == 0; }
  // Raises platform::EListError when Index is outside the list.
  virtual TUObject* ObjectAt(int Index) const = 0;
  // -1 when absent.
  virtual int IndexOf(const TUObject* Obj) const noexcept = 0;
  // Whether the list may hold Obj (its item class).
  virtual bool Accepts(const TUObject* Obj) const noexcept = 0;

 protected:
  explicit TUListBase(TUObject* owner) noexcept : owner_(owner) {}
  ~TUListBase() = default;

 private:
  friend class TUObject;
  friend TUPtr<TUObject> DetachUObject(TUObject*);
  friend void FreeUObject(TUObject*) noexcept;
  friend void FreeUObjects(TUListBase&, int, int);
  friend void FreeUObjectsIf(TUListBase&, const std::function<bool(const TUObject*)>&);
  friend std::vector<TUPtr<TUObject>> DetachUObjects(TUListBase&, int, int);
  friend void MoveUObjects(TUListBase&, int, int, TUListBase&, int);
  friend void FreeUObjects(const std::vector<TUObject*>&) noexcept;
  // Obj must be accepted; Index in 0..Count.
  virtual void InsertObject(int Index, TUObject* Obj) = 0;
  virtual void RemoveAt(int Index) noexcept = 0;
  virtual std::vector<TUObject*> TakeAll() noexcept = 0;
  // The range variants: items [First, First + Count) in 0..Count; inserted ones must be accepted.
  virtual std::vector<TUObject*> TakeRange(int First, int Count) noexcept = 0;
  virtual std::vector<TUObject*> TakeIf(const std::function<bool(const TUObject*)>& Pred) = 0;
  virtual void InsertObjects(int Index, const std::vector<TUObject*>& Objs) = 0;

  TUObject* owner_;
};

[[noreturn]] void RaiseListIndexError(int Index);

// A typed list of owned items (raw pointers; the owner frees them). Read it like a vector.
template <class T>
class TUList final : public TUListBase {
 public:
  explicit TUList(TUObject* owner) noexcept : TUListBase(owner) {}
  ~TUList() = default;

  using const_iterator = typename std::vector<T*>::const_iterator;
  const_iterator begin() const noexcept { return items_.begin(); }
  const_iterator end() const noexcept { return items_.end(); }
  std::size_t size() const noexcept { return items_.size(); }
  bool empty() const noexcept { return items_.empty(); }
  int Count() const noexcept override { return static_cast<int>(items_.size()); }
  // Checked: raises platform::EListError outside the list.
  T* operator[](int Index) const {
    if (Index < 0 || Index >= Count()) RaiseListIndexError(Index);
    return items_[static_cast<std::size_t>(Index)];
  }
  T* First() const { return (*this)[0]; }
  T* Last() const { return (*this)[Count() - 1]; }
  const std::vector<T*>& Items() const noexcept { return items_; }

  TUObject* ObjectAt(int Index) const override { return (*this)[Index]; }
  int IndexOf(const TUObject* Obj) const noexcept override {
    for (std::size_t i = 0; i < items_.size(); ++i)
      if (static_cast<const TUObject*>(items_[i]) == Obj) return static_cast<int>(i);
    return -1;
  }
  bool Accepts(const TUObject* Obj) const noexcept override { return dynamic_cast<const T*>(Obj) != nullptr; }

 private:
  void InsertObject(int Index, TUObject* Obj) override { items_.insert(items_.begin() + Index, static_cast<T*>(Obj)); }
  void RemoveAt(int Index) noexcept override { items_.erase(items_.begin() + Index); }
  std::vector<TUObject*> TakeAll() noexcept override {
    std::vector<TUObject*> all(items_.begin(), items_.end());
    items_.clear();
    return all;
  }
  std::vector<TUObject*> TakeRange(int First, int Count) noexcept override {
    const auto from = items_.begin() + First;
    std::vector<TUObject*> taken(from, from + Count);
    items_.erase(from, from + Count);
    return taken;
  }
  std::vector<TUObject*> TakeIf(const std::function<bool(const TUObject*)>& Pred) override {
    std::vector<TUObject*> taken;
    std::vector<T*> kept;
    kept.reserve(items_.size());
    for (T* item : items_) {
      if (Pred(item))
        taken.push_back(item);
      else
        kept.push_back(item);
    }
    items_.swap(kept);
    return taken;
  }
  void InsertObjects(int Index, const std::vector<TUObject*>& Objs) override {
    std::vector<T*> typed;
    typed.reserve(Objs.size());
    for (TUObject* obj : Objs) typed.push_back(static_cast<T*>(obj));
    items_.insert(items_.begin() + Index, typed.begin(), typed.end());
  }

  std::vector<T*> items_;
};

// ---------------------------------------------------------------------------------------------------------------
// The object family

// Selects the defaulting constructors behind CreateDefault.
struct TUDefaultTag {
  explicit TUDefaultTag() = default;
};

using TURegistryHandle = std::intptr_t;
using TUNotifyEvent = std::function<void(TUObject* Sender)>;

// A model class as the element registry knows it.
struct TUClassInfo {
  const char* ClassName;                                                 // "TUParagraph"
  TUPtr<TUObject> (*CreateFromMarkUpElement)(const TMElement& Element);  // the class's markup reader
  bool (*IsInstance)(const TUObject* Obj);                               // Obj is of the class or a descendant
};
using TUObjectClass = const TUClassInfo*;

// The per-class part every model class declares: its factories, class name and protected life cycle.
#define KELM_UOBJECT_CLASS(Class)                                        \
 public:                                                                 \
  static TUPtr<Class> Create();                                          \
  static TUPtr<Class> CreateDefault();                                   \
  const char* ClassName() const override;                                \
  /* The class as the element registry knows it. */                      \
  static const TUClassInfo ClassInfo;                                    \
  /* A new object (plain Create) read from a markup element. */          \
  static TUPtr<Class> CreateFromMarkUpElement(const TMElement& Element); \
                                                                         \
 protected:                                                              \
  Class();                                                               \
  explicit Class(TUDefaultTag);                                          \
  ~Class() override;                                                     \
  TUPtr<TUObject> NewSameClass() const override;                         \
                                                                         \
 public:

// The markup part of the classes that have attributes or children of their own.
#define KELM_UOBJECT_MARKUP                                  \
 public:                                                     \
  std::unique_ptr<TMElement> MakeMarkUpElement() override;   \
                                                             \
 protected:                                                  \
  void ReadMarkUpElement(const TMElement& Element) override; \
                                                             \
 public:

class TUObject {
 public:
  TUObject(const TUObject&) = delete;
  TUObject& operator=(const TUObject&) = delete;

  static TUPtr<TUObject> Create();
  static TUPtr<TUObject> CreateDefault();
  // The class name ("TUParagraph").
  virtual const char* ClassName() const;

  // Copies the attributes into Dest and appends clones of the owned children to Dest's lists (Dest's lists are not
  // emptied first); a single owned child is replaced by the clone. Dest must be of exactly this class, else
  // platform::EInvalidCast and Dest is unchanged. The client slots, hooks, Parent and ParentList are not copied.
  virtual void CopyTo(TUObject* Dest) const;
  // Appends every descendant to List in pre-order; the object itself is not appended.
  virtual void AddChildren(std::vector<TUObject*>& List);
  // A new object of the same class (plain Create) with CopyTo applied.
  virtual TUPtr<TUObject> Clone() const;
  // Every descendant in pre-order; the caller owns the list, not its items.
  std::vector<TUObject*> Children();

  // The object as a new markup element that the caller owns: the element named after the class without its
  // leading "T", the attributes that differ from their defaults (and the few always written), then the elements of
  // the owned children. Writing a row raises its MinHeight to at least 5 first.
  virtual std::unique_ptr<TMElement> MakeMarkUpElement();
  static const TUClassInfo ClassInfo;
  // A new object (plain Create) read from a markup element; the element's name is not looked at. Raises
  // EObservedException ("OEKelm_SDK_Kelm_WrongAttrValue", "OEKelm_SDK_Kelm_WrongElement",
  // "OEKelm_SDK_Kelm_NoUAbsoluteBlock"); nothing is left behind then.
  static TUPtr<TUObject> CreateFromMarkUpElement(const TMElement& Element);

  // Attaches a new child: Child.Parent := this, Child.ParentList := List; appends when Index is -1, else inserts
  // at Index (0..Count). Child must be attached nowhere. Returns Child. Raises platform::EListError for another
  // object's list or a bad index (Child is then freed).
  template <class T, class U>
  requires std::derived_from<U, T> U* AddTo(TUList<T>& List, TUPtr<U> Child, int Index = -1) {
    return static_cast<U*>(Attach(List, TUPtr<TUObject>(std::move(Child)), Index));
  }
  // Moves Child into List: a child attached elsewhere (or in this list) is detached first and Index counts in the
  // list without it; a child attached nowhere is taken over. On a bad index nothing changes and
  // platform::EListError is raised. Moving Child into itself or into its own subtree (this object lies inside Child)
  // changes nothing and raises EObservedException "OEKelm_SDK_Kelm_AddToOwnSubtree" (Child's ID, this ID).
  template <class T, class U>
  requires std::derived_from<U, T> U* AddTo(TUList<T>& List, U* Child, int Index = -1) {
    return static_cast<U*>(AddTo(static_cast<TUListBase&>(List), static_cast<TUObject*>(Child), Index));
  }
  // The same for a list known only by its common face; a child the list cannot hold raises platform::EInvalidCast.
  TUObject* AddTo(TUListBase& List, TUObject* Child, int Index = -1);
  // Attaches new children in one step, in their order, at Index (0..Count; -1 appends), as AddTo attaches one. Each
  // must be attached nowhere. A bad index, or a child the list cannot hold, raises (platform::EListError,
  // platform::EInvalidCast) and attaches none: the children are freed then.
  template <class T, class U>
  requires std::derived_from<U, T> void AddAllTo(TUList<T>& List, std::vector<TUPtr<U>> Children, int Index = -1) {
    std::vector<TUPtr<TUObject>> all;
    all.reserve(Children.size());
    for (TUPtr<U>& child : Children) all.emplace_back(std::move(child));
    AttachAll(List, std::move(all), Index);
  }
  void AddAllTo(TUListBase& List, std::vector<TUPtr<TUObject>> Children, int Index = -1) {
    AttachAll(List, std::move(Children), Index);
  }

  // Puts a new child into a single owned field (File, Block): the old one is freed, Child.Parent := this,
  // Child.ParentList := nil. Child must be attached nowhere. Returns Child.
  template <class T, class U>
  requires std::derived_from<U, T> U* SetChild(TUPtr<T>& Slot, TUPtr<U> Child) {
    U* raw = Child.get();
    if (raw) {
      raw->Parent = this;
      raw->ParentList = nullptr;
    }
    Slot = std::move(Child);
    return raw;
  }

  std::string ID;          // decimal identifier, unique within one document
  std::string Category;    // free classification text
  std::string Hint;        // free hint text
  std::string Source;      // the field (content reference) the object belongs to; empty when none
  std::string SourceType;  // kind of that field
  int SourceFlags = 0;     // 1 first object of a field, 2 the last, 4 a field that is not refreshed
  // Client slots: filled by the layout engine and the view component; the model only releases them.
  TURegistryHandle RegistryHandle = 0;   // a registry's handle (a number or an object's address)
  std::unique_ptr<TVBlockList> VBlocks;  // laid-out blocks of the object; the list is owned, its blocks are not
  TUClientData ParagraphInfo;            // per-object layout record
  TUNotifyEvent OnRelease;               // called once when the object is freed, after OnLayoutRelease
  TUNotifyEvent OnLayoutRelease;         // called once when the object is freed, first
  TUObject* Parent = nullptr;            // the owner; nil at a root
  TUListBase* ParentList = nullptr;      // the owner's list that holds the object; nil for a single field

 protected:
  TUObject();
  explicit TUObject(TUDefaultTag);
  virtual ~TUObject();

  // A new object of the same class made by the plain Create.
  virtual TUPtr<TUObject> NewSameClass() const;
  // The reader behind CreateFromMarkUpElement: the base's part first, then the class's own attributes and children.
  virtual void ReadMarkUpElement(const TMElement& Element);
  // Frees the object's own children (the class's first, then the base's).
  virtual void FreeChildren() noexcept;
  // Gives up Child when it is held in one of the object's single owned fields; true when it was.
  virtual bool ReleaseOwnedChild(TUObject* Child) noexcept;

  // Frees every item of List in list order and empties it.
  static void FreeItems(TUListBase& List) noexcept;
  // Appends a clone of every item of From to this object's list To.
  template <class T>
  void CloneItems(const TUList<T>& From, TUList<T>& To) {
    for (int i = 0, n = From.Count(); i < n; ++i) AddTo(To, TUPtr<T>(static_cast<T*>(From[i]->Clone().release())));
  }
  // Puts a clone of From (when there is one) into this object's field To.
  template <class T>
  void CloneChild(const TUPtr<T>& From, TUPtr<T>& To) {
    if (From) SetChild(To, TUPtr<T>(static_cast<T*>(From->Clone().release())));
  }

 private:
  friend void FreeUObject(TUObject*) noexcept;
  friend TUPtr<TUObject> DetachUObject(TUObject*);
  friend void FreeUObjects(TUListBase&, int, int);
  friend void FreeUObjectsIf(TUListBase&, const std::function<bool(const TUObject*)>&);
  friend std::vector<TUPtr<TUObject>> DetachUObjects(TUListBase&, int, int);
  friend void MoveUObjects(TUListBase&, int, int, TUListBase&, int);
  friend void FreeUObjects(const std::vector<TUObject*>&) noexcept;
  TUObject* Attach(TUListBase& List, TUPtr<TUObject> Child, int Index);
  void AttachAll(TUListBase& List, std::vector<TUPtr<TUObject>> Children, int Index);
  static void FreeOwned(TUObject* Obj) noexcept;
};

// A typed clone.
template <class T>
TUPtr<T> CloneUObject(const T* Src) {
  return Src ? TUPtr<T>(static_cast<T*>(Src->Clone().release())) : TUPtr<T>();
}

// A file that a block or a control uses.
class TUFile : public TUObject {
  KELM_UOBJECT_CLASS(TUFile)
  KELM_UOBJECT_MARKUP
  void CopyTo(TUObject* Dest) const override;

  std::string Name;      // relative to the document's folder unless AbsPath
  bool AbsPath = false;  // Name is an absolute path
};

// A piece of paragraph content.
class TUFragment : public TUObject {
  KELM_UOBJECT_CLASS(TUFragment)
  KELM_UOBJECT_MARKUP
  void CopyTo(TUObject* Dest) const override;

  std::string Style;
  TUVAlignType VAlign = cuVAlign_Base;
  std::string Link;  // link target; empty when the fragment is no link
};

// A run of text with one set of character attributes. Character 10 stands for a non-breaking space; a run whose
// text is one carriage return (13) ends the paragraph.
class TUChars : public TUFragment {
  KELM_UOBJECT_CLASS(TUChars)
  KELM_UOBJECT_MARKUP
  void CopyTo(TUObject* Dest) const override;

  std::string Font;
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  double Size = 0;
  TUColor Color;
  std::string Text;  // CP1251
};

// An object placed in a paragraph, inline or floating.
class TUBlock : public TUFragment {
  KELM_UOBJECT_CLASS(TUBlock)
  KELM_UOBJECT_MARKUP
  void CopyTo(TUObject* Dest) const override;

  TUSize Width;
  TUSize Height;
  TUFloatType Float = cuFloat_None;
  TUSideArray<double> Margin{};
};

// The common base of the blocks that show one file (TUImage, TUVideo, TUAttach, TUEquation, TUACIS, TUVRML).
class TUMediaBlock : public TUBlock {
  KELM_UOBJECT_MARKUP
  void CopyTo(TUObject* Dest) const override;
  void AddChildren(std::vector<TUObject*>& List) override;

  TUPtr<TUFile> File;  // owned; CreateDefault leaves it nil and the creator attaches one (SetChild)

 protected:
  TUMediaBlock();
  explicit TUMediaBlock(TUDefaultTag);
  ~TUMediaBlock() override;
  void FreeChildren() noexcept override;
  bool ReleaseOwnedChild(TUObject* Child) noexcept override;
};

class TUImage : public TUMediaBlock {
  KELM_UOBJECT_CLASS(TUImage)
};

class TUVideo : public TUMediaBlock {
  KELM_UOBJECT_CLASS(TUVideo)
  KELM_UOBJECT_MARKUP
  void CopyTo(TUObject* Dest) const override;

  bool AutoStart = false;  // play the file when the block is shown
};

class TUAttach : public TUMediaBlock {
  KELM_UOBJECT_CLASS(TUAttach)
  KELM_UOBJECT_MARKUP
  void CopyTo(TUObject* Dest) const override;

  bool AutoStart = false;  // open the file when the block is shown
};

class TUEquation : public TUMediaBlock {
  KELM_UOBJECT_CLASS(TUEquation)
};

class TUACIS : public TUMediaBlock {
  KELM_UOBJECT_CLASS(TUACIS)
};

class TUVRML : public TUMediaBlock {
  KELM_UOBJECT_CLASS(TUVRML)
};

class TUControlParam : public TUObject {
  KELM_UOBJECT_CLASS(TUControlParam)
  KELM_UOBJECT_MARKUP
  void CopyTo(TUObject* Dest) const override;

  std::string Name;
  std::string Value;
};

// A block shown by an embedded control of the host.
class TUControl : public TUBlock {
  KELM_UOBJECT_CLASS(TUControl)
  KELM_UOBJECT_MARKUP
  void CopyTo(TUObject* Dest) const override;
  void AddChildren(std::vector<TUObject*>& List) override;

  std::string Type;  // kind of control; "Unassigned" by default
  TUList<TUFile> Files{this};
  TUList<TUControlParam> Params{this};

 protected:
  void FreeChildren() noexcept override;
};

// Holder that places one block inside a cell.
class TUAbsolute : public TUObject {
  KELM_UOBJECT_CLASS(TUAbsolute)
  KELM_UOBJECT_MARKUP
  void CopyTo(TUObject* Dest) const override;
  void AddChildren(std::vector<TUObject*>& List) override;

  TUAnchorType Anchor = cuAnchor_LeftTop;  // corner of the cell the offsets are measured from
  double AbsX = 0;
  double AbsY = 0;
  TUPtr<TUBlock> Block;  // owned (SetChild)

 protected:
  void FreeChildren() noexcept override;
  bool ReleaseOwnedChild(TUObject* Child) noexcept override;
};

// The item type of the Parts lists.
class TUAreaPart : public TUObject {
  KELM_UOBJECT_CLASS(TUAreaPart)
  void CopyTo(TUObject* Dest) const override;
};

class TUParagraph : public TUAreaPart {
  KELM_UOBJECT_CLASS(TUParagraph)
  KELM_UOBJECT_MARKUP
  void CopyTo(TUObject* Dest) const override;
  void AddChildren(std::vector<TUObject*>& List) override;

  std::string Style;
  double Indent = 0;  // first-line indent
  TUSideArray<double> Margin{};
  double LinesSpacing = 0;
  bool Clear = false;  // the paragraph starts below floating blocks
  TUHAlignType HAlign = cuHAlign_Left;
  std::string Revision;  // revision mark; empty when none
  TUList<TUFragment> Fragments{this};

 protected:
  void FreeChildren() noexcept override;
};

// A plain object a host may attach to a cell; nothing in the model creates or copies one.
class TUCellStatus {
 public:
  // 1: protected content; 4: not hit by the hit test; 2, 8, 16, 32: read by the view component's mouse handling.
  std::uint8_t Flags = 0;
  TUSideArray<std::uint8_t> BorderFlags{};
};

class TUCell : public TUObject {
  KELM_UOBJECT_CLASS(TUCell)
  KELM_UOBJECT_MARKUP
  void CopyTo(TUObject* Dest) const override;
  void AddChildren(std::vector<TUObject*>& List) override;

  TUVCellAlignType VCellAlign = cuVCellAlign_Top;
  bool Transparent = false;  // no background fill
  TUColor BgColor;
  TUSideArray<double> BorderWidth{};
  TUSideArray<TUBorderType> BorderStyle{};
  TUSideArray<TUColor> BorderColor{};
  int ColSpan = 0;
  int RowSpan = 0;
  TUList<TUAbsolute> Absolutes{this};
  TUList<TUAreaPart> Parts{this};
  std::unique_ptr<TUCellStatus> Status;  // owned; nil unless a host attaches one

 protected:
  void FreeChildren() noexcept override;
};

class TURow : public TUObject {
  KELM_UOBJECT_CLASS(TURow)
  KELM_UOBJECT_MARKUP
  void CopyTo(TUObject* Dest) const override;
  void AddChildren(std::vector<TUObject*>& List) override;

  double MinHeight = 0;
  int ListIndex = 0;
  TUListType ListType = cuList_None;
  std::string MarkerSource;
  std::string MarkerPostfix;
  // One cell for every column, left to right; a cell covered by another cell's span stays in the list.
  TUList<TUCell> Cells{this};

 protected:
  void FreeChildren() noexcept override;
};

class TUCol : public TUObject {
  KELM_UOBJECT_CLASS(TUCol)
  KELM_UOBJECT_MARKUP
  void CopyTo(TUObject* Dest) const override;

  TUSize Width;
};

// A block holding a grid.
class TUTable : public TUBlock {
  KELM_UOBJECT_CLASS(TUTable)
  KELM_UOBJECT_MARKUP
  void CopyTo(TUObject* Dest) const override;
  void AddChildren(std::vector<TUObject*>& List) override;

  // Rows[Row].Cells[Col] by list position, spans not taken into account; platform::EListError outside the lists.
  TUCell* GetCell(int Row, int Col) const;

  std::string ConRef;  // content reference to a table of another document; empty when none
  TUList<TUCol> Cols{this};
  TUList<TURow> Rows{this};

 protected:
  void FreeChildren() noexcept override;
};

// The root of a document.
class TUDocument : public TUObject {
  KELM_UOBJECT_CLASS(TUDocument)
  KELM_UOBJECT_MARKUP
  void CopyTo(TUObject* Dest) const override;
  void AddChildren(std::vector<TUObject*>& List) override;

  // Returns ID and stores ID + 1 as the new ID. Raises EObservedException "OEKelm_SDK_Kelm_WrongUDocumentID"
  // (arguments ID and DocumentPath) when ID is no 64-bit integer or has no successor; ID then stays unchanged.
  std::string NewID();

  // Reads a document from markup named "Kelm" in the encoding Kind, from the stream's position. Elements whose
  // names are not registered exactly (letter case counts) are dropped with their subtrees; the root is read as the
  // document whatever registered name it has. Raises "OEKelm_SDK_Kelm_WrongMarkUpName",
  // "OEKelm_SDK_Kelm_WrongElement" for a root element that is not registered, the errors of the element readers
  // and those of the markup container; nothing is left behind then. DocumentPath and Folder stay empty.
  static TUPtr<TUDocument> CreateFromStream(platform::TStream& Stream, TKelmFormatKind Kind);
  // Writes the document as markup "Kelm", version "4.7", in the encoding Kind at the stream's position.
  void SaveToStream(platform::TStream& Stream, TKelmFormatKind Kind);

  std::string DocumentPath;  // the path the host opened the document under; not stored in markup
  std::string Folder;        // folder of the file, without a trailing backslash; base of relative file names
  TUList<TUAreaPart> Parts{this};

 protected:
  void FreeChildren() noexcept override;
};

// A free piece of content (paragraphs, or one block) with the folder of its attached files.
class TUSegment : public TUObject {
  KELM_UOBJECT_CLASS(TUSegment)
  KELM_UOBJECT_MARKUP
  // An empty segment tied to Document: ID := DocumentPath, Parent := Document (not an owner), FilePath := Folder.
  // A nil Document gives a plain empty segment.
  static TUPtr<TUSegment> Create(TUDocument* Document);
  // The same as the document's stream operations, with the markup name "Kelm_Segment".
  static TUPtr<TUSegment> CreateFromStream(platform::TStream& Stream, TKelmFormatKind Kind);
  void SaveToStream(platform::TStream& Stream, TKelmFormatKind Kind);
  void CopyTo(TUObject* Dest) const override;
  void AddChildren(std::vector<TUObject*>& List) override;

  std::string FilePath;  // folder that holds the segment's attached files
  TUList<TUObject> Objects{this};

 protected:
  void FreeChildren() noexcept override;
};

// ---------------------------------------------------------------------------------------------------------------
// The markup binding

// The element registry: model classes by element name, in registration order, with the has-end-tag flag.
class TUObjectRegistry {
 public:
  struct TEntry {
    TUObjectClass Class;
    std::string Name;
    bool HasEndTag;
  };

  void RegisterElement(TUObjectClass Class, std::string Name, bool HasEndTag);
  // The class registered under exactly this name (letter case counts); nil when there is none.
  TUObjectClass FindElementClass(std::string_view Name) const;
  // Every registered name, in registry order.
  std::vector<std::string> ElementNames() const;
  // The names registered without end tag, in registry order.
  std::vector<std::string> EmptyElementNames() const;
  const std::vector<TEntry>& Entries() const { return entries_; }

 private:
  std::vector<TEntry> entries_;
};

// The process-wide registry of the model's elements, read-only.
const TUObjectRegistry& UObjectRegistry();

// Reads an object of the class registered for the element's name (letter case counts) and returns it when it is of
// ExpectedClass or a descendant (any class when ExpectedClass is nil); otherwise frees it and raises
// "OEKelm_SDK_Kelm_WrongElement" (the registered class's name without its leading "T", "" for a name that is not
// registered, then the element name).
TUPtr<TUObject> MakeUObject(const TMElement& Element, TUObjectClass ExpectedClass);
template <class T>
TUPtr<T> MakeUObject(const TMElement& Element) {
  return TUPtr<T>(static_cast<T*>(MakeUObject(Element, &T::ClassInfo).release()));
}

// Value conversions of the markup. The readers raise "OEKelm_SDK_Kelm_WrongAttrEnum" (a name for the value's kind,
// the text) or, for colours, "OEKelm_SDK_Kelm_WrongColorString" (the text).
// Sizes: "Auto"; a number followed by "%" (relative); a number (absolute).
TUSize StrToTUSize(std::string_view S);
std::string TUSizeToAttr(TUSize Size);
TUBorderType StrToTUBorderType(std::string_view S);
std::string TUBorderTypeToAttr(TUBorderType Value);
TUFloatType StrToTUFloatType(std::string_view S);
std::string TUFloatTypeToAttr(TUFloatType Value);
TUHAlignType StrToTUHAlignType(std::string_view S);
std::string TUHAlignTypeToAttr(TUHAlignType Value);
TUVAlignType StrToTUVAlignType(std::string_view S);
std::string TUVAlignTypeToAttr(TUVAlignType Value);
TUVCellAlignType StrToTUVCellAlignType(std::string_view S);
std::string TUVCellAlignTypeToAttr(TUVCellAlignType Value);
TUAnchorType StrToTUAnchorType(std::string_view S);
std::string TUAnchorTypeToAttr(TUAnchorType Value);
TUListType StrToTUListType(std::string_view S);
std::string TUListTypeToAttr(TUListType Value);
// Six hexadecimal digits, red, green, blue; upper case when written.
TUColor StrToTUColor(std::string_view S);
std::string TUColorToAttr(TUColor Color);
// A number with "." as separator, or failing that with ",".
double AttrToFloat(std::string_view S);
// "T", "B", "L", "R".
const char* SideSuffix(TUSideType Side);
