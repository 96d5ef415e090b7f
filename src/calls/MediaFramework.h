#pragma once

#include <QCoro/QCoroTask>

// GStreamer's first initialisation scans the plugin registry (most of a
// second, more on a cold disk). It runs once, on a thread of its own, when
// the first call needs it; users of GStreamer on the UI thread await it
// instead of initialising it there.
void startMediaFrameworkInit();
bool mediaFrameworkReady();
// Starts the initialisation if nobody has, and awaits it.
QCoro::Task<> awaitMediaFramework();
