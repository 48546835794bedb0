// The table producer: turns an XML description of a table header into a document holding a caption and a header
// table styled from the built-in style set, appends body rows to it and hands the result out with fresh
// identifiers, as a document or as a segment.
//
// Header description: the element stands for the table ("name" its title, "tbnum" its number); its child elements
// are the column headings, each with child headings to any depth. Every heading without children is one column
// (its "width": empty automatic, "-1" relative 100, a number absolute, any other negative automatic). Every
// heading's "name" is its text. Texts are taken as given.
//
// The XML trees handed in always stay the caller's.
#pragma once

#include "Kelm_SDK_Kelm.h"
#include "XMLUnit.h"

// A new document with a paragraph, the caption (when the table has a "name") and the header table; nil when Element
// is nil or has no children. A "width" that is no integer raises platform::EConvertError (no document then).
TUPtr<TUDocument> CreateCustomTableCaption(const TXMLElement* Element);

// Appends one body row, one cell per child of Element ("text", "link", "attrs" with the letters B, I, U,
// "colspan", "rowspan"), to the first table of Document's top-level paragraphs. Nothing without a table. Spans
// below 1 read as 1; a colspan never runs past the table's columns. A span that is no integer raises
// platform::EConvertError; the cells added so far stay in the new row.
void AddCustomTableRow(const TXMLElement* Element, TUDocument* Document);

// Renumbers the document (its descendants in pre-order get "0", "1", ...; the document ends at the next free number)
// and returns it, or, AsSegment, a new segment holding its content (the document is freed). Nil gives nil.
TUPtr<TUObject> GetCustomTable(TUPtr<TUDocument> Document, bool AsSegment);
