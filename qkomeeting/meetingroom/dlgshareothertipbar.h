#pragma once
// The bar over the room's title while the local user watches another
// participant's screen or window share: "您正在观看<name>的共享" and an
// annotate segment that opens annotation on an annotatable share.

#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>

class DlgShareOtherTipBar final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 28;
    static constexpr int kAnnotateWidth = 76;

    // Annotation is asked for a second time after this, unless it opened.
    static constexpr int kReopenDelayMs = 1000;
    explicit DlgShareOtherTipBar(QWidget* parent, int reopenDelayMs = kReopenDelayMs);

    void SetShareName(const QString& name);
    void Show(bool show);
    // Centred in the room's title bar (the second-screen window, over which
    // the bar would float, is not built yet).
    void ResetPos();
    // Where the title bar is; set by the room.
    void SetTitleWidget(QWidget* title) { m_pTitle = title; }
    QString TipText() const { return m_strTip; }
    int TipWidth() const { return m_iTipWidth; }
    QRect AnnotateRect() const { return QRect(m_iTipWidth, 0, kAnnotateWidth, kHeight); }

signals:
    void sigClickAnnonate();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void OnClickAnnotate();
    void OnCommentsStarted();

    QString m_strTip;
    QFont m_font;
    int m_iTipWidth = 0;
    QImage m_imgAnnotate;
    QRect m_rcAnnotateBtn;
    QWidget* m_pTitle = nullptr;
    int m_iReopenDelayMs;
};
