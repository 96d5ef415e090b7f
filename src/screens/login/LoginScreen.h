#pragma once

#include <QPixmap>
#include <QWidget>

class AppContainer;
class LoginChannelPicker;
class LoginConnectingView;
class LoginScreenState;
class LoginTextField;
class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QToolButton;

// The first screen: how to enter, nick, password, channel, options, server,
// theme, and the one way onward through the connect flow.
class LoginScreen final : public QWidget
{
    Q_OBJECT
public:
    explicit LoginScreen(AppContainer &container, QWidget *parent = nullptr);
    ~LoginScreen() override;

    LoginScreenState &state() const { return *m_state; }
    // Layout facts of the current size (for the screen's own checks and tests).
    bool isCompact() const { return m_compact; }
    bool cardOnRight() const { return m_cardRight; }
    bool imageInCard() const { return m_imageInCard; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void build();
    void rebuild();
    void relayout();
    QWidget *buildCard();
    QWidget *buildBottomPanel();

    AppContainer &m_container;
    LoginScreenState *m_state;
    QStackedLayout *m_pages = nullptr;
    QWidget *m_formPage = nullptr;
    LoginConnectingView *m_fullConnecting = nullptr;
    QWidget *m_banner = nullptr;
    QLabel *m_bannerText = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_scrollBody = nullptr;
    QFrame *m_card = nullptr;
    QLabel *m_cardImage = nullptr;
    QToolButton *m_tabs[3] = {};
    LoginTextField *m_nick = nullptr;
    QWidget *m_passwordRow = nullptr;
    LoginTextField *m_password = nullptr;
    QAction *m_eye = nullptr;
    LoginTextField *m_channel = nullptr;
    LoginChannelPicker *m_picker = nullptr;
    QCheckBox *m_simpleMode = nullptr;
    QFrame *m_simpleRow = nullptr;
    QToolButton *m_moreToggle = nullptr;
    QWidget *m_more = nullptr;
    QToolButton *m_genders[3] = {};
    QCheckBox *m_reconnect = nullptr;
    LoginTextField *m_host = nullptr;
    LoginTextField *m_port = nullptr;
    QWidget *m_swatches = nullptr;
    QWidget *m_bottom = nullptr;
    QLabel *m_footerWide = nullptr;
    QLabel *m_footerTop = nullptr;
    QLabel *m_footerBottom = nullptr;
    QLabel *m_error = nullptr;
    QLabel *m_notice = nullptr;
    QPushButton *m_button = nullptr;
    LoginConnectingView *m_compactConnecting = nullptr;
    bool m_compact = false;
    bool m_cardRight = false;
    bool m_imageInCard = true;
    bool m_rebuilding = false;
    QPixmap m_backdrop;   // the branding picture at the window's size
    QRect m_backdropArea; // where its words were drawn
};

// Fills the chat screen's login slot with the real screen and registers the
// login's menu keys ("server", "services", "advanced").
void installLoginScreen(AppContainer &container);
