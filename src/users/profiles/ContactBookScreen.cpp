/*
 * Shows the contact book as a searchable, filterable list and lets the user edit, export and
 * import it. The book and the private notes live in two notifiers outside the screen; the dialogs
 * and menus here write to those, and their changed signals bring the data back through rebuild()
 * to the group buttons and rebuildRows() to the list. rebuildRows() filters the contacts into
 * m_shown and hands the model the same rows with their notes, so a row number means the same
 * contact in the model, the delegate and the click handler. Rows are painted by a delegate instead
 * of being widgets, and the view reports clicks and keys through a single callback. Exporting and
 * importing are coroutines that may outlive the screen, so they check that it still exists after
 * each wait.
 */
#include "users/profiles/ContactBookScreen.h"

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/FileReader.h"
#include "core/FileWriter.h"
#include "core/Log.h"
#include "irc/SessionNotifiers.h"
#include "screens/chat/ChatScreenProviders.h"
#include "settings/ThemeNotifier.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QAbstractListModel>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// QColor::name() without a format gives "#rrggbb" and leaves the alpha out: 0x80FF0000 becomes
// "#ff0000". The result is meant for style sheets, where a translucent colour would need another
// form.
QString hex(Argb c)
{
    return QColor::fromRgba(c).name();
}

// The letter in the round badge; an empty nick gives "?", so the badge is never blank.
QString initialOf(const QString &nick)
{
    return nick.isEmpty() ? QStringLiteral("?") : nick.left(1).toUpper();
}

// The day in the user's own time zone, so a moment near midnight UTC can show as the day before or
// after. No date gives a dash, which lets callers join the result to other text without a test.
QString dateOf(const std::optional<QDateTime> &t)
{
    return t ? t->toLocalTime().toString(QStringLiteral("dd/MM/yyyy")) : QStringLiteral("—");
}

QLabel *chip(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    // Tags and group names are typed by the user; as plain text, something like "<b>" is shown as
    // written instead of being read as markup.
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(QStringLiteral("font-size:11px;background:rgba(128,128,128,0.2);border-radius:6px;padding:1px 6px;"));
    l->setMinimumHeight(l->fontMetrics().height() + 6);
    return l;
}

} // namespace

// The book's rows are painted from one model: it may hold thousands of
// contacts and every keystroke in the search filters them all again.
class ContactRowsModel final : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;
    // `rows` and `notes` run in parallel: notes[i] belongs to rows[i], and both must have the same
    // length because note() indexes with the same row number as contact(). The swap happens inside
    // a model reset, so the view never sees new rows with old notes. A reset also makes the view
    // forget its current row.
    void setRows(const QList<Contact> &rows, QStringList notes)
    {
        beginResetModel();
        m_rows = rows;
        m_notes = std::move(notes);
        endResetModel();
    }
    // A flat list: a valid parent is one of the rows, and rows have no children.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    // Only the nick goes out through roles, for accessibility tools and the view's keyboard
    // search. The delegate takes everything else straight from contact() and note().
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_rows.size())
            return {};
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return m_rows.at(index.row()).nick;
        return {};
    }
    // No range check here or in note(): the row must come from an index of this model that is
    // still current.
    const Contact &contact(int row) const { return m_rows.at(row); }
    const QString &note(int row) const { return m_notes.at(row); }

private:
    QList<Contact> m_rows;
    QStringList m_notes;
};

namespace {

// Paints a contact as badge, nick, chips, note, message count and "⋮" button. sizeHint() and
// paint() add up the same optional lines separately, so a new line or a changed gap has to go into
// both, or the text gets cut off or sits off centre.
class ContactRowDelegate final : public QStyledItemDelegate
{
public:
    ContactRowDelegate(const ContactRowsModel &model, QObject *parent) : QStyledItemDelegate(parent), m_model(model) {}

    // The "⋮" of a row: its menu.
    static QRect moreRect(const QRect &row) { return QRect(row.right() - 16 - 28, row.center().y() - 14, 28, 28); }

    // The height is 12 px above and below the text, plus the lines this contact really has, and at
    // least 64 px to leave room for the 40 px badge. With a 16 px line, a bare nick gives 12 + 16
    // + 12 = 40, raised to 64; adding a note and a message count gives 12 + 16 + 18 + 18 + 12 =
    // 76.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const Contact &c = m_model.contact(index.row());
        const int line = option.fontMetrics.height();
        int h = 12 + line;
        if (c.group || !c.tags.isEmpty())
            h += 4 + chipHeight(option.font);
        if (!m_model.note(index.row()).isEmpty())
            h += 2 + line;
        if (c.messageCount > 0)
            h += 2 + line;
        return QSize(option.rect.width(), std::max(64, h + 12));
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const Contact &c = m_model.contact(index.row());
        const QRect r = option.rect;
        const QColor text = option.palette.color(QPalette::Text);
        // The painter is shared by all the rows of one repaint, so pen, brush, font and render
        // hints have to be put back by the restore() at the end.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // HasFocus marks the keyboard's current row, which gets the same tint as the hovered one;
        // selection is switched off in this view and can't show it.
        if (option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus)) {
            QColor hover = text;
            hover.setAlphaF(0.06);
            p->fillRect(r, hover);
        }
        const QRect badge(r.left() + 16, r.center().y() - 20, 40, 40);
        p->setPen(Qt::NoPen);
        p->setBrush(QColor(124, 77, 255, 77));
        p->drawEllipse(badge);
        QFont bold = option.font;
        bold.setBold(true);
        p->setFont(bold);
        p->setPen(text);
        p->drawText(badge, Qt::AlignCenter, initialOf(c.nick));

        // QRect::right() is the last pixel inside the rectangle, so 13 leaves a 12 px gap. In a
        // row 400 px wide starting at 0, the badge covers 16 to 55, the text starts at 68, the "⋮"
        // starts at 399 - 16 - 28 = 355, and the text width is 355 - 8 - 68 = 279.
        const int x = badge.right() + 13;
        const QRect more = moreRect(r);
        const int width = more.left() - 8 - x;
        const QFontMetrics boldMetrics(bold);
        const int line = option.fontMetrics.height();
        const QString &note = m_model.note(index.row());
        const bool chipsShown = c.group || !c.tags.isEmpty();
        // The text height without the margins of sizeHint(), used to centre the block. In a 64 px
        // row holding just a 16 px nick, y starts at (64 - 16) / 2 = 24 below the top.
        const int content = line + (chipsShown ? 4 + chipHeight(option.font) : 0) + (note.isEmpty() ? 0 : 2 + line)
                            + (c.messageCount > 0 ? 2 + line : 0);
        int y = r.top() + (r.height() - content) / 2;
        p->drawText(QRect(x, y, width, line), Qt::AlignLeft | Qt::AlignVCenter,
                    boldMetrics.elidedText(c.nick + (c.isFavorite ? QStringLiteral(" ★") : QString()), Qt::ElideRight, width));
        y += line;
        if (chipsShown) {
            y += 4;
            QFont small = option.font;
            small.setPixelSize(11);
            const QFontMetrics sm(small);
            p->setFont(small);
            const int ch = chipHeight(option.font);
            int cx = x;
            // The group is drawn as the first chip, so it is the last to be lost when space runs
            // out.
            QStringList chips = c.tags;
            if (c.group)
                chips.prepend(*c.group);
            for (const QString &label : std::as_const(chips)) {
                const int cw = sm.horizontalAdvance(label) + 12;
                // Stops at the first chip that doesn't fit, even if a later one is shorter, so the
                // chips shown are always the beginning of the list. With x = 68 and a width of 279
                // the limit is 347: chips 100 px wide end at 168 and 274, and a third would end at
                // 380 and is left out.
                if (cx + cw > x + width)
                    break;
                p->setPen(Qt::NoPen);
                p->setBrush(QColor(128, 128, 128, 51));
                p->drawRoundedRect(QRect(cx, y, cw, ch), 6, 6);
                p->setPen(text);
                p->drawText(QRect(cx, y, cw, ch), Qt::AlignCenter, label);
                cx += cw + 6;
            }
            y += ch;
        }
        // The painter still has the bold font of the nick or the small one of the chips; the
        // message count below relies on the base font.
        p->setFont(option.font);
        if (!note.isEmpty()) {
            y += 2;
            QFont italic = option.font;
            italic.setItalic(true);
            p->setFont(italic);
            // simplified() turns line breaks and runs of spaces into single spaces, since a note
            // can have many lines and the row keeps room for one.
            p->drawText(QRect(x, y, width, line), Qt::AlignLeft | Qt::AlignVCenter,
                        QFontMetrics(italic).elidedText(QStringLiteral("📝 ") + note.simplified(), Qt::ElideRight, width));
            p->setFont(option.font);
            y += line;
        }
        if (c.messageCount > 0) {
            y += 2;
            p->drawText(QRect(x, y, width, line), Qt::AlignLeft | Qt::AlignVCenter,
                        option.fontMetrics.elidedText(QString::number(c.messageCount) + QStringLiteral(" mensajes · desde ")
                                                          + dateOf(c.firstMet),
                                                      Qt::ElideRight, width));
        }
        QColor frame = text;
        frame.setAlphaF(0.3);
        p->setPen(frame);
        p->setBrush(Qt::NoBrush);
        // Moved in by half a pixel so that the antialiased 1 px frame falls on whole pixels
        // instead of being smeared over two.
        p->drawRoundedRect(QRectF(more).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        p->setPen(text);
        p->drawText(more, Qt::AlignCenter, QStringLiteral("⋮"));
        p->restore();
    }

private:
    // Measured once per font: sizeHint runs for every row on each keystroke.
    int chipHeight(const QFont &base) const
    {
        // -1 means not measured yet. The font is compared as well, so a changed view font is
        // measured again. The fields are mutable because both callers are const.
        if (m_chipHeight < 0 || base != m_chipFont) {
            QFont small = base;
            small.setPixelSize(11);
            m_chipFont = base;
            m_chipHeight = QFontMetrics(small).height() + 6;
        }
        return m_chipHeight;
    }
    // A reference, not owned: the model has to outlive the delegate.
    const ContactRowsModel &m_model;
    mutable QFont m_chipFont;
    mutable int m_chipHeight = -1;
};

// A click on a row opens its details, on its "⋮" its menu; Enter opens the
// details of the current row, the menu key its menu.
class ContactRowsView final : public QListView
{
public:
    using QListView::QListView;
    // `onMore` says whether the menu is wanted instead of the details, and `global` is a screen
    // position for that menu. It may be left empty, in which case clicks and keys keep the list's
    // normal behaviour.
    std::function<void(int row, bool onMore, QPoint global)> open;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        const QPoint pos = event->position().toPoint();
        // Looked up before the base class handles the release; the callback runs after it, when
        // the view has finished its own mouse work. A release on the empty area below the rows
        // gives an invalid index and opens nothing.
        const QModelIndex index = indexAt(pos);
        QListView::mouseReleaseEvent(event);
        // visualRect() and the event position are both in viewport coordinates, and moreRect() is
        // the function paint() uses, so the area that reacts is the button as drawn.
        if (event->button() == Qt::LeftButton && index.isValid() && open)
            open(index.row(), ContactRowDelegate::moreRect(visualRect(index)).contains(pos), event->globalPosition().toPoint());
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        const QModelIndex index = currentIndex();
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        if (index.isValid() && open && (enter || event->key() == Qt::Key_Menu)) {
            // A key has no pointer position, so the menu is placed at the middle of the row's "⋮".
            // The rectangle is in viewport coordinates and has to be mapped from the viewport, not
            // from the view.
            open(index.row(), !enter, viewport()->mapToGlobal(ContactRowDelegate::moreRect(visualRect(index)).center()));
            return;
        }
        QListView::keyPressEvent(event);
    }
};

} // namespace

// ---- text dialog ---------------------------------------------------------------------

ContactTextDialog::ContactTextDialog(const QString &title, const QString &label, const QString &confirmText,
                                     const QString &text, std::function<bool(const QString &)> confirm, QWidget *parent,
                                     bool multiLine)
    : QDialog(parent), m_confirm(std::move(confirm))
{
    setObjectName(QStringLiteral("contactTextDialog"));
    setWindowTitle(title);
    auto *col = new QVBoxLayout(this);
    auto *t = new QLabel(title, this);
    t->setTextFormat(Qt::PlainText);
    t->setStyleSheet(QStringLiteral("font-size:18px;font-weight:bold;"));
    col->addWidget(t);
    // m_field holds either editor, and text() and setText() find out which one by its type. In the
    // multi-line form `label` becomes the placeholder and Return adds a line, so only the button
    // confirms; in the single-line form Return confirms too.
    if (multiLine) {
        auto *edit = new QPlainTextEdit(text, this);
        edit->setPlaceholderText(label);
        edit->setFixedHeight(90);
        m_field = edit;
    } else {
        col->addWidget(new QLabel(label, this));
        auto *edit = new QLineEdit(text, this);
        connect(edit, &QLineEdit::returnPressed, this, &ContactTextDialog::confirm);
        m_field = edit;
    }
    col->addWidget(m_field);
    m_error = new QLabel(this);
    m_error->setStyleSheet(QStringLiteral("color:#F44336;"));
    m_error->hide();
    col->addWidget(m_error);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    // Push buttons in a QDialog are auto-default, and Return in the line edit would then click one
    // of them as well as emit returnPressed. With that off on both buttons, confirm() runs once
    // per Return.
    cancel->setAutoDefault(false);
    auto *ok = new QPushButton(confirmText, this);
    ok->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ok, &QPushButton::clicked, this, &ContactTextDialog::confirm);
    row->addWidget(cancel);
    row->addWidget(ok);
    col->addLayout(row);
}

QString ContactTextDialog::text() const
{
    if (auto *line = qobject_cast<QLineEdit *>(m_field))
        return line->text();
    // The constructor makes only these two kinds of editor, so whatever isn't a QLineEdit is a
    // QPlainTextEdit. A third kind would need its own branch here and in setText().
    return static_cast<QPlainTextEdit *>(m_field)->toPlainText();
}

void ContactTextDialog::setText(const QString &text)
{
    if (auto *line = qobject_cast<QLineEdit *>(m_field))
        line->setText(text);
    else
        static_cast<QPlainTextEdit *>(m_field)->setPlainText(text);
}

// The callback both checks and applies the text. When it returns false the dialog stays open with
// the input untouched, and the callback may have shown a message through error().
void ContactTextDialog::confirm()
{
    if (m_confirm(text()))
        accept();
}

// ---- screen --------------------------------------------------------------------------

ContactBookScreen::ContactBookScreen(AppContainer &container, ContactBookHost host, QWidget *parent)
    : QWidget(parent), m_container(container), m_host(std::move(host)), m_book(contactBookProvider(container)),
      m_notes(privateNotesProvider(container))
{
    setObjectName(QStringLiteral("contactBookScreen"));
    // The host may supply its own path pickers; without them the system's file dialogs are used.
    // Either way an empty path means the user cancelled, and both exportContactBook() and
    // importContactBook() stop there.
    if (!m_host.savePath)
        m_host.savePath = [this](const QString &suggested) {
            return QFileDialog::getSaveFileName(this, QStringLiteral("Exportar libreta"), suggested, QStringLiteral("JSON (*.json)"));
        };
    if (!m_host.openPath)
        m_host.openPath = [this] {
            return QFileDialog::getOpenFileName(this, QStringLiteral("Importar libreta"), QString(), QStringLiteral("JSON (*.json)"));
        };
    const AppTheme theme = themeProvider(container).state();
    const QString onPrimary = hex(contrastingTextColor(theme.primary));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("contactBookBar"));
    bar->setProperty("pageTitle", true);   // under a page bar that names it, its actions move there
    bar->setStyleSheet(QStringLiteral("#contactBookBar{background:%1;} #contactBookBar QLabel, #contactBookBar QToolButton{color:%2;border:none;font-size:16px;}")
                           .arg(hex(theme.primary), onPrimary));
    auto *barRow = new QHBoxLayout(bar);
    auto *title = new QLabel(QStringLiteral("Libreta social"), bar);
    title->setStyleSheet(QStringLiteral("font-weight:bold;font-size:18px;"));
    barRow->addWidget(title, 1);
    barRow->addStretch(1);   // the actions stay at the end without the title
    m_star = new QToolButton(bar);
    m_star->setText(QStringLiteral("☆"));
    m_star->setToolTip(QStringLiteral("Solo favoritos"));
    connect(m_star, &QToolButton::clicked, this, [this] { setFavouritesOnly(!m_favouritesOnly); });
    auto *group = new QToolButton(bar);
    group->setText(QStringLiteral("🗂"));
    group->setToolTip(QStringLiteral("Nuevo grupo"));
    connect(group, &QToolButton::clicked, this, [this] { showNewGroupDialog(); });
    auto *add = new QToolButton(bar);
    add->setText(QStringLiteral("＋"));
    add->setToolTip(QStringLiteral("Añadir contacto"));
    connect(add, &QToolButton::clicked, this, [this] { showAddContactDialog(); });
    auto *more = new QToolButton(bar);
    more->setText(QStringLiteral("⋮"));
    more->setToolTip(QStringLiteral("Más opciones"));
    more->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(more);
    menu->addAction(QStringLiteral("Exportar JSON"), this, &ContactBookScreen::exportContactBook);
    menu->addAction(QStringLiteral("Importar JSON"), this, &ContactBookScreen::importContactBook);
    more->setMenu(menu);
    for (QToolButton *b : {m_star, group, add, more})
        barRow->addWidget(b);
    outer->addWidget(bar);

    auto *body = new QWidget(this);
    auto *col = new QVBoxLayout(body);
    m_search = new QLineEdit(body);
    m_search->setPlaceholderText(QStringLiteral("🔍 Buscar por nick, tag o nota…"));
    // Typing changes only which rows are shown, so the group buttons are left alone instead of
    // being rebuilt on every keystroke.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &t) {
        m_searchText = t;
        rebuildRows();
    });
    col->addWidget(m_search);
    m_groups = new QWidget(body);
    m_groupsLayout = new QHBoxLayout(m_groups);
    m_groupsLayout->setContentsMargins(0, 0, 0, 0);
    m_groups->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    col->addWidget(m_groups);
    m_rows = new ContactRowsModel(this);
    auto *view = new ContactRowsView(body);
    view->setObjectName(QStringLiteral("contactRows"));
    view->setModel(m_rows);
    // A view doesn't take ownership of its delegate, so the view is given as its parent to have it
    // deleted along with it.
    view->setItemDelegate(new ContactRowDelegate(*m_rows, view));
    view->setFrameShape(QFrame::NoFrame);
    // This turns off selection only; the view still keeps a current row, which Return and the menu
    // key act on.
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Lets the view follow the pointer with no button pressed, which the delegate needs to receive
    // the hover state.
    view->setMouseTracking(true);
    view->viewport()->setAttribute(Qt::WA_Hover);
    view->setStyleSheet(QStringLiteral("QListView{background:transparent;}"));
    view->open = [this](int row, bool onMore, QPoint global) {
        if (row < 0 || row >= m_shown.size())
            return;
        // Copied out of m_shown before anything opens: an action may change the book and replace
        // m_shown, while the menus and dialogs must keep referring to the same contact. That is
        // also why they take a nick and not a row number.
        const QString nick = m_shown.at(row).nick;
        if (onMore)
            contactMenu(nick)->popup(global);
        else
            showContactDetailsSheet(nick);
    };
    m_view = view;
    col->addWidget(view, 1);
    m_empty = new QLabel(body);
    m_empty->setAlignment(Qt::AlignCenter);
    // In the list's place: the whole list area, the text in its middle.
    col->addWidget(m_empty, 1);
    outer->addWidget(body, 1);

    // Notes are part of the rows, so a change in either notifier refreshes the screen. Editing
    // code therefore never updates the list itself; it writes to the notifier and leaves the rest
    // to this signal.
    connect(&m_book, &NotifierBase::changed, this, &ContactBookScreen::rebuild);
    connect(&m_notes, &NotifierBase::changed, this, &ContactBookScreen::rebuild);
    rebuild();
}

// Rebuilds the buttons too: a checkable button toggles itself when clicked, and rebuild() makes
// the checks agree with m_group again. No value means all contacts.
void ContactBookScreen::setGroupFilter(const std::optional<QString> &group)
{
    m_group = group;
    rebuild();
}

void ContactBookScreen::setFavouritesOnly(bool on)
{
    m_favouritesOnly = on;
    m_star->setText(on ? QStringLiteral("★") : QStringLiteral("☆"));
    rebuild();
}

QStringList ContactBookScreen::shownNicks() const
{
    QStringList out;
    for (const Contact &c : m_shown)
        out.append(c.nick);
    return out;
}

QString ContactBookScreen::emptyText() const
{
    // isHidden() tells whether the label itself was hidden, unlike isVisible(), which is also
    // false while the whole screen isn't on display. The answer is thus right even before the
    // screen is shown.
    return m_empty->isHidden() ? QString() : m_empty->text();
}

void ContactBookScreen::rebuild()
{
    const ContactBook &book = m_book.state();
    // Group buttons.
    // Later, not now: the button or menu that changed the book may be running.
    auto dropAll = [](QLayout *layout) {
        // takeAt() hands the layout item over to the caller, so it is deleted here, while its
        // widget waits for the event loop. Hiding the widget at once keeps old buttons from
        // appearing beside the new ones until then. The stretch at the end has no widget.
        while (QLayoutItem *item = layout->takeAt(0)) {
            if (QWidget *w = item->widget()) {
                w->hide();
                w->deleteLater();
            }
            delete item;
        }
    };
    dropAll(m_groupsLayout);
    m_groups->setVisible(!book.groups.isEmpty());
    if (!book.groups.isEmpty()) {
        QList<std::optional<QString>> values{std::nullopt};
        for (const QString &g : book.groups)
            values.append(g);
        for (const auto &v : values) {
            auto *b = new QPushButton(v.value_or(QStringLiteral("Todos")), m_groups);
            b->setCheckable(true);
            b->setChecked(m_group == v || (!v && (!m_group || m_group->isEmpty())));
            connect(b, &QPushButton::clicked, this, [this, v] { setGroupFilter(v); });
            m_groupsLayout->addWidget(b);
        }
        m_groupsLayout->addStretch(1);
    }
    rebuildRows();
}

// Brings m_shown, the model and the empty text in line with the current search, group and
// favourites filters. All three must change together, because the click handler reads m_shown by
// the row number the view gives it.
void ContactBookScreen::rebuildRows()
{
    const ContactBook &book = m_book.state();
    m_shown = shownContacts(book.contacts, m_searchText, m_group, m_favouritesOnly);
    QStringList notes;
    notes.reserve(m_shown.size());
    // Notes are fetched once per rebuild, in the order of m_shown, so that painting and measuring
    // rows don't have to look them up.
    for (const Contact &c : std::as_const(m_shown))
        notes.append(m_notes.noteOf(c.nick));
    m_rows->setRows(m_shown, std::move(notes));
    // The list and the label take the same place in the layout, so exactly one of them may be
    // visible. The label's text tells a book with no contacts from filters that match none.
    m_view->setVisible(!m_shown.isEmpty());
    if (m_shown.isEmpty()) {
        m_empty->setText(book.contacts.isEmpty() ? QStringLiteral("Aún no tienes contactos.\nToca + para añadir el primero.")
                                                 : QStringLiteral("Sin resultados"));
        m_empty->show();
    } else {
        m_empty->hide();
    }
}

// Builds the menu without showing it; the caller pops it up. Since it deletes itself when closed,
// the pointer must not be kept after that.
QMenu *ContactBookScreen::contactMenu(const QString &nick)
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("contactMenu"));
    // Gone once closed: an action may have changed the book under it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // keys[i] goes with items[i] from menuItems(): the labels vary with the contact, the keys
    // don't. An entry added, removed or moved in one list needs the same change in the other, or a
    // label would run the wrong action.
    const QStringList keys{QStringLiteral("note"), QStringLiteral("favorite"), QStringLiteral("group"), QStringLiteral("tag"),
                           QStringLiteral("query"), QStringLiteral("delete")};
    const QStringList items = menuItems(nick);
    for (int i = 0; i < keys.size(); ++i) {
        const QString key = keys[i];
        menu->addAction(items[i], this, [this, nick, key] { handleContactAction(nick, key); });
    }
    return menu;
}

QStringList ContactBookScreen::menuItems(const QString &nick) const
{
    // find() gives null for a nick that isn't in the book; such a nick is treated as not a
    // favourite.
    const Contact *c = m_book.state().find(nick);
    const bool favourite = c && c->isFavorite;
    return {m_notes.noteOf(nick).isEmpty() ? QStringLiteral("Añadir nota") : QStringLiteral("Editar nota"),
            favourite ? QStringLiteral("Quitar favorito") : QStringLiteral("Marcar favorito"), QStringLiteral("Asignar grupo"),
            QStringLiteral("Añadir tag"), QStringLiteral("Abrir privado"), QStringLiteral("Eliminar")};
}

// The dialogs only open here and do their change later, when confirmed; the favourite and delete
// actions take effect at once, with no question asked. An unknown key does nothing.
void ContactBookScreen::handleContactAction(const QString &nick, const QString &key)
{
    if (key == u"note")
        showContactNoteDialog(nick);
    else if (key == u"favorite")
        m_book.toggleFavorite(nick);
    else if (key == u"group")
        showContactGroupDialog(nick);
    else if (key == u"tag")
        showContactTagDialog(nick);
    else if (key == u"query")
        openPrivate(nick);
    else if (key == u"delete")
        m_book.removeContact(nick);
}

void ContactBookScreen::openPrivate(const QString &nick)
{
    // Contacts are nicks: a channel or a list of users is never opened.
    if (!isValidContactNick(nick)) {
        m_host.snack(QStringLiteral("Nick no válido"), 2000);
        return;
    }
    // Both conversation states get the nick in lower case, so "Ana" and "ANA" lead to the same
    // conversation. They are set before the host is asked to close the screen.
    currentConversationProvider(m_container).setState(nick.toLower());
    lastConversationProvider(m_container).setState(nick.toLower());
    m_host.close();
}

QDialog *ContactBookScreen::showAddContactDialog()
{
    // The callback has to reach the dialog's error label, but it is created before the dialog
    // exists. It shares this holder, which is filled in right after construction; the QPointer
    // inside neither owns the dialog nor dangles once it is gone.
    auto self = std::make_shared<QPointer<ContactTextDialog>>();
    auto *dialog = new ContactTextDialog(QStringLiteral("Añadir contacto"), QStringLiteral("Nick"), QStringLiteral("Añadir"), {},
                                         [this, self](const QString &text) {
                                             const QString nick = text.trimmed();
                                             // An empty nick just keeps the dialog open, while an
                                             // invalid one also shows the message.
                                             if (nick.isEmpty())
                                                 return false;
                                             if (!isValidContactNick(nick)) {
                                                 if (*self) {
                                                     (*self)->error()->setText(QStringLiteral("Nick no válido"));
                                                     (*self)->error()->show();
                                                 }
                                                 return false;
                                             }
                                             Contact c;
                                             c.nick = nick;
                                             c.firstMet = clockProvider(m_container).now().toLocalTime();
                                             m_book.addContact(c);
                                             return true;
                                         },
                                         this);
    *self = dialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once instead of waiting for an answer, so the caller gets a dialog that is
    // still on screen. It deletes itself on closing, as the other dialogs of this screen do.
    dialog->open();
    return dialog;
}

QDialog *ContactBookScreen::showNewGroupDialog()
{
    auto *dialog = new ContactTextDialog(QStringLiteral("Nuevo grupo"), QStringLiteral("Nombre del grupo"), QStringLiteral("Crear"), {},
                                         [this](const QString &text) {
                                             // A blank name keeps the dialog open; otherwise the
                                             // name is stored without the spaces around it.
                                             if (text.trimmed().isEmpty())
                                                 return false;
                                             m_book.addGroup(text.trimmed());
                                             return true;
                                         },
                                         this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

QDialog *ContactBookScreen::showContactTagDialog(const QString &nick)
{
    auto *dialog = new ContactTextDialog(QStringLiteral("Tag para ") + nick, QStringLiteral("Tag (p.ej. \"vet\")"),
                                         QStringLiteral("Añadir"), {},
                                         [this, nick](const QString &text) {
                                             // Unlike the new-group dialog, confirming a blank tag
                                             // closes this one and leaves the contact unchanged.
                                             if (!text.trimmed().isEmpty())
                                                 m_book.addTag(nick, text.trimmed());
                                             return true;
                                         },
                                         this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

QDialog *ContactBookScreen::showContactNoteDialog(const QString &nick)
{
    auto *dialog = new ContactTextDialog(QStringLiteral("Nota sobre ") + nick, QStringLiteral("Solo tú ves esta nota…"),
                                         QStringLiteral("Guardar"), m_notes.noteOf(nick),
                                         [this, nick](const QString &text) {
                                             // The note is saved in the notes notifier for any
                                             // nick, and also in the contact itself if the nick is
                                             // in the book. The contact is copied, changed and
                                             // handed back because state() is read-only here. A
                                             // note of only spaces becomes no note in the contact;
                                             // other text keeps its spaces and line breaks.
                                             m_notes.setNote(nick, text);
                                             if (const Contact *c = m_book.state().find(nick)) {
                                                 Contact changed = *c;
                                                 changed.notes = text.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(text);
                                                 m_book.updateContact(changed);
                                             }
                                             return true;
                                         },
                                         this, true);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

QDialog *ContactBookScreen::showContactGroupDialog(const QString &nick)
{
    auto *dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("contactGroupDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Grupo de ") + nick);
    auto *col = new QVBoxLayout(dialog);
    auto *title = new QLabel(QStringLiteral("Grupo de ") + nick, dialog);
    title->setTextFormat(Qt::PlainText);
    title->setStyleSheet(QStringLiteral("font-size:18px;font-weight:bold;"));
    col->addWidget(title);
    auto *list = new QListWidget(dialog);
    const Contact *c = m_book.state().find(nick);
    const std::optional<QString> current = c ? c->group : std::nullopt;
    list->addItem((current ? QString() : QStringLiteral("✔ ")) + QStringLiteral("(sin grupo)"));
    // A copy, which the click handler keeps as well: the rows on screen go on matching it even if
    // the book's groups change while the dialog is open.
    const QStringList groups = m_book.state().groups;
    for (const QString &g : groups)
        list->addItem((current == g ? QStringLiteral("✔ ") : QString()) + g);
    connect(list, &QListWidget::itemClicked, dialog, [this, dialog, list, groups, nick](QListWidgetItem *item) {
        const int row = list->row(item);
        // Row 0 is "(sin grupo)" and the groups start at row 1, hence the - 1: with groups Amigos
        // and Trabajo, row 2 gives groups[1], Trabajo. The row number is used and not the item's
        // text, because that may carry the "✔ " mark.
        m_book.setGroup(nick, row == 0 ? std::nullopt : std::optional<QString>(groups.value(row - 1)));
        dialog->accept();
    });
    col->addWidget(list);
    dialog->open();
    return dialog;
}

// Returns null and shows nothing when the nick is no longer in the book, so callers have to test
// the result.
QDialog *ContactBookScreen::showContactDetailsSheet(const QString &nick)
{
    const Contact *found = m_book.state().find(nick);
    if (!found)
        return nullptr;
    // Copied, because `found` points into the book's state, which may be replaced by a later
    // change.
    const Contact c = *found;
    auto *sheet = new QDialog(this);
    sheet->setObjectName(QStringLiteral("contactDetailsSheet"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    auto *col = new QVBoxLayout(sheet);
    auto *head = new QHBoxLayout;
    auto *badge = new QLabel(initialOf(c.nick), sheet);
    badge->setFixedSize(56, 56);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(QStringLiteral("background:rgba(124,77,255,0.3);border-radius:28px;font-size:24px;font-weight:bold;"));
    head->addWidget(badge);
    auto *name = new QLabel(c.nick, sheet);
    name->setTextFormat(Qt::PlainText);
    name->setStyleSheet(QStringLiteral("font-weight:bold;font-size:18px;"));
    head->addWidget(name, 1);
    auto *star = new QToolButton(sheet);
    star->setText(c.isFavorite ? QStringLiteral("★") : QStringLiteral("☆"));
    star->setToolTip(QStringLiteral("Favorito"));
    connect(star, &QToolButton::clicked, this, [this, nick] { m_book.toggleFavorite(nick); });
    head->addWidget(star);
    col->addLayout(head);
    if (c.firstMet)
        col->addWidget(new QLabel(QStringLiteral("Conocido desde ") + dateOf(c.firstMet), sheet));
    if (c.messageCount > 0)
        col->addWidget(new QLabel(QString::number(c.messageCount) + QStringLiteral(" mensajes intercambiados"), sheet));
    if (c.group)
        col->addWidget(chip(QStringLiteral("Grupo: ") + *c.group, sheet));
    for (const QString &t : c.tags)
        col->addWidget(chip(t, sheet));
    const QString note = m_notes.noteOf(nick);
    if (!note.isEmpty()) {
        col->addWidget(new QLabel(QStringLiteral("<b>Nota privada</b>"), sheet));
        auto *n = new QLabel(note, sheet);
        // The heading above is fixed markup, but the note is the user's own text and is shown
        // exactly as typed.
        n->setTextFormat(Qt::PlainText);
        n->setWordWrap(true);
        col->addWidget(n);
    }
    auto *row = new QHBoxLayout;
    auto *edit = new QPushButton(QStringLiteral("Editar nota"), sheet);
    auto *query = new QPushButton(QStringLiteral("Abrir privado"), sheet);
    connect(edit, &QPushButton::clicked, this, [this, sheet, nick] {
        // The sheet goes first so that the next dialog doesn't open on top of it. Deletion on
        // close is deferred to the event loop, so the button whose click is being handled still
        // exists until the handler returns.
        sheet->close();
        showContactNoteDialog(nick);
    });
    connect(query, &QPushButton::clicked, this, [this, sheet, nick] {
        sheet->close();
        openPrivate(nick);
    });
    row->addWidget(edit);
    row->addWidget(query);
    col->addLayout(row);
    sheet->open();
    return sheet;
}

QCoro::Task<> ContactBookScreen::exportContactBook()
{
    // Taken before the file dialog opens and used for both the suggested name and the document, so
    // the two carry the same time however long the user takes to choose. The name has the
    // milliseconds since 1970, which keeps successive exports apart.
    const QDateTime now = clockProvider(m_container).now();
    const QString suggested = QStringLiteral("parlavox_libreta_") + QString::number(now.toMSecsSinceEpoch()) + QStringLiteral(".json");
    const QString path = m_host.savePath(suggested);
    if (path.isEmpty())
        co_return;
    // The document is made here, from the book as it is now; the disk is the writer's.
    const QByteArray bytes = m_book.exportDocument(now);
    FileWriter::Options options;
    options.makeFolders = false;   // the picked folder, or nothing
    // Host and screen pointer are set aside before the wait, because the screen may be closed
    // while the file is being written. After the wait nothing may touch a member until `self` has
    // been tested.
    ContactBookHost host = m_host;
    QPointer<ContactBookScreen> self(this);
    // Named, not a temporary of the awaited call (GCC 12 destroys those twice).
    FileWriter::CheckedProducer produce = [bytes](QString *) -> std::optional<QByteArray> { return bytes; };
    QCoro::Task<FileWriter::Outcome> write = userFilesWriterProvider(m_container).writeFile(path, std::move(produce), options);
    const FileWriter::Outcome done = co_await std::move(write);
    if (!self)
        co_return;
    if (!done.ok) {
        // The log gets the path and the writer's error; the user gets a short message, through
        // errorSnack if the host has one and through the plain snack otherwise.
        Log::warn(u"Libreta", QStringLiteral("No se pudo guardar la libreta en ") + path + QStringLiteral(": ") + done.error);
        if (host.errorSnack)
            host.errorSnack(QStringLiteral("No se pudo guardar la libreta"), 4000);
        else
            host.snack(QStringLiteral("No se pudo guardar la libreta"), 4000);
        co_return;
    }
    host.snack(QStringLiteral("Libreta exportada (JSON)"), 4000);
}

QCoro::Task<> ContactBookScreen::importContactBook()
{
    const QString path = m_host.openPath();
    if (path.isEmpty())
        co_return;
    // Reading is a wait as well, so the same rule holds: `self` comes first in the test below,
    // before m_host or m_book is used.
    QPointer<ContactBookScreen> self(this);
    QCoro::Task<std::optional<QByteArray>> read = readFileBytes(path);
    const std::optional<QByteArray> bytes = co_await std::move(read);
    // A closed screen, a failed read and an empty file all end the import here, with the book
    // unchanged and no message.
    if (!self || !bytes || bytes->isEmpty())
        co_return;
    // The import runs first and its result is turned into the text to show, so the message tells
    // what happened to this document.
    m_host.snack(ContactBookNotifier::importMessage(m_book.importDocument(*bytes)), 4000);
}
