#pragma once

class AppContainer;

// Behind every message list: the conversation's background image (drawn
// contained at 25 % by the list), else the theme's logo at 0.38 for the two
// themes that have one. Follows the conversation, the backgrounds map and
// the theme; an image that fails to load is not asked for again this run.
void installChatListBackground(AppContainer &container);

class MessageListView;
// The background of one list (owned by it); installChatListBackground makes one per list.
void attachChatListBackground(AppContainer &container, MessageListView &list);
