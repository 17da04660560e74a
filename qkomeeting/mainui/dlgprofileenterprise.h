#pragma once
// The profile side of the main window after a private-deployment login: the
// enterprise profile card, its mail label, the avatar button and the
// navigation buttons.

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

// The mail label: right-aligned while the address fits, else wrapped from
// the top left over the label's two lines.
class QMyLable : public QLabel {
    Q_OBJECT
public:
    explicit QMyLable(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The round avatar: the user's short name on a colour of the avatar table,
// or the default head picture for index -1.
class PushButtonProfile : public QPushButton {
    Q_OBJECT
public:
    explicit PushButtonProfile(QWidget* parent = nullptr);
    void SetColorIndex(int index) { m_iColorIndex = index; }
    int ColorIndex() const { return m_iColorIndex; }
    static QColor AvatarColour(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_imgDefault;
    int m_iColorIndex = 0;
};

// A navigation-bar button: a picture above a title, normal or selected.
class MainUiNavWgtButton : public QPushButton {
    Q_OBJECT
public:
    explicit MainUiNavWgtButton(QWidget* parent = nullptr);
    void SetImages(const QString& selected, const QString& normal, const QString& title);
    void SetSelected(bool selected);
    bool IsSelected() const { return m_bSelected; }
    // Where the picture and the title go on a button of `size`.
    static QRect PictureRect(QSize size);
    static QRect TitleRect(QSize size);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_imgNormal;
    QImage m_imgSelected;
    QString m_title;
    bool m_bSelected = false;
};

// The control-assistant page's illustration: a picture above one line.
class MainUiControlAssistantTip : public QWidget {
    Q_OBJECT
public:
    explicit MainUiControlAssistantTip(QWidget* parent = nullptr);
    static QRect PictureRect(QSize size);
    static QRect TextRect(QSize size);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_picture;
    QString m_text;
};

class DlgProfileEnterprise : public QWidget {
    Q_OBJECT
public:
    explicit DlgProfileEnterprise(QWidget* parent = nullptr);

    // The address with the part before "@" hidden but its first and last
    // characters (from three characters before "@" on).
    static QString MaskMail(const QString& mail);
    // The company cut to fit a label `width` wide in `font`.
    static QString ElideCompany(const QString& company, const QFont& font, int width);

signals:
    void sigFocusOutHide();

public slots:
    void on_logoutButton_clicked();

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QLabel* labelNickName;
    QLabel* labelDepartment;
    QLabel* labelPhoneNo;
    QMyLable* labelMailNo;
};
