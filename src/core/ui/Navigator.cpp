/*
 * Runs a QStackedWidget as a last-in, first-out pile of pages that widgets inside it can reach.
 * The constructor stores the navigator as a property on the stack and its window, and of() climbs
 * the parents until it meets one. pageChanged goes out after the stack has settled.
 */
#include "core/ui/Navigator.h"

#include <QStackedWidget>
#include <QVariant>

namespace {
const char *const kNavigatorProperty = "tertuliaNavigator";
}

Navigator::Navigator(QStackedWidget *stack, QObject *parent) : QObject(parent ? parent : stack), m_stack(stack)
{
    if (QWidget *window = stack->window())
        window->setProperty(kNavigatorProperty, QVariant::fromValue(static_cast<QObject *>(this)));
    stack->setProperty(kNavigatorProperty, QVariant::fromValue(static_cast<QObject *>(this)));
}

Navigator *Navigator::of(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QVariant v = w->property(kNavigatorProperty);
        if (v.isValid())
            return qobject_cast<Navigator *>(v.value<QObject *>());
    }
    return nullptr;
}

void Navigator::push(QWidget *page)
{
    if (!m_stack || !page)
        return;
    m_stack->addWidget(page);
    m_stack->setCurrentWidget(page);
    Q_EMIT pageChanged(page);
}

bool Navigator::pop()
{
    if (!m_stack || m_stack->count() <= 1)
        return false;
    QWidget *leaving = m_stack->widget(m_stack->count() - 1);
    // The page below becomes current before the top one leaves: with three pages, index 1 shows
    // and index 2 goes.
    m_stack->setCurrentIndex(m_stack->count() - 2);
    discard(leaving);
    Q_EMIT pageChanged(top());
    return true;
}

void Navigator::replaceAll(QWidget *page)
{
    if (!m_stack || !page)
        return;
    // Listed before the new page joins, so that page is not discarded with the old ones.
    QList<QWidget *> old;
    for (int i = 0; i < m_stack->count(); ++i)
        old.append(m_stack->widget(i));
    m_stack->addWidget(page);
    m_stack->setCurrentWidget(page);
    for (QWidget *w : old)
        discard(w);
    Q_EMIT pageChanged(page);
}

void Navigator::discard(QWidget *page)
{
    // The stack stays the page's parent after this, so the page is hidden until its deferred
    // deletion.
    m_stack->removeWidget(page);
    page->hide();
    page->deleteLater();
}

int Navigator::depth() const { return m_stack ? m_stack->count() : 0; }

QWidget *Navigator::top() const
{
    return m_stack && m_stack->count() > 0 ? m_stack->widget(m_stack->count() - 1) : nullptr;
}

QWidget *Navigator::pageAt(int index) const { return m_stack ? m_stack->widget(index) : nullptr; }
