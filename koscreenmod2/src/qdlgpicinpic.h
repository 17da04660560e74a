#pragma once

#include <QDialog>
#include <QPoint>

class CPlayWidget;
class QLabel;
struct tagPersonInfo;

// The floating picture-in-picture window of mode 4: a title strip with the
// speaking label and one large tile. The multi-person state with its small
// tiles and page buttons is not built yet; the window stays in its
// one-person state.
class QDlgPicInPic final : public QDialog {
    Q_OBJECT
public:
    explicit QDlgPicInPic(QWidget* pScreen);

    static constexpr int kWidth = 240;
    static constexpr int kOneHeight = 211;
    static constexpr int kTitleHeight = 76;   // title 44 + speaking label 32

    CPlayWidget* getOnePlayWidget() const { return m_pOnePlay; }
    void setOnePerson(tagPersonInfo* person);
    void removeOnePerson(tagPersonInfo* person);
    bool IsEqualOnePerson(tagPersonInfo* person) const;
    bool isShowShareScreen() const;
    bool isMutilMode() const { return false; }
    bool isMoved() const { return m_bMoved; }
    void clearMoved() { m_bMoved = false; }
    int getMaxPlayNum() const { return 4; }
    void setSpeakList(const QString& text);
    void handleDragEvent(QEvent* event);

public slots:
    void onClickPlayWidget(CPlayWidget* tile);

protected:
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* m_pDlgScreen;
    CPlayWidget* m_pOnePlay = nullptr;
    QLabel* m_pSpeak = nullptr;
    bool m_bMoved = false;
    bool m_bPressed = false;
    QPoint m_ptPress;
};
