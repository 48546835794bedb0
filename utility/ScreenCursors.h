// The screen cursor: one cursor shown over every window of the program while it is set, by the class library's
// numbers (Cursors.h). Setting it again replaces it rather than stacking it; the arrow and crDefault take it away,
// so that every control shows its own cursor again. Needs a QGuiApplication.
#pragma once

// Sets the screen cursor; crArrow or crDefault clears it.
void SetScreenCursor(int Number);
// The number last set, crDefault while none is shown.
int ScreenCursor();
