#pragma once

class AppContainer;

// Fills the seams one subsystem leaves for another (settings rows that open
// other folders' pages, actions of the advanced menu), once per container.
void wireSubsystems(AppContainer &container);
