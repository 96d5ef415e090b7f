#pragma once

class AppContainer;

// Hands the user options, the chat screen's menu, the composer, the
// settings hub and the emoji picker their profile pieces.
void installProfiles(AppContainer &container);
