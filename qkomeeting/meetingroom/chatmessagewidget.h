#pragma once
// One chat message in the chat panel's list: the name line (who wrote to
// whom), the time it was shown and the text in a rounded box. Received
// messages sit left; the local user's own sit right, their boxes sharing one
// right edge (s_iMaxRight) while they are laid out one after the other.

#include <QFrame>
#include <QLabel>
#include <QSize>
#include <QTextEdit>
#include <QWidget>

class ChatMessageWidget : public QWidget {
    Q_OBJECT
public:
    explicit ChatMessageWidget(QWidget* parent = nullptr);

    // type 0 private, 1 to everyone, any other value to a named target.
    void SetFromTo(QString from, QString to, int type);
    int setMessage(QString msg);
    void SetAlign(QFlags<Qt::AlignmentFlag> align, bool self);
    void SetPopup(bool popup);
    QSize GetTextSize(int limit);

    static QSize CalcTextSize(const QString& text, int limit);
    static int CalcLineWidth(const QString& line, int limit);

    QLabel* labelFromTo() const { return m_labelFromTo; }
    QTextEdit* labelMessage() const { return m_labelMessage; }
    QLabel* labelTime() const { return m_labelTime; }
    QString CssValue() const;

    static int s_iMaxRight;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void ApplyCss();

    QFrame* m_frame = nullptr;
    QLabel* m_labelFromTo = nullptr;
    QTextEdit* m_labelMessage = nullptr;
    QLabel* m_labelTime = nullptr;

    QString m_strMessage;
    QFlags<Qt::AlignmentFlag> m_align = Qt::AlignLeft;
    bool m_bPopup = false;
    bool m_bSelf = false;
};
