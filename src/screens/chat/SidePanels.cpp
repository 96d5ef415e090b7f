/*
 * Updates the panels' state and passes the measuring and clamping to free functions. Each width is
 * both input and result: the stored value goes in with its dragged flag, and what comes back
 * replaces it.
 */
#include "screens/chat/SidePanels.h"

bool SidePanels::setUserFilter(const QString &filter)
{
    // Lets the caller skip refreshing when nothing changed.
    if (m_userFilter == filter)
        return false;
    m_userFilter = filter;
    return true;
}

void SidePanels::dragChannelPanelBy(double dx, double screenWidth)
{
    // Nothing clears this flag, so one drag, even by zero, counts from then on.
    m_channelDragged = true;
    m_channelWidth = dragChannelPanel(m_channelWidth, dx, screenWidth);
}

void SidePanels::dragUserPanelBy(double dx, double screenWidth)
{
    m_userDragged = true;
    m_userWidth = dragUserPanel(m_userWidth, dx, screenWidth);
}

double SidePanels::channelPanelWidthFor(const QStringList &names, double screenWidth, const QFont &font,
                                        const QString &homeChannel)
{
    // The :: is needed: the member's own name hides the free function.
    m_channelWidth = ::channelPanelWidthFor(m_textWidths, font, names, screenWidth, m_channelDragged, m_channelWidth,
                                            homeChannel);
    return m_channelWidth;
}

double SidePanels::userPanelWidthFor(const QStringList &nicks, const std::function<QString(const QString &)> &prefixOf,
                                     const std::function<bool(const QString &)> &isRobot, double screenWidth,
                                     const QFont &font)
{
    m_userWidth = ::userPanelWidthFor(m_textWidths, font, nicks, prefixOf, isRobot, screenWidth, m_userDragged,
                                      m_userWidth);
    return m_userWidth;
}
