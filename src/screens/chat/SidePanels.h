#pragma once

#include "screens/chat/ChatScreenLogic.h"

#include <QString>
#include <QStringList>

#include <functional>

class QFont;

// The screen's two side panels: the conversation list on the left and the
// user list on the right, each shown or folded, with its width and the user
// list's filter. A width follows the names until its edge is dragged; from
// then on the dragged width stays for the screen's life.
class SidePanels
{
public:
    bool channelPanelExpanded() const { return m_channelExpanded; }
    bool userListShown() const { return m_userListShown; }
    const QString &userFilter() const { return m_userFilter; }

    void toggleChannelPanel() { m_channelExpanded = !m_channelExpanded; }
    void expandChannelPanel() { m_channelExpanded = true; }
    void toggleUserList() { m_userListShown = !m_userListShown; }
    void showUserList() { m_userListShown = true; }
    // False when the filter was that already.
    bool setUserFilter(const QString &filter);

    void dragChannelPanelBy(double dx, double screenWidth);
    void dragUserPanelBy(double dx, double screenWidth);
    double channelPanelWidthFor(const QStringList &names, double screenWidth, const QFont &font,
                                const QString &homeChannel);
    double userPanelWidthFor(const QStringList &nicks, const std::function<QString(const QString &)> &prefixOf,
                             const std::function<bool(const QString &)> &isRobot, double screenWidth,
                             const QFont &font);

private:
    bool m_channelExpanded = true;
    bool m_userListShown = true;
    QString m_userFilter;
    double m_channelWidth = 220.0;
    double m_userWidth = 290.0;
    bool m_channelDragged = false;
    bool m_userDragged = false;
    TextWidthCache m_textWidths;
};
