/*
 * Builds the login screen's visual parts: the text field with its own Shift+Insert paste, the
 * connecting view, the branding picture and three dialogs. The connecting view holds no progress
 * of its own; refresh() reads the step and channel from the shared LoginScreenState and repaints
 * what differs. The entry gate and bouncer dialogs are coroutines that open without blocking, wait
 * for the dialog to finish and hand the answer back to the awaiting caller. The theme dialog
 * returns at once and applies the choice from its click handler.
 */
#include "screens/login/LoginWidgets.h"

#include "core/AppContainer.h"
#include "core/NextSignal.h"
#include "screens/login/LoginLogic.h"
#include "screens/login/LoginProviders.h"
#include "screens/login/LoginScreenState.h"
#include "settings/ThemeNotifier.h"
#include "settings/ThemePalette.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <QCoro/QCoroSignal>

// ---- text field ------------------------------------------------------------------------------

void LoginTextField::handlePasteKey(const QString &text)
{
    // With a selection the pasted text replaces it. Without one the text goes at the end, wherever
    // the cursor stands: "abc" with the cursor after "a" and "X" pasted gives "abcX".
    if (hasSelectedText()) {
        insert(text);
        return;
    }
    setText(this->text() + text);
    setCursorPosition(int(this->text().size()));
    // setText() does not emit textEdited, so it is sent by hand; otherwise listeners for user
    // edits would miss the paste. The text is read back from the field, so they get what it really
    // holds, for example after a maximum length has cut it.
    Q_EMIT textEdited(this->text());
}

// Takes over Insert whenever Shift is among the held modifiers and sends the clipboard text
// through handlePasteKey(). All other keys, Ctrl+V included, keep the standard QLineEdit
// behaviour.
void LoginTextField::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Insert && (event->modifiers() & Qt::ShiftModifier)) {
        handlePasteKey(QApplication::clipboard()->text());
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

// ---- connecting view -------------------------------------------------------------------------

LoginConnectingView::LoginConnectingView(LoginScreenState &state, Form form, QWidget *parent)
    : QWidget(parent), m_state(state), m_form(form), m_bar(new QProgressBar(this)), m_step(new QLabel(this))
{
    setObjectName(form == Form::Compact ? QStringLiteral("loginConnectingCompact") : QStringLiteral("loginConnectingFull"));
    auto *layout = new QVBoxLayout(this);
    m_bar->setObjectName(QStringLiteral("connectProgress"));
    m_bar->setRange(0, 100);
    m_bar->setTextVisible(false);
    m_step->setObjectName(QStringLiteral("connectStepText"));
    m_step->setAlignment(Qt::AlignCenter);
    // refresh() casts this label's graphics effect back to QGraphicsOpacityEffect without a check,
    // so a different kind of effect here would break the fade. The label takes ownership of it.
    m_step->setGraphicsEffect(new QGraphicsOpacityEffect(m_step));
    if (form == Form::FullScreen) {
        layout->setContentsMargins(48, 0, 48, 0);
        layout->addStretch(1);
        auto *title = new QLabel(QStringLiteral("Conectando a Parlavox"), this);
        title->setObjectName(QStringLiteral("connectTitle"));
        title->setAlignment(Qt::AlignCenter);
        QFont f = title->font();
        f.setPixelSize(22);
        f.setWeight(QFont::DemiBold);
        title->setFont(f);
        layout->addWidget(title);
        layout->addSpacing(20);
        m_bar->setFixedHeight(4);
        layout->addWidget(m_bar);
        layout->addSpacing(12);
        layout->addWidget(m_step);
        layout->addSpacing(8);
        // Created in the full-screen form alone, which is why refresh() and channelText() test the
        // pointer before using it.
        m_channel = new QLabel(this);
        m_channel->setObjectName(QStringLiteral("connectChannel"));
        m_channel->setAlignment(Qt::AlignCenter);
        layout->addWidget(m_channel);
        layout->addStretch(1);
    } else {
        layout->setContentsMargins(0, 0, 0, 0);
        m_bar->setFixedHeight(6);
        layout->addWidget(m_bar);
        QFont f = m_step->font();
        f.setPixelSize(12);
        m_step->setFont(f);
        layout->addWidget(m_step);
    }
}

// Same text, no re-polish: the view refreshes at every connection step.
static void restyleIfChanged(QWidget *widget, const QString &sheet)
{
    if (widget->styleSheet() != sheet)
        widget->setStyleSheet(sheet);
}

// Brings the view in line with the state and the theme. It can be called as often as needed:
// colours and channel are updated on every call, while the step text and its fade run only when
// the step has changed.
void LoginConnectingView::refresh(const AppTheme &theme)
{
    // A step outside 0 to 4 is pulled to the nearest end. The bar then fills in fifths: step 0
    // shows 20, step 2 shows 60 and step 4 shows 100, so it is not empty even at the start.
    const int step = std::clamp(m_state.connectStep, 0, 4);
    m_bar->setValue((step + 1) * 20);
    const QColor primary = toQColor(theme.primary);
    // The radius is half the bar's height, which rounds the ends fully: 2 px for the 4 px bar, 3
    // px for the 6 px one. The track is the primary colour at alpha 50 and needs HexArgb, because
    // the plain name() drops the alpha.
    restyleIfChanged(m_bar, QStringLiteral("QProgressBar{border:none;border-radius:%1px;background:%2;}"
                                        "QProgressBar::chunk{border-radius:%1px;background:%3;}")
                             .arg(m_bar->height() / 2)
                             .arg(QColor(primary.red(), primary.green(), primary.blue(), 50).name(QColor::HexArgb), primary.name()));
    restyleIfChanged(m_step, QStringLiteral("color:%1;").arg(toQColor(theme.textSecondary).name()));
    if (m_channel) {
        m_channel->setText(QStringLiteral("Canal: ") + m_state.channel);
        restyleIfChanged(m_channel, QStringLiteral("color:%1;").arg(toQColor(theme.textSecondary).name()));
    }
    // Must stay below the colour and channel updates, so that a theme change still reaches the
    // view while the step is unchanged. Without this return every refresh would restart the fade.
    if (step == m_shownStep)
        return;
    m_shownStep = step;
    m_step->setText(connectStepText(step));
    // The new text fades in over 300 ms.
    auto *effect = static_cast<QGraphicsOpacityEffect *>(m_step->graphicsEffect());
    // The animation deletes itself when it ends, and the label as its parent removes it if the
    // view goes first. The effect is the connection's context, so the lambda cannot run on a
    // deleted effect.
    auto *fade = new QVariantAnimation(m_step);
    fade->setDuration(300);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    QObject::connect(fade, &QVariantAnimation::valueChanged, effect, [effect](const QVariant &v) { effect->setOpacity(v.toDouble()); });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

QString LoginConnectingView::stepText() const { return m_step->text(); }
int LoginConnectingView::progressPercent() const { return m_bar->value(); }
// The compact form has no channel label and gives an empty string.
QString LoginConnectingView::channelText() const { return m_channel ? m_channel->text() : QString(); }

// ---- branding --------------------------------------------------------------------------------

QPixmap loginBrandingPixmap(const QSize &size, const QRect &textArea)
{
    // At least 1x1, because a painter cannot work on the null pixmap that an empty size would
    // give.
    QPixmap pix(size.expandedTo(QSize(1, 1)));
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, pix.width(), pix.height());
    g.setColorAt(0, QColor(0x0d, 0x1b, 0x3e));
    g.setColorAt(0.55, QColor(0x3a, 0x1c, 0x71));
    g.setColorAt(1, QColor(0xd7, 0x6d, 0x77));
    p.fillRect(pix.rect(), g);
    // Speech bubbles drifting over the gradient.
    const int w = pix.width();
    const int h = pix.height();
    // Positions come from the index alone, so a given size always gets the same bubbles. They step
    // rightwards from 8% to 96% of the width, and the last ones can run over the edge and be
    // clipped.
    for (int i = 0; i < 9; ++i) {
        const double x = (0.08 + 0.11 * i) * w;
        // The remainder scatters the heights without a random source: indexes 0, 1, 2 and 3 give
        // 0, 7, 4 and 1, so the tops lie at 20%, 55%, 40% and 25% of the height. The largest
        // remainder, 9, gives 65%.
        const double y = (0.2 + 0.5 * ((i * 37) % 10) / 10.0) * h;
        // Three sizes in turn, at 4%, 5.5% and 7% of the shorter side but at least 8: on a side of
        // 400 that is 16, 22 and 28.
        const double r = std::max(8.0, std::min(w, h) * (0.04 + 0.015 * (i % 3)));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 22 + 6 * (i % 3)));
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(x, y, r * 2.2, r * 1.4), r * 0.5, r * 0.5);
        // The tail is a triangle whose top edge lies on the bubble's bottom edge, at 1.4 r, with
        // its tip at 1.9 r. Filling closes the open subpath.
        bubble.moveTo(x + r * 0.5, y + r * 1.4);
        bubble.lineTo(x + r * 0.3, y + r * 1.9);
        bubble.lineTo(x + r * 0.9, y + r * 1.4);
        p.drawPath(bubble);
    }
    // The words go where nothing covers them (beside the form card).
    const QRect area = textArea.isValid() ? textArea.intersected(pix.rect()) : pix.rect();
    QFont f;
    f.setBold(true);
    // The title is limited by both the area's width and the picture's height: 480 wide and 400
    // high gives min(80, 100) = 80 px, and the smaller line below becomes 26 px. The lower bounds
    // of 14 and 10 keep the sizes valid when the area is tiny or empty.
    f.setPixelSize(std::max(14, std::min(area.width() / 6, h / 4)));
    p.setFont(f);
    p.setPen(QColor(255, 255, 255, 230));
    // Both lines are centred in shifted rectangles so that they don't overlap. Cutting h/8 from
    // the bottom lifts the title by h/16, and lowering the top by the title's size moves the
    // second line down by half of it: with the numbers above, 25 px up and 40 px down.
    p.drawText(area.adjusted(0, 0, 0, -h / 8), Qt::AlignCenter, QStringLiteral("Parlavox"));
    QFont small = f;
    small.setBold(false);
    small.setPixelSize(std::max(10, f.pixelSize() / 3));
    p.setFont(small);
    p.setPen(QColor(255, 255, 255, 190));
    p.drawText(area.adjusted(0, f.pixelSize(), 0, 0), Qt::AlignCenter, QStringLiteral("Chat en español"));
    return pix;
}

// ---- dialogs ---------------------------------------------------------------------------------

QCoro::Task<std::optional<bool>> showEntryGateDialog(QWidget *parent, AppContainer &container, bool ageConfirmed,
                                                     bool rulesAccepted, bool registeredMode)
{
    // The answer always holds a value here: true on confirming, false on Cancel, Escape or closing
    // the window. True also means both boxes were ticked, since the confirm button is disabled
    // otherwise.
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("entryGateDialog"));
    dialog->setWindowTitle(QStringLiteral("Antes de entrar"));
    auto *layout = new QVBoxLayout(dialog);
    auto *title = new QLabel(QStringLiteral("Antes de entrar"), dialog);
    QFont tf = title->font();
    tf.setPixelSize(18);
    tf.setBold(true);
    title->setFont(tf);
    layout->addWidget(title);
    auto *age = new QCheckBox(QStringLiteral("Confirmo que soy mayor de 14 años"), dialog);
    age->setObjectName(QStringLiteral("gateAge"));
    age->setChecked(ageConfirmed);
    layout->addWidget(age);
    auto *rulesRow = new QHBoxLayout;
    auto *rules = new QCheckBox(dialog);
    rules->setObjectName(QStringLiteral("gateRules"));
    rules->setChecked(rulesAccepted);
    // The rules text is a separate label because a check box does not render rich text links.
    // Clicking the words therefore opens the rules and leaves the box as it was.
    auto *rulesText = new QLabel(QStringLiteral("Acepto las <a href=\"rules\" style=\"text-decoration:underline\">reglas del canal/red</a>"),
                                 dialog);
    rulesText->setObjectName(QStringLiteral("gateRulesLink"));
    rulesRow->addWidget(rules);
    rulesRow->addWidget(rulesText, 1);
    layout->addLayout(rulesRow);
    QObject::connect(rulesText, &QLabel::linkActivated, dialog, [dialog, &container] {
        // Looked up at the click, so the handler in place at that moment is used; with none set
        // the link does nothing. The container must outlive the dialog, as it is captured by
        // reference.
        LoginSeams &seams = loginSeamsProvider(container);
        if (seams.openNetworkRules)
            seams.openNetworkRules(dialog);
    });
    auto *buttons = new QDialogButtonBox(dialog);
    QPushButton *cancel = buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    QPushButton *confirm = buttons->addButton(registeredMode ? QStringLiteral("Conectar") : QStringLiteral("Entrar"),
                                              QDialogButtonBox::AcceptRole);
    cancel->setObjectName(QStringLiteral("gateCancel"));
    // Push buttons in a dialog are auto-default, so a focused Cancel would otherwise take over
    // Enter from the confirm button.
    cancel->setAutoDefault(false);
    confirm->setObjectName(QStringLiteral("gateConfirm"));
    confirm->setDefault(true);
    layout->addWidget(buttons);
    auto refresh = [age, rules, confirm] { confirm->setEnabled(age->isChecked() && rules->isChecked()); };
    QObject::connect(age, &QCheckBox::toggled, dialog, refresh);
    QObject::connect(rules, &QCheckBox::toggled, dialog, refresh);
    // The boxes were preset before the signals were connected, so the first enabled state has to
    // be worked out by hand.
    refresh();
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // While the coroutine is suspended the parent may delete the dialog; the guard then turns null
    // and deleteLater() is skipped.
    QPointer<QDialog> guard(dialog);
    dialog->open();
    // Deleted only once the wait is over: the awaited signal needs its sender.
    auto next = nextSignal(dialog, &QDialog::finished);
    const auto finished = co_await next;
    // A wait that ends without a result counts as a rejection.
    const int result = finished ? std::get<0>(*finished) : int(QDialog::Rejected);
    if (guard)
        guard->deleteLater();
    co_return result == QDialog::Accepted;
}

QCoro::Task<std::optional<QString>> askBouncerCredentials(QWidget *parent)
{
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("bouncerDialog"));
    dialog->setModal(true);
    dialog->setWindowTitle(QStringLiteral("Conexión ZNC"));
    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(new QLabel(QStringLiteral("Introduce tu usuario y contraseña de ZNC:"), dialog));
    layout->addWidget(new QLabel(QStringLiteral("Usuario"), dialog));
    auto *user = new QLineEdit(dialog);
    user->setObjectName(QStringLiteral("bouncerUser"));
    user->setPlaceholderText(QStringLiteral("usuario"));
    layout->addWidget(user);
    layout->addWidget(new QLabel(QStringLiteral("Contraseña"), dialog));
    auto *pass = new QLineEdit(dialog);
    pass->setObjectName(QStringLiteral("bouncerPassword"));
    pass->setPlaceholderText(QStringLiteral("contraseña"));
    pass->setEchoMode(QLineEdit::Password);
    layout->addWidget(pass);
    auto *buttons = new QDialogButtonBox(dialog);
    buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    QPushButton *ok = buttons->addButton(QStringLiteral("Conectar"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("bouncerConnect"));
    layout->addWidget(buttons);
    // Shared by the handler and the coroutine, so it can still be read if the dialog and its
    // handler are gone when the wait ends. It stays without a value unless the input is accepted,
    // which is how cancelling gives none.
    auto answer = std::make_shared<std::optional<QString>>();
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, [dialog, user, pass, answer] {
        // Both fields are trimmed before the check, so blanks alone count as empty and the dialog
        // simply stays open. " ana " with "x1" gives "ana:x1".
        const QString u = user->text().trimmed();
        const QString p = pass->text().trimmed();
        if (u.isEmpty() || p.isEmpty())
            return;
        *answer = u + u':' + p;
        dialog->accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    QPointer<QDialog> guard(dialog);
    dialog->open();
    auto finished = nextSignal(dialog, &QDialog::finished);
    // The result code is not needed: the answer alone tells accepting from cancelling.
    co_await finished;
    if (guard)
        guard->deleteLater();
    co_return *answer;
}

void showThemeDialog(QWidget *parent, AppContainer &container)
{
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("themeDialog"));
    // Nothing waits for this dialog, so it deletes itself on closing; accept() counts as closing
    // for this attribute.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Seleccionar Tema"));
    auto *layout = new QVBoxLayout(dialog);
    auto *title = new QLabel(QStringLiteral("🎨 Seleccionar Tema"), dialog);
    QFont tf = title->font();
    tf.setBold(true);
    tf.setPixelSize(17);
    title->setFont(tf);
    layout->addWidget(title);
    auto *list = new QListWidget(dialog);
    list->setObjectName(QStringLiteral("themeList"));
    ThemeNotifier &themes = themeProvider(container);
    // The current theme is recognised by name and read once, so the tick and bold mark show the
    // state at opening.
    const QString current = themes.state().name;
    const QList<AppTheme> all = builtInThemeList();
    for (const AppTheme &theme : all) {
        QPixmap swatch(48, 48);
        swatch.fill(Qt::transparent);
        QPainter p(&swatch);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(0, 0, 48, 48);
        g.setColorAt(0, toQColor(theme.primary));
        g.setColorAt(1, toQColor(theme.secondary));
        p.setBrush(g);
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(0, 0, 48, 48), 10, 10);
        p.setBrush(toQColor(theme.accent));
        p.setPen(QPen(Qt::white, 2));
        p.drawEllipse(QRectF(12, 12, 24, 24));
        // Painting has to end before the pixmap is copied into the icon; the painter would
        // otherwise still be active on it.
        p.end();
        auto *item = new QListWidgetItem(QIcon(swatch), theme.name + (theme.name == current ? QStringLiteral("  ✓") : QString()));
        if (theme.name == current) {
            QFont f = item->font();
            f.setBold(true);
            item->setFont(f);
            item->setForeground(toQColor(theme.primary));
        }
        list->addItem(item);
    }
    // Matches the swatch size; the style's default icon size is usually smaller and would shrink
    // the swatches.
    list->setIconSize(QSize(48, 48));
    layout->addWidget(list);
    // Rows were added in the order of the theme list, so the row number is also the index into the
    // captured copy. The notifier is captured by reference and must outlive the dialog.
    QObject::connect(list, &QListWidget::itemClicked, dialog, [dialog, list, all, &themes](QListWidgetItem *item) {
        const int row = list->row(item);
        if (row >= 0 && row < all.size())
            themes.setTheme(all[row]);
        dialog->accept();
    });
    dialog->resize(380, 520);
    dialog->open();
}
