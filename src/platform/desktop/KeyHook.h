#pragma once
// Calls a function for the key presses of one object; true swallows the key.
// It lives as long as its target, which owns it.
#include <QEvent>
#include <QKeyEvent>
#include <QObject>

#include <functional>
#include <utility>

class KeyHook : public QObject {
public:
    KeyHook(QObject* target, std::function<bool(int key)> onKey) : QObject(target), onKey_(std::move(onKey))
    {
        target->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        return event->type() == QEvent::KeyPress && onKey_(static_cast<QKeyEvent*>(event)->key());
    }

private:
    std::function<bool(int key)> onKey_;
};
