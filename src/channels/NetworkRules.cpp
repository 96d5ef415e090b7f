/*
 * Builds a scrollable, themed page from fixed Spanish texts and puts it on a window's navigator.
 * The constructor lays out a coloured bar above one card and turns the constant texts into labels
 * collected in m_texts, the list that then drives layout order, plain-text export and styling.
 * Colours come from m_theme, a copy refreshed when the theme notifier reports a change; restyle()
 * then rebuilds the style sheets and paintEvent() redraws the background. openNetworkRules()
 * creates the page, wires its back signal to the navigator and keeps a calling dialog hidden until
 * the page is destroyed.
 */
#include "channels/NetworkRules.h"

#include "core/AppContainer.h"
#include "core/ui/Navigator.h"
#include "settings/ThemeNotifier.h"

#include <QDialog>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// One block of rules: the title becomes a label of its own, and the lines are merged into a single
// bulleted label below it.
struct RulesSection {
    QString title;
    QStringList lines;
};

const QString kHeading = QStringLiteral("Reglas básicas del canal y de la red");
const QString kIntro = QStringLiteral("El uso de Parlavox implica la aceptación de estas normas. El staff podrá tomar medidas "
                                      "(avisos, expulsiones temporales o permanentes) cuando se incumplan.");
const QString kClosing = QStringLiteral("Estas normas pueden ampliarse o modificarse. Consulta periódicamente la web oficial "
                                        "de Parlavox para la versión actualizada.");

// The rule texts in display order, built on the first call and returned by reference afterwards.
// The numbers are typed into the titles, so inserting or moving a section means renumbering them
// by hand.
const QList<RulesSection> &sections()
{
    static const QList<RulesSection> all = {
        {QStringLiteral("1. Respeto y convivencia"),
         {QStringLiteral("No se permiten insultos, acoso, amenazas ni ataques personales."),
          QStringLiteral("No se toleran comentarios racistas, sexistas, homófobos o de odio."),
          QStringLiteral("Respeta a otros usuarios, al staff y a los canales.")}},
        {QStringLiteral("2. Contenido inapropiado"),
         {QStringLiteral("Prohibido contenido ilegal, violento o que promueva actividades delictivas."),
          QStringLiteral("El contenido sexual explícito solo está permitido en canales marcados +18."),
          QStringLiteral("No se permite compartir datos personales de terceros sin su consentimiento.")}},
        {QStringLiteral("3. SPAM, publicidad y flood"),
         {QStringLiteral("No hagas spam de webs, servicios o canales sin permiso de la administración."),
          QStringLiteral("Evita repetir el mismo mensaje muchas veces (flood) o escribir en mayúsculas de forma abusiva."),
          QStringLiteral("No se permiten bots no autorizados.")}},
        {QStringLiteral("4. Nicks, identidades y suplantaciones"),
         {QStringLiteral("No uses nicks ofensivos o que puedan inducir a error (por ejemplo, nicks similares a los del staff)."),
          QStringLiteral("Está prohibido suplantar a otros usuarios o a miembros del equipo."),
          QStringLiteral("Se recomienda registrar tu nick para proteger tu identidad.")}},
        {QStringLiteral("5. Menores de edad"),
         {QStringLiteral("El acceso a canales +18 está restringido a usuarios mayores de edad."),
          QStringLiteral("Cualquier conducta de riesgo con menores será motivo de expulsión inmediata y, si procede, de "
                         "denuncia ante las autoridades.")}},
        {QStringLiteral("6. Seguridad y sentido común"),
         {QStringLiteral("No compartas tus contraseñas ni datos sensibles."),
          QStringLiteral("Desconfía de enlaces sospechosos o ficheros que te envíen usuarios desconocidos."),
          QStringLiteral("Si detectas comportamientos peligrosos o ilegales, avisa al staff.")}},
        {QStringLiteral("7. Autoridad del staff"),
         {QStringLiteral("Los operadores de canal y administradores de la red pueden tomar decisiones para garantizar el "
                         "buen ambiente."),
          QStringLiteral("Sus indicaciones deben respetarse. Si no estás de acuerdo, puedes exponerlo con educación o "
                         "contactar con otro miembro del staff.")}},
    };
    return all;
}

// Puts a bullet before each line and joins them with newlines: {"a", "b"} gives "• a\n• b", with
// no newline at the end. An empty list gives an empty string.
QString bulletBlock(const QStringList &lines)
{
    QStringList out;
    for (const QString &l : lines)
        out << QStringLiteral("• ") + l;
    return out.join(QLatin1Char('\n'));
}

// Plain text shown with a line height of 1.5.
QLabel *paragraph(const QString &text, const QString &role, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // The role is stored as the object name, which restyle() reads back to choose colour and font.
    // Several labels share a role, so the name does not identify a single label.
    label->setObjectName(role);
    label->setWordWrap(true);
    // Rich text is needed because the line height is set through an HTML style; a plain-text label
    // would show the tags literally.
    label->setTextFormat(Qt::RichText);
    // Keeps the source text beside the generated HTML, since text() would return the markup.
    // plainText() reads this property.
    label->setProperty("plain", text);
    // Escaping has to come before the newline replacement; the other way round, the inserted <br>
    // tags would be escaped too and appear as text.
    QString html = text.toHtmlEscaped();
    html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    label->setText(QStringLiteral("<div style=\"line-height:150%;\">") + html + QStringLiteral("</div>"));
    return label;
}

} // namespace

// The theme is copied in the initialiser list, but the widget pointers are set only in the body.
// restyle() dereferences the bar, the card and the labels, so it must not run before they all
// exist.
NetworkRulesScreen::NetworkRulesScreen(AppContainer &container, QWidget *parent)
    : QWidget(parent), m_container(container), m_theme(themeProvider(container).state())
{
    setObjectName(QStringLiteral("networkRulesScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_bar = new QFrame(this);
    m_bar->setObjectName(QStringLiteral("networkRulesBar"));
    m_bar->setFixedHeight(56);
    auto *bar = new QHBoxLayout(m_bar);
    bar->setContentsMargins(8, 0, 16, 0);
    m_back = new QToolButton(m_bar);
    m_back->setObjectName(QStringLiteral("networkRulesBack"));
    m_back->setText(QStringLiteral("←"));
    m_back->setToolTip(QStringLiteral("Atrás"));
    m_back->setAutoRaise(true);
    bar->addWidget(m_back);
    m_title = new QLabel(QStringLiteral("Reglas de Parlavox"), m_bar);
    m_title->setObjectName(QStringLiteral("networkRulesTitle"));
    QFont tf = m_title->font();
    tf.setPixelSize(20);
    tf.setBold(true);
    m_title->setFont(tf);
    bar->addWidget(m_title, 1);
    layout->addWidget(m_bar);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("networkRulesScroll"));
    // Lets the holder follow the viewport's width, so the word-wrapped labels reflow when the
    // window is resized.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area and its holder stay transparent so that the gradient drawn by paintEvent()
    // shows around the card.
    m_scroll->setStyleSheet(QStringLiteral("#networkRulesScroll, #networkRulesHolder { background: transparent; }"));
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *holder = new QWidget(m_scroll);
    holder->setObjectName(QStringLiteral("networkRulesHolder"));
    auto *holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(16, 16, 16, 16);
    m_card = new QFrame(holder);
    m_card->setObjectName(QStringLiteral("networkRulesCard"));
    auto *shadow = new QGraphicsDropShadowEffect(m_card);
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 60));
    m_card->setGraphicsEffect(shadow);
    auto *card = new QVBoxLayout(m_card);
    card->setContentsMargins(20, 20, 20, 20);
    card->setSpacing(10);
    // Append order is both the order on screen and the order in plainText(). With seven sections
    // the list ends up with 17 labels: heading, introduction, a title and a bullet block per
    // section, and the closing note.
    m_texts << paragraph(kHeading, QStringLiteral("heading"), m_card);
    m_texts << paragraph(kIntro, QStringLiteral("body"), m_card);
    for (const RulesSection &s : sections()) {
        m_texts << paragraph(s.title, QStringLiteral("sectionTitle"), m_card);
        m_texts << paragraph(bulletBlock(s.lines), QStringLiteral("body"), m_card);
    }
    m_texts << paragraph(kClosing, QStringLiteral("closing"), m_card);
    for (QLabel *l : std::as_const(m_texts))
        card->addWidget(l);
    holderLayout->addWidget(m_card);
    // Takes up the spare height, so the card stays at the top instead of stretching when the
    // window is taller than the text.
    holderLayout->addStretch(1);
    m_scroll->setWidget(holder);
    layout->addWidget(m_scroll, 1);

    connect(m_back, &QToolButton::clicked, this, &NetworkRulesScreen::backRequested);
    // The copy must be refreshed before restyle(), which reads only m_theme. Using this as context
    // ends the connection together with the page.
    connect(&themeProvider(container), &NotifierBase::changed, this, [this] {
        m_theme = themeProvider(m_container).state();
        restyle();
    });
    restyle();
}

// Joins the stored source texts with a blank line between paragraphs and ends with a single
// newline.
QString NetworkRulesScreen::plainText() const
{
    QStringList out;
    for (const QLabel *l : m_texts)
        out << l->property("plain").toString();
    return out.join(QStringLiteral("\n\n")) + QLatin1Char('\n');
}

// Derives every style sheet from m_theme, so it can be run again after each theme change. name()
// yields #rrggbb and drops the alpha channel.
void NetworkRulesScreen::restyle()
{
    const QString primary = toQColor(m_theme.primary).name();
    const QString onPrimary = toQColor(contrastingTextColor(m_theme.primary)).name();
    m_bar->setStyleSheet(QStringLiteral("#networkRulesBar { background: %1; } #networkRulesBar QLabel, "
                                        "#networkRulesBar QToolButton { color: %2; font-size: 20px; }")
                             .arg(primary, onPrimary));
    // A fully transparent surface counts as unset. Without the white fallback, name() would
    // discard the zero alpha and a transparent black would paint the card solid black.
    QColor surface = toQColor(m_theme.surface);
    if (surface.alpha() == 0)
        surface = Qt::white;
    m_card->setStyleSheet(QStringLiteral("#networkRulesCard { background: %1; border-radius: 14px; }").arg(surface.name()));
    for (QLabel *l : std::as_const(m_texts)) {
        const QString role = l->objectName();
        // Base style, kept as it is for the "body" role. Section titles append to it, while
        // heading and closing replace it because they use another colour.
        QString style = QStringLiteral("color: %1;").arg(toQColor(m_theme.textPrimary).name());
        if (role == u"heading")
            style = QStringLiteral("color: %1; font-weight: bold; font-size: 18px;").arg(primary);
        else if (role == u"sectionTitle")
            style += QStringLiteral(" font-weight: 600; font-size: 15px;");
        else if (role == u"closing")
            style = QStringLiteral("color: %1; font-style: italic;").arg(toQColor(m_theme.textSecondary).name());
        l->setStyleSheet(style);
    }
    // The gradient is painted from m_theme and not by a style sheet, so the page itself needs an
    // explicit repaint.
    update();
}

void NetworkRulesScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // A faint diagonal wash of the theme's colours.
    QLinearGradient g(rect().topLeft(), rect().bottomRight());
    QColor a = toQColor(m_theme.primary), b = toQColor(m_theme.secondary), base = toQColor(m_theme.background);
    // Same fallback as for the card: a transparent background is replaced by white, so the wash
    // always has a base.
    if (base.alpha() == 0)
        base = Qt::white;
    // 28 of 255 is about 11% opacity, which tints the base colour without hiding it. The base
    // therefore has to be filled before the gradient.
    a.setAlpha(28);
    b.setAlpha(28);
    p.fillRect(rect(), base);
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    p.fillRect(rect(), g);
}

// Returns the new page, or nullptr when no navigator is found for the widget; in that case nothing
// is created or hidden.
NetworkRulesScreen *openNetworkRules(AppContainer &container, QWidget *from)
{
    Navigator *nav = Navigator::of(from);
    if (!nav)
        return nullptr;
    auto *page = new NetworkRulesScreen(container);
    // Null unless the widget is itself a QDialog. A button inside a dialog does not count, and its
    // dialog would stay visible.
    QPointer<QDialog> dialog = qobject_cast<QDialog *>(from);
    QPointer<Navigator> navigator(nav);
    if (dialog)
        dialog->hide();
    // The navigator is held weakly, so a back click after its destruction does nothing.
    QObject::connect(page, &NetworkRulesScreen::backRequested, page, [navigator] {
        if (navigator)
            navigator->pop();
    });
    // Bound to the page's destruction and not to its back signal, so the dialog returns however
    // the page is closed. The weak pointer covers a dialog deleted in the meantime.
    QObject::connect(page, &QObject::destroyed, [dialog] {
        if (dialog)
            dialog->show();
    });
    nav->push(page);
    return page;
}
