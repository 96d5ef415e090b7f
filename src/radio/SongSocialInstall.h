#pragma once

#include "radio/RadioStatus.h"

class AppContainer;

// The live-DJ tracker's reading of the radio bot's lines (the channel's
// sender and text, as the session took them).
NowPlayingNotifier::Detector radioChannelDetector();

// The radio channel's social layer in the app: the song bar under the radio
// strip (wrapping the radio view already installed), the request dialog for
// the send row and the profile card, the bot banners in the message list,
// and the bot's lines reaching the live-DJ tracker. Run after installRadio.
void installSongSocial(AppContainer &container);
