#pragma once
// A child widget of a code-built form: its object name (the style sheets'
// key) and its place in the parent.

#include <QEvent>
#include <QLabel>
#include <QRect>
#include <QString>
#include <QVariant>
#include <QWidget>

template <typename T>
T* MakeFormChild(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* widget = new T(parent);
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(geometry);
    return widget;
}

// A fixed caption of a detail page.
inline QLabel* MakeCaptionLabel(QWidget* parent, const char* name, const QRect& geometry, const QString& text)
{
    auto* label = MakeFormChild<QLabel>(parent, name, geometry);
    label->setText(text);
    return label;
}

// A value from the server or other users: never rich text.
inline QLabel* MakeValueLabel(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* label = MakeFormChild<QLabel>(parent, name, geometry);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The list rows' hover look: a translucent grey body while the pointer is
// over it, white again when it leaves. Other events change nothing.
inline void ApplyRowHover(QWidget* row, QEvent::Type type)
{
    if (type == QEvent::Enter) {
        row->setProperty("hover", true);
        row->setStyleSheet(QStringLiteral("#widget{border-radius:8px;background-color:#64E6E9ED;}"));
    } else if (type == QEvent::Leave) {
        row->setProperty("hover", false);
        row->setStyleSheet(QStringLiteral("#widget{background-color: white;}"));
    }
}
