#pragma once
// A child widget of a code-built form: its object name (the style sheets'
// key) and its place in the parent.

#include <QRect>
#include <QString>
#include <QWidget>

template <typename T>
T* MakeFormChild(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* widget = new T(parent);
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(geometry);
    return widget;
}
