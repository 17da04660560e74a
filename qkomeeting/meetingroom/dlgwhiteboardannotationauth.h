#pragma once
// "白板批注权限设置": who else may annotate the whiteboard share — all
// attendees, some (chosen in the annotator list), or nobody — sent to the
// meeting as one of three requests.

#include <QPoint>
#include <QWidget>

#include <vector>

class DlgWhiteBoardAnnotationList;
class QFrame;
class QLabel;
class QPushButton;
class QToolButton;
struct BoardUserInfo;

class DlgWhiteBoardAnnotationAuth final : public QWidget {
    Q_OBJECT
public:
    explicit DlgWhiteBoardAnnotationAuth(QWidget* parent);
    ~DlgWhiteBoardAnnotationAuth() override;

    void RefreshSelect();
    void testShowSelect();
    void ResetLayout();
    void MoveSelectMark();

    // The records of a request for some attendees: the chosen participants
    // in list order (the list's add entry is no participant).
    std::vector<BoardUserInfo> PartCommentUsers();

    QPushButton* ButtonAll() const { return pushButtonAll; }
    QPushButton* ButtonPart() const { return pushButtonPart; }
    QPushButton* ButtonNoOther() const { return pushButtonNoOther; }
    QPushButton* SelectMark() const { return pushButton; }
    QPushButton* SelectedButton() const { return m_pSelBtn; }
    QToolButton* OkButton() const { return toolButtonOk; }
    QToolButton* CancelButton() const { return toolButtonCancel; }
    DlgWhiteBoardAnnotationList* AnnotationList() const { return m_pAnnotationList; }

public slots:
    void on_pushButtonAll_clicked();
    void on_pushButtonPart_clicked();
    void on_pushButtonNoOther_clicked();
    void on_toolButtonOk_clicked();
    void on_toolButtonCancel_clicked();
    void on_pbClose_clicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildForm();
    void ApplyLook();
    void Choose(QPushButton* button);
    static int EditControlLimit();

    QFrame* frame = nullptr;
    QLabel* label = nullptr;
    QPushButton* pbClose = nullptr;
    QPushButton* pushButtonAll = nullptr;
    QPushButton* pushButtonPart = nullptr;
    QPushButton* pushButtonNoOther = nullptr;
    QPushButton* pushButton = nullptr;
    QToolButton* toolButtonCancel = nullptr;
    QToolButton* toolButtonOk = nullptr;
    QPushButton* m_pSelBtn = nullptr;
    QPushButton* m_pLastSelBtn = nullptr;
    DlgWhiteBoardAnnotationList* m_pAnnotationList = nullptr;
};
