#pragma once

// "Reglas de Parlavox": the read-only page of the channel and network rules.

#include "settings/ThemePalette.h"

#include <QFrame>

class AppContainer;
class QFrame;
class QLabel;
class QScrollArea;
class QToolButton;

class NetworkRulesScreen final : public QWidget
{
    Q_OBJECT
public:
    explicit NetworkRulesScreen(AppContainer &container, QWidget *parent = nullptr);

    // Every text of the page, top to bottom, one per paragraph.
    QString plainText() const;
    QWidget *appBar() const { return m_bar; }
    QScrollArea *scrollArea() const { return m_scroll; }
    QToolButton *backButton() const { return m_back; }

Q_SIGNALS:
    void backRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void restyle();

    AppContainer &m_container;
    AppTheme m_theme;
    QFrame *m_bar;
    QToolButton *m_back;
    QLabel *m_title;
    QScrollArea *m_scroll;
    QFrame *m_card;
    QList<QLabel *> m_texts;
};

// Pushes the page on the window of `from`; a dialog `from` hides meanwhile
// and comes back when the page is closed.
NetworkRulesScreen *openNetworkRules(AppContainer &container, QWidget *from);
