// Drawing of the blocks into the view and onto a canvas. This library does not draw yet: every block reports that
// it drew nothing and is marked not visible, so readers of the last pixel boxes see no stale box.

#include "Plix_SDK_Plix.h"

namespace {
bool NotDrawn(TVBlock& Block) {
  Block.LastVisible = false;
  return false;
}
}  // namespace

bool TVContainer::Draw(double, double, TVDocument*) { return NotDrawn(*this); }
bool TVContainer::DrawToCanvas(double, double, TVDocument*) { return NotDrawn(*this); }
bool TVText::Draw(double, double, TVDocument*) { return NotDrawn(*this); }
bool TVText::DrawToCanvas(double, double, TVDocument*) { return NotDrawn(*this); }
bool TVSpace::Draw(double, double, TVDocument*) { return NotDrawn(*this); }
bool TVSpace::DrawToCanvas(double, double, TVDocument*) { return NotDrawn(*this); }
bool TVImage::Draw(double, double, TVDocument*) { return NotDrawn(*this); }
bool TVImage::DrawToCanvas(double, double, TVDocument*) { return NotDrawn(*this); }
bool TVOle::Draw(double, double, TVDocument*) { return NotDrawn(*this); }
bool TVOle::DrawToCanvas(double, double, TVDocument*) { return NotDrawn(*this); }
