#pragma once

class AppContainer;
class QWidget;

// Opens the werewolf command menu over `screen`, as the games' tile does;
// nothing when the games are not installed.
void openWerewolfCommandMenu(AppContainer &container, QWidget &screen);
