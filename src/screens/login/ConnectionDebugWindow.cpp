/*
 * Shows a fixed list of connection log entries in a dialog, each row coloured by the text it
 * contains. The opening function reads theme and entries from the container and hands them to the
 * constructor, which builds all rows at once; entries logged later do not appear. Colours come
 * from a separate function without state, so the rules can change without touching the dialog. The
 * dialog deletes itself on closing, so callers keep no pointer to it.
 */
#include "screens/login/ConnectionDebugWindow.h"

#include "core/AppContainer.h"
#include "irc/ConnectionLog.h"
#include "settings/ThemeNotifier.h"
#include "settings/ThemePalette.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

// Rules are tried from top to bottom and the first match wins, so their order is part of the
// result: a row with both "ERROR" and "CONNECT" is red, and one with "NAMES" and "JOIN" is blue.
// Matching is case-sensitive and finds the text anywhere in the row, so "DISCONNECT" also meets
// the "CONNECT" rule.
DebugRowColours debugRowColours(const QString &e, const QColor &primaryText)
{
    // Material shade 300 of blue, green, red, orange and purple.
    const QColor blue(0x64, 0xb5, 0xf6), green(0x81, 0xc7, 0x84), red(0xe5, 0x73, 0x73), orange(0xff, 0xb7, 0x4d),
        purple(0xba, 0x68, 0xc8);
    auto with = [](QColor c) {
        QColor bg = c;
        bg.setAlphaF(0.1);
        return DebugRowColours{bg, c};
    };
    if (e.contains(u"353") || e.contains(u"NAMES") || e.contains(QStringLiteral("📋")))
        return with(blue);
    if (e.contains(u"366") || e.contains(QStringLiteral("✅")))
        return with(green);
    if (e.contains(QStringLiteral("⚠️")) || e.contains(u"ERROR") || e.contains(QStringLiteral("❌")))
        return with(red);
    if (e.contains(u"JOIN") || e.contains(QStringLiteral("🔍")))
        return with(orange);
    if (e.contains(QStringLiteral("📡")) || e.contains(u"CONNECT"))
        return with(purple);
    // The invalid background tells the caller to leave the row's own background alone.
    return DebugRowColours{QColor(), primaryText};
}

ConnectionDebugWindow::ConnectionDebugWindow(const AppTheme &theme, const QStringList &entries, QWidget *parent)
    : QDialog(parent), m_count(entries.size())
{
    setObjectName(QStringLiteral("connectionDebugWindow"));
    setWindowTitle(QStringLiteral("Ventana de Debug - Mensajes de Conexión"));
    const QColor surface = toQColor(theme.surface);
    const QColor text = toQColor(theme.textPrimary);
    // The selector relies on the object name set above; renaming the window without changing it
    // here loses the background. The QLabel rule also reaches the child labels, which is why the
    // empty-log label sets its own colour.
    setStyleSheet(QStringLiteral("#connectionDebugWindow{background:%1;border-radius:8px;} QLabel{color:%2;}")
                      .arg(surface.name(), text.name()));
    auto *layout = new QVBoxLayout(this);
    auto *header = new QHBoxLayout;
    header->addWidget(new QLabel(QStringLiteral("🐞"), this));
    auto *title = new QLabel(QStringLiteral("Ventana de Debug - Mensajes de Conexión"), this);
    QFont tf = title->font();
    tf.setPixelSize(18);
    tf.setBold(true);
    title->setFont(tf);
    header->addWidget(title, 1);
    m_toggle = new QToolButton(this);
    m_toggle->setObjectName(QStringLiteral("autoScrollToggle"));
    connect(m_toggle, &QToolButton::clicked, this, &ConnectionDebugWindow::toggleAutoScroll);
    header->addWidget(m_toggle);
    auto *close = new QToolButton(this);
    close->setText(QStringLiteral("✕"));
    close->setToolTip(QStringLiteral("Cerrar"));
    connect(close, &QToolButton::clicked, this, &QDialog::accept);
    header->addWidget(close);
    layout->addLayout(header);
    if (entries.isEmpty()) {
        auto *empty = new QLabel(QStringLiteral("No hay mensajes de conexión aún..."), this);
        empty->setObjectName(QStringLiteral("debugEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        QFont f = empty->font();
        f.setPixelSize(14);
        empty->setFont(f);
        empty->setStyleSheet(QStringLiteral("color:%1;").arg(toQColor(theme.textSecondary).name()));
        layout->addWidget(empty, 1);
    } else {
        // Created only when there are entries; with an empty log m_list stays null, so later code
        // has to check it.
        m_list = new QListWidget(this);
        m_list->setObjectName(QStringLiteral("debugList"));
        m_list->setUniformItemSizes(false);
        m_list->setSpacing(2);
        m_list->setStyleSheet(QStringLiteral("QListWidget{background:transparent;border:none;}"));
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPixelSize(12);
        for (const QString &entry : entries) {
            // Passing the list as parent appends the item and gives the list ownership of it.
            auto *item = new QListWidgetItem(entry.trimmed(), m_list);
            item->setFont(mono);
            const DebugRowColours colours = debugRowColours(entry, text);
            item->setForeground(colours.text);
            if (colours.background.isValid())
                item->setBackground(colours.background);
        }
        layout->addWidget(m_list, 1);
        // Deferred to the event loop, so the scroll happens after the constructor has finished
        // building the layout. With the list as context object, the call is dropped if the list is
        // destroyed first.
        QTimer::singleShot(0, m_list, [list = m_list] { list->scrollToBottom(); });
    }
    auto *footer = new QHBoxLayout;
    auto *count = new QLabel(footerText(), this);
    count->setObjectName(QStringLiteral("debugFooter"));
    QFont cf = count->font();
    cf.setPixelSize(12);
    count->setFont(cf);
    footer->addWidget(count, 1);
    auto *closeText = new QPushButton(QStringLiteral("Cerrar"), this);
    closeText->setFlat(true);
    connect(closeText, &QPushButton::clicked, this, &QDialog::accept);
    footer->addWidget(closeText);
    layout->addLayout(footer);
    // Starting from false makes the toggle end at true and fill in the button's glyph and tooltip
    // on the way. Without this line the header's default of true would be flipped to off.
    m_autoScroll = false;
    toggleAutoScroll();
}

void ConnectionDebugWindow::toggleAutoScroll()
{
    // The flag flips first because glyph and tooltip are chosen from the new value; the tooltip
    // names what the next click will do.
    m_autoScroll = !m_autoScroll;
    m_toggle->setText(m_autoScroll ? QStringLiteral("⤓") : QStringLiteral("↕"));
    m_toggle->setToolTip(m_autoScroll ? QStringLiteral("Desactivar auto-scroll") : QStringLiteral("Activar auto-scroll"));
}

QString ConnectionDebugWindow::footerText() const
{
    return QStringLiteral("Total: ") + QString::number(m_count) + QStringLiteral(" mensajes");
}

void openConnectionDebugWindow(AppContainer &container, QWidget *parent)
{
    auto *window = new ConnectionDebugWindow(themeProvider(container).state(), connectionLogProvider(container).entries(), parent);
    // Nothing else holds the window, so closing it, including through accept(), must also free it.
    window->setAttribute(Qt::WA_DeleteOnClose);
    if (parent && parent->window()) {
        const QSize area = parent->window()->size();
        // Sized from the parent's top-level window, not the parent widget: 1000x700 gives 900x560.
        // Without a parent the dialog keeps its default size.
        window->resize(int(area.width() * 0.9), int(area.height() * 0.8));
    }
    // Returns at once and leaves the dialog modal to its parent window; the window must therefore
    // live on the heap.
    window->open();
}
