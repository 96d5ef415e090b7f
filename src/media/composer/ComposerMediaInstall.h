#pragma once

#include <memory>

class AppContainer;
class ScreenHost;
class MediaFilePicker;
class UploadSnackBars;

// Fills the composer's GIF panel, attach-from-picker and voice message
// dialog seams.
void installComposerMedia(AppContainer &container);

// The attach's snack bars on a chat screen (shown while it is mounted).
std::shared_ptr<UploadSnackBars> screenUploadSnackBars(ScreenHost &screen);
// The platform picker; tests place a fake under "mediaFilePicker".
MediaFilePicker &mediaFilePickerProvider(AppContainer &container);
