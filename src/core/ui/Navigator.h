#pragma once

#include <QObject>
#include <QPointer>
#include <QStackedWidget>

class QWidget;

// The window's page stack: home at the bottom, full screens pushed on top.
// Pages handed over belong to the navigator; popped and replaced pages are
// deleted once the event loop turns, so a page may pop itself from a slot.
class Navigator : public QObject
{
    Q_OBJECT
public:
    explicit Navigator(QStackedWidget *stack, QObject *parent = nullptr);

    void push(QWidget *page);
    // False (and nothing happens) when only the home page is left.
    Q_INVOKABLE bool pop();
    // Every page goes; `page` becomes the only one.
    void replaceAll(QWidget *page);

    Q_INVOKABLE int depth() const;
    QWidget *top() const;
    QWidget *pageAt(int index) const;
    QStackedWidget *stack() const { return m_stack; }

    // The navigator of the window that holds `widget`, if any.
    static Navigator *of(const QWidget *widget);

Q_SIGNALS:
    void pageChanged(QWidget *top);

private:
    void discard(QWidget *page);
    QPointer<QStackedWidget> m_stack;
};
