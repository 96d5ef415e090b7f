#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

class AppContainer;

// The addresses of the two themes' logos.
struct ThemeLogoConfig {
    QString semanaSantaLogo;
    QString broadcasterLogo;
};
ThemeLogoConfig &themeLogoConfigProvider(AppContainer &container);

// A logo centred and scaled to fit, decoded 1920 px wide. While it loads
// and when it fails the layer shows `Loading`/`Failed` content.
class LogoLayer : public QWidget
{
    Q_OBJECT
public:
    enum class Look { Quiet, Broadcaster };   // Quiet: nothing until the logo shows
    enum class State { Loading, Shown, Failed };
    static constexpr int kDecodeWidth = 1920;
    static constexpr QRgb kFailedGrey = 0xFF9E9E9E;

    LogoLayer(AppContainer &container, const QString &address, Look look, QWidget *parent = nullptr);
    State state() const { return m_state; }
    Look look() const { return m_look; }

Q_SIGNALS:
    void settled();

protected:
    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    Look m_look;
    State m_state = State::Loading;
    QImage m_image;
    int m_spin = 0;
    int m_timer = 0;
};

// The layer for a theme name: the logo of "Semana Santa Sevilla" or "Canal
// Sur", an empty transparent one for any other name.
QWidget *festiveBackgroundForTheme(AppContainer &container, const QString &themeName, QWidget *parent = nullptr);
QWidget *semanaSantaLogoLayer(AppContainer &container, QWidget *parent = nullptr);
QWidget *broadcasterLogoLayer(AppContainer &container, QWidget *parent = nullptr);

// What sits behind a conversation's messages: its own background image, or
// else the theme's logo at 0.38. Follows the theme, the conversation and the
// backgrounds map; the message list is drawn over it.
class ChatBackgroundView : public QWidget
{
    Q_OBJECT
public:
    static constexpr double kLogoOpacity = 0.38;
    explicit ChatBackgroundView(AppContainer &container, QWidget *parent = nullptr);
    void setConversation(const QString &conversation);

    bool showsConversationImage() const { return !m_image.isNull(); }
    QString conversationAddress() const { return m_address; }
    // The logo layer in place, or null.
    LogoLayer *logoLayer() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    AppContainer &m_container;
    QString m_conversation;
    QString m_address;
    QString m_logoTheme;
    QImage m_image;
    QWidget *m_logo = nullptr;
};
