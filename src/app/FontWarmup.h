#pragma once

#include <QFont>

#include <functional>

// The first layout of the app's fonts loads the font database, fontconfig's
// fallback lists for each script and the font files themselves: a second or
// more of the window's time on a cold start. A thread of its own lays out and
// paints sample text of those fonts into an image right after start, so the
// first chat screen finds the shared caches filled.
void startFontWarmup(const QFont &appFont);

// Fontconfig puts the emoji face last of some 160 fallbacks: each new font
// size walked them all (one match each) for the first emoji or symbol it
// drew, on the UI thread. The faces that hold them are named right after the
// app's own family, in fontconfig's order, so the walk stops at once.
void preferSymbolFallbacks(const QFont &appFont);

// Font engines and their glyphs are cached per thread, so the thread above
// cannot fill the UI thread's own: the first chat screen still loaded each
// size's engine, fallback faces and glyphs (a colour emoji is a PNG to
// decode) while it was built and painted. This lays out and paints the
// sizes, weights and symbols the chat screen uses on the UI thread, a few
// milliseconds per idle turn of the event loop, while the login screen waits
// for the user. `then` runs once it is done. The returned object belongs to
// the application and keeps the fonts it warmed referenced.
QObject *startIdleFontWarmup(const QFont &appFont, std::function<void()> then = {});
