#pragma once

#include <optional>
#include <utility>

// The pickers shown under the composer. The emoji, GIF and gift pickers
// share the one place, so opening one closes the other; the formatting
// toolbar shows beside any of them.
enum class PickerPanel { Emoji, Gif, Gift };

class PickerPanels
{
public:
    std::optional<PickerPanel> shown() const { return m_shown; }
    bool isShown(PickerPanel panel) const { return m_shown == panel; }
    bool toolbarShown() const { return m_toolbar; }
    bool anyShown() const { return m_shown || m_toolbar; }

    // Each says whether anything changed.
    bool show(PickerPanel panel) { return std::exchange(m_shown, panel) != panel; }
    bool hide(PickerPanel panel)
    {
        if (m_shown != panel)
            return false;
        m_shown.reset();
        return true;
    }
    // True when the panel is shown afterwards.
    bool toggle(PickerPanel panel)
    {
        if (!hide(panel))
            show(panel);
        return isShown(panel);
    }
    void toggleToolbar() { m_toolbar = !m_toolbar; }
    bool hideAll()
    {
        const bool any = anyShown();
        m_shown.reset();
        m_toolbar = false;
        return any;
    }

private:
    std::optional<PickerPanel> m_shown;
    bool m_toolbar = false;
};
