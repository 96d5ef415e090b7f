#pragma once

#include <QWidget>

class AppContainer;
class NowPlayingStrip;
class QLabel;
class QSlider;
class QToolButton;

// The radio's control strip in the chat screen: the controls row and the
// now-playing strip. Status polling follows the current conversation.
class RadioPlayerBar : public QWidget
{
    Q_OBJECT
public:
    explicit RadioPlayerBar(AppContainer &container, QWidget *parent = nullptr);

    static bool isRadioOrMainChannel(const std::optional<QString> &conversation);
    static QString volumeIcon(double volume);

    NowPlayingStrip *strip() const { return m_strip; }
    void stepStation(int delta);
    void toggleMute();
    void openDjSessionPage();
    void openStationList();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // The volume controls go to a second row when one row would not hold
    // them without overlapping.
    void placeVolume();
    void initPlayer();
    void onChannelChanged();
    void refresh();
    QToolButton *button(const QString &name);

    AppContainer &m_c;
    QWidget *m_row = nullptr;
    QToolButton *m_prev = nullptr;
    QToolButton *m_play = nullptr;
    QToolButton *m_stop = nullptr;
    QToolButton *m_next = nullptr;
    QToolButton *m_mute = nullptr;
    QSlider *m_volume = nullptr;
    QLabel *m_volumeLabel = nullptr;
    QWidget *m_volumeGroup = nullptr;
    QWidget *m_volumeRow = nullptr;
    int m_singleRowWidth = 0;
    bool m_volumeBelow = false;
    QToolButton *m_list = nullptr;
    QToolButton *m_dj = nullptr;
    NowPlayingStrip *m_strip = nullptr;
    bool m_settingSlider = false;
};

// Opens the live DJ's private session page in the browser.
void openDjSessionPage(AppContainer &container);
// Fills the chat screen's radio-view slot and binds the radio's services.
void installRadio(AppContainer &container);
