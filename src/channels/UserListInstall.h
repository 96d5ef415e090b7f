#pragma once

class AppContainer;

// Puts the user list in the chat screen's slot, the conversation header in
// the composer's seam, the change-topic dialog behind the channel screens'
// hook and the L and E shortcuts.
void installUserList(AppContainer &container);
