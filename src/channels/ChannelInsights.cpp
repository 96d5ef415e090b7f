/*
 * Shows a channel's message statistics as a dialog of text lines. openChannelInsights() first gets
 * the notification sheet out of the way, then computes the figures from the messages the client
 * holds and hands them to the dialog. The dialog is a snapshot: it subscribes to nothing, so
 * messages that arrive while it is open don't change its numbers.
 */
#include "channels/ChannelInsights.h"

#include "channels/ChannelRowViews.h"
#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/ui/OverlayHost.h"
#include "settings/ThemeNotifier.h"
#include "store/MessagesNotifier.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

ChannelInsightsDialog::ChannelInsightsDialog(const QString &channel, const ChannelInsights &insights, const AppTheme &theme,
                                             QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("channelInsightsDialog"));
    setWindowTitle(QStringLiteral("Insights de ") + channel);
    styleChannelDialog(this, theme);
    auto *layout = new QVBoxLayout(this);
    auto *header = new QHBoxLayout;
    auto *icon = new QLabel(QStringLiteral("📊"), this);
    icon->setStyleSheet(QStringLiteral("color: #03A9F4;"));
    header->addWidget(icon);
    header->addWidget(channelDialogTitle(QStringLiteral("Insights de ") + channel, this, 13), 1);
    layout->addLayout(header);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    auto *content = new QWidget(scroll);
    auto *body = new QVBoxLayout(content);
    // Puts each text both on screen and into m_lines, so lines() returns the body in display
    // order. Plain text format makes anything that looks like markup appear literally.
    auto addLine = [&](const QString &text, bool isBold = false, bool secondary = false) {
        auto *label = new QLabel(text, content);
        label->setTextFormat(Qt::PlainText);
        if (secondary)
            label->setObjectName(QStringLiteral("secondary"));
        QFont f = label->font();
        f.setBold(isBold);
        f.setPointSize(13);
        label->setFont(f);
        body->addWidget(label);
        m_lines << text;
    };
    addLine(QStringLiteral("Mensajes totales: ") + QString::number(insights.total));
    addLine(QStringLiteral("Mensajes últimas 24h: ") + QString::number(insights.lastDay));
    addLine(QStringLiteral("Top usuarios por mensajes:"), true);
    if (insights.total == 0)
        addLine(QStringLiteral("Sin datos suficientes todavía."), false, true);
    for (const QString &line : channelInsightsLines(insights))
        addLine(line);
    body->addStretch(1);
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *close = new QPushButton(QStringLiteral("Cerrar"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    resize(380, 360);
}

ChannelInsightsDialog *openChannelInsights(AppContainer &container, QWidget *parent, const QString &channel, QWidget *sheet)
{
    // A sheet shown by an overlay host has to be closed through that host, which tracks it as its
    // current bottom sheet. One that no host currently shows is closed directly as a widget.
    if (sheet) {
        if (OverlayHost *host = OverlayHost::find(sheet); host && host->bottomSheet() == sheet)
            host->closeBottomSheet();
        else
            sheet->close();
    }
    // Messages and clock are read once, here, so the 24-hour count is relative to the moment of
    // opening.
    const ChannelInsights insights =
        computeChannelInsights(messagesNotifierProvider(container).state().toList(), channel, clockProvider(container).now());
    auto *dialog = new ChannelInsightsDialog(channel, insights, themeProvider(container).state(), parent);
    // The dialog deletes itself on closing, so the returned pointer is good only until then.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}
