#pragma once

class AppContainer;

// Multi-rooms, invitations, the room key, channel registration, the network
// rules page and the settings key, placed in their seams.
void installChannelExtras(AppContainer &container);
