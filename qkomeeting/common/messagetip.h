#pragma once
// A small speech bubble with a pointer, placed by its user next to the
// control it explains. It sizes and paints itself by its type (0 to 7).

#include <QRect>
#include <QString>
#include <QWidget>

#include <memory>

class QTimer;

namespace Ui {
class MessageTip;
}

class MessageTip : public QWidget {
    Q_OBJECT
public:
    MessageTip(QString text, QWidget* parent, int type);
    ~MessageTip() override;

    void SetMessage(QString text);
    // The user closes the tip on sigCloseMessageTip; the tip only reports.
    void StartCloseTimer();
    // Moves the pointer `offset` pixels to the left; the body stays.
    void SetArrowOffset(int offset);

    // Read-only views of what the tip paints.
    int TipType() const { return m_type; }
    QString Text() const { return m_text; }
    int ArrowOffset() const { return m_arrowOffset; }
    QRect BodyRect() const { return m_bodyRect; }
    // The rectangle filled as the body and the pointer polygon, for the
    // current size, skin and offset.
    QRect DrawnBodyRect() const;
    QPolygon PointerPolygon() const;

signals:
    void sigCloseMessageTip();
    void sigClickMessageTip();
    void sigCloseGroupDiscussTip();
    void SigClickGroupDiscussTip();
    void sigCloseDiscussHelpTip();
    void sigClickDiscussHelpTip();
    void sigShowMsgTip();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private slots:
    void timerClose();

private:
    // Size by type; types 1, 2 and 4 only when built.
    void FitToText(bool building);
    int Margin() const;
    QColor BodyColor() const;
    static int TextWidth(const QString& text, int px);

    std::unique_ptr<Ui::MessageTip> ui;
    QRect m_bodyRect;
    QString m_text;
    int m_type = 0;
    int m_arrowOffset = 0;
    QTimer* m_closeTimer = nullptr;
};
