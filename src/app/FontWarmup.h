#pragma once

#include <QFont>

// The first layout of the app's fonts loads the font database, fontconfig's
// fallback lists for each script and the font files themselves: a second or
// more of the window's time on a cold start. A thread of its own lays out and
// paints sample text of those fonts into an image right after start, so the
// first chat screen finds the shared caches filled.
void startFontWarmup(const QFont &appFont);
