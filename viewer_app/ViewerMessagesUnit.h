// What the viewer tells the user about an error: every message identifier it can report has a Russian text here,
// with the message's arguments put in; the identifier, unit and routine go to the observer's log only.
//
// The viewer's exception observer shows that text in a message box posted for after the current event, so that no
// handler (an open, a layout build) waits inside a modal loop while the box is up.
#pragma once

#include <string>
#include <vector>

#include "ObservedExceptions.h"

// The Russian text (CP1251) of an error: its identifier's sentence with the arguments; an identifier missing from the
// table gives the general sentence for an internal error.
std::string ViewerMessageText(const std::string& Id, const std::vector<std::string>& Args);
// What a cause identifier (the reader's error inside a damaged file) says about the file, in words.
std::string ViewerCauseText(const std::string& Id);
// True when the table holds a text of its own for the identifier.
bool ViewerMessageKnown(const std::string& Id);

// The observer of the program: logs "Id (Unit, Routine): args" and posts a message box with ViewerMessageText
// (caption "Ошибка", error icon) through the dialog service.
TExceptionObserver ViewerExceptionObserver();
