/*
 * Declares the floating window and its page button. Records come in by raw pointer and are not
 * owned. A caller fills the small tiles with forced addOnePerson calls, ends the pass with
 * hideUnusedWidget, which must find the cursor where the pass left it, and then calls
 * updatePageButton. The slots of the title buttons can be called from code as well, and the window
 * itself does so when it is built and hidden.
 */
#pragma once

#include <QDialog>
#include <QMap>
#include <QPoint>

class CPlayWidget;
class QFrame;
class QLabel;
class QPushButton;
struct tagPersonInfo;

// The two-part page button under the picture-in-picture tiles.
class QWidgetPicInPicPageButton final : public QWidget {
    Q_OBJECT
public:
    explicit QWidgetPicInPicPageButton(QWidget* parent);
    void setPreEnable(bool on);
    void setNextEnable(bool on);
    bool preEnabled() const { return m_bPre; }
    bool nextEnabled() const { return m_bNext; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_bPre = true;
    bool m_bNext = true;
};

// The floating picture-in-picture window of mode 4: a title strip with its
// three buttons, the speaking label, one large tile and, in the multi-person
// state, up to three small tiles with a page button.
class QDlgPicInPic final : public QDialog {
    Q_OBJECT
public:
    explicit QDlgPicInPic(QWidget* pScreen);
    ~QDlgPicInPic() override;

    static constexpr int kWidth = 240;
    // The title height below plus 135 for the frame of the large tile.
    static constexpr int kOneHeight = 211;
    static constexpr int kTitleHeight = 76;   // title 44 + speaking label 32
    static constexpr int kPlayHeight = 134;
    static constexpr int kPageButtonHeight = 32;

    // Window height with n small tiles filled by a forced pass.
    static int multiHeight(int smallTiles);

    CPlayWidget* getOnePlayWidget() const { return m_pOnePlay; }
    void setOnePerson(tagPersonInfo* person);
    void removeOnePerson(tagPersonInfo* person);
    bool IsEqualOnePerson(tagPersonInfo* person) const;
    // Returns false when no tile or no height is left; a refused forced call also rewinds the
    // cursor.
    bool addOnePerson(tagPersonInfo* person, bool bForce);
    bool isShowShareScreen() const;
    bool isMutilMode() const { return m_bMutil; }
    bool isMinimized() const { return m_bMin; }
    bool isMoved() const { return m_bMoved; }
    bool isMovedByUser() const { return m_bMoved; }
    void clearMoved() { m_bMoved = false; }
    int getMaxPlayNum() const { return m_iMaxPlayNum; }
    void setSpeakList(const QString& text);
    void handleDragEvent(QEvent* event);
    void resetDspPos();
    void hideUnusedWidget(bool noneAdded);
    void adjustMutilHeight(int persons, int screenHeight);
    void updatePageButton(int pageIdx, int persons);
    QWidgetPicInPicPageButton* pageButton() const { return m_pPageButton; }
    // Walk this reference and keep no copy: a live copy shares the map's data, so the next
    // non-const access would detach it and strand m_itDsp.
    const QMap<CPlayWidget*, tagPersonInfo*>& smallTiles() const { return m_mapPlayWidget; }

public slots:
    void on_pushButton_min_clicked();
    void on_pushButton_one_clicked();
    void on_pushButton_mutil_clicked();
    void onClickPlayWidget(CPlayWidget* tile);

protected:
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setWindowHeight(int h);
    void StyleTitleButtons();

    QWidget* m_pDlgScreen;
    QFrame* m_pFrameVideo = nullptr;
    CPlayWidget* m_pOnePlay = nullptr;
    QLabel* m_pSpeak = nullptr;
    QPushButton* m_pBtnMin = nullptr;
    QPushButton* m_pBtnOne = nullptr;
    QPushButton* m_pBtnMutil = nullptr;
    // The tiles are created once and stay as keys, sorted by address; a null value marks a free
    // tile.
    QMap<CPlayWidget*, tagPersonInfo*> m_mapPlayWidget;
    bool m_bMutil = false;
    int m_iDspPos = 0;
    int m_iMaxPlayNum = 4;
    bool m_bMin = false;
    bool m_bMoved = false;
    // Next tile of a forced pass, moved in step with m_iDspPos and rewound with it by resetDspPos.
    QMap<CPlayWidget*, tagPersonInfo*>::iterator m_itDsp;
    QWidgetPicInPicPageButton* m_pPageButton = nullptr;
};
