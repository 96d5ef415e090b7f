#pragma once

// The gift catalogue, the gift message, the gift panel and its confirmation.

#include "games/GameViews.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class OnlinePointsTracker;
class QLineEdit;

struct Gift {
    int id = -1;
    QString name, emoji;
    int price = 0;
    bool isClose() const { return id == -1; }
};
const QList<Gift> &giftCatalogue();
const Gift *findGift(const QString &name);

// The channel text of a gift, between two U+200B.
QString giftMessageText(const Gift &gift, const QString &sender, const QString &recipient);
// Null when the recipient is only spaces; else the trimmed nick.
std::optional<QString> giftRecipient(const QString &typed);

class GiftPickerPanel final : public QWidget
{
    Q_OBJECT
public:
    using Chosen = std::function<void(const Gift &gift, const QString &recipient)>;
    GiftPickerPanel(Chosen chosen, GameColours colours, OnlinePointsTracker &points, const QString &recipient,
                    QWidget *parent = nullptr);
    QLineEdit *recipientField() const { return m_field; }
    // The tap on a tile (also the unaffordable refusal).
    void choose(const Gift &gift);

    static constexpr int panelHeight = 380;

private:
    void rebuildTiles();
    Chosen m_chosen;
    GameColours m_colours;
    OnlinePointsTracker &m_points;
    QLineEdit *m_field;
    class QLabel *m_badge;
    class QGridLayout *m_grid;
};

// "Enviar <name>" a <recipient>: cost, what is left, and "Enviar regalo".
class GiftConfirmDialog final : public QDialog
{
    Q_OBJECT
public:
    GiftConfirmDialog(const Gift &gift, const QString &recipient, int balance, const GameColours &colours,
                      QWidget *parent = nullptr);
    QString remainingText() const;
    QColor remainingColour() const;
    bool canSend() const;

private:
    class QLabel *m_remaining;
    class QPushButton *m_send;
};
