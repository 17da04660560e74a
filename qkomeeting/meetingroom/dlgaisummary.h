// The AI summary in a floating dialog above the room, and the three actions
// (copy, save, summarise again) that the dialog and the side window share.
#pragma once

#include <QDialog>

#include <functional>

class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class MeetingRoomSideWndAISummary;

namespace aisummary {

// Asks where to save, with the proposal; an empty path means cancelled.
using PathChooser = std::function<QString(QWidget* view, const QString& proposal)>;
QString ChooseWithFileDialog(QWidget* view, const QString& proposal);

void CopySummary();
// The whole save: empty text, free space, the proposal, the chooser, the
// write; every refusal and failure is told to the user.
void SaveSummary(QWidget* view, const PathChooser& choose);
// Empties every view and asks again 2 s later (bound to `view`).
void SummariseAgain(QWidget* view, QLabel* tip);

} // namespace aisummary

class DlgAISummary final : public QDialog {
    Q_OBJECT
public:
    // `choose` asks where a summary goes (a file dialog in the program).
    explicit DlgAISummary(QWidget* parent, aisummary::PathChooser choose = aisummary::ChooseWithFileDialog);
    // Lets go of the hub's signals first: what its children's ends emit
    // must not reach a dialog already half gone.
    ~DlgAISummary() override;

    QString GetSavePath(const QString& folder, const QString& fileName);
    void UpdateSideButton();
    void HandleDragEvent(QEvent* event);
    bool FollowsEnd() const { return m_bFollow; }
    MeetingRoomSideWndAISummary* Page() const { return m_page; }

    QFrame* frame;
    QLabel* label_title;
    QLabel* labelSumarryTip;
    QScrollArea* scrollArea;
    QWidget* widget_buttons;
    QPushButton* pushButton_copy;
    QPushButton* pushButton_save;
    QPushButton* pushButton_sumarryAgain;
    QPushButton* pushButton_side;
    QPushButton* pushButton_closeX;

public slots:
    void on_pushButton_copy_clicked(bool checked = false);
    void on_pushButton_save_clicked(bool checked = false);
    void on_pushButton_sumarryAgain_clicked(bool checked = false);
    void on_pushButton_side_clicked(bool checked = false);
    void on_pushButton_closeX_clicked(bool checked = false);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void OnButtonsState(bool loading);
    void SetAllEnabled(bool enabled);

    MeetingRoomSideWndAISummary* m_page = nullptr;
    bool m_bFollow = true;
    aisummary::PathChooser m_choose;
};
