// Cutting a laid-out document into pages: the horizontal and vertical break positions (document units) between
// which one page each is printed. Mode 1 cuts at fixed steps; modes 2 and 3 put vertical breaks only where no line
// of text and no unbreakable block is cut (mode 3 lets blocks be cut anywhere). The allowed positions are gathered
// per container into its AvailableSpaces: closed intervals, relative to the container's top.
#pragma once

#include "Plix_SDK_Classes.h"
#include "Plix_SDK_Plix.h"

// Fills HBreaks and VBreaks: element 0 is 0, then increasing breaks, the last one the document's extent. FromH and
// FromV are the number of leading breaks kept (0 rebuilds an array). Sizes that are not positive finite numbers
// give one page. Any mode but 1, 2 and 3 leaves both arrays as they are; nothing happens without a main container.
void MakePageBreaks(TVDocument* Doc, double PageWidth, double PageHeight, int Mode, double EdgeSpace,
                    TPageBreaks& HBreaks, TPageBreaks& VBreaks, int FromH, int FromV);

// Fills the AvailableSpaces of Container and of every container below it. A span a child forbids is open: its
// ends stay allowed, so touching lines keep the break between them. A control block may be cut within EdgeSpace
// of its top or bottom; with Anywhere every embedded block may be cut anywhere.
void GetAvailableSpaces(TVContainer* Container, double EdgeSpace, bool Anywhere);

// The next break after From on a page of PageHeight: the furthest allowed position within the page, the page end
// when nothing in the container is allowed, the container's height at its end. Nearest: From itself when a break
// may fall there (in the container or a nested one), else the page end.
double GetAvailableY(const TVContainer* Container, double From, double PageHeight, bool Nearest);

// Y when a break may fall at Y in the container or, searching nested containers, in one of them; else -1.
double GetNearestSpacePos(const TVContainer* Container, double Y);
