#pragma once
// The host's list of pending requests (record, share, speak, open camera):
// one painted row per request, newest on top; a repeated request of one kind
// from one participant replaces the older row. Agreeing or refusing removes
// the row and passes the request id on.

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>

class QFrame;
class QScrollArea;
class QSpacerItem;
class QVBoxLayout;

struct ApplyItemInfo {
    std::string strAApplyNickName;
    std::string strAReqID;
    std::string strAApplyUserID;
    int iCustomerID = 0;
    int iApplyType = 0;  // 0 record, 1 share, 2 speak, 3 open camera

    ApplyItemInfo() = default;
    ~ApplyItemInfo() = default;
    ApplyItemInfo(const ApplyItemInfo&) = default;
    ApplyItemInfo& operator=(const ApplyItemInfo& other);
};

class DlgAttendeeApplyItem : public QWidget {
    Q_OBJECT
public:
    explicit DlgAttendeeApplyItem(QWidget* parent = nullptr);

    void SetApplyInfo(const ApplyItemInfo& info) { m_info = info; }
    ApplyItemInfo GetApplyInfo() const { return m_info; }
    std::string GetReqID() const { return m_info.strAReqID; }
    void SetHeadColorIndex(int index);
    QString HeadText() const { return m_strHeadText; }
    QRect AgreeRect() const { return m_rectAgree; }
    QRect RefuseRect() const { return m_rectRefuse; }
    static QString RequestText(int applyType);

signals:
    void sigAgreeBtnClick(std::string strAReqID);
    void sigRefuseBtnClick(std::string strAReqID);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    int m_iHeadColorIndex = 1;
    ApplyItemInfo m_info;
    QString m_strHeadText;
    QRect m_rectAgree;
    QRect m_rectRefuse;
};

class ApplyListWidget : public QWidget {
    Q_OBJECT
public:
    explicit ApplyListWidget(QWidget* parent = nullptr);
    ~ApplyListWidget() override;

    void AddApplyItem(ApplyItemInfo info);
    void RemoveApplyItem(ApplyItemInfo info);
    void RefreshItems();
    int GetApplyCount() const { return m_listItems.size(); }
    int Search(QString text);
    void SetStyle(int style);

    // The rows from top to bottom.
    QList<DlgAttendeeApplyItem*> RowsTopDown() const;

signals:
    void sigAgreeBtnClick(std::string strAReqID);
    void sigRefuseBtnClick(std::string strAReqID);

public slots:
    void slotAgreeBtnClicked(std::string strAReqID);
    void slotRefuseBntClicked(std::string strAReqID);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Takes the row out of the list and the layout; it goes once its event ends.
    void DropRow(DlgAttendeeApplyItem* row);
    void DropFirst(const std::function<bool(const ApplyItemInfo&)>& match);

    QFrame* m_frame = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_contents = nullptr;
    QList<DlgAttendeeApplyItem*> m_listItems;
    QVBoxLayout* m_layout = nullptr;
    QSpacerItem* m_spacer = nullptr;
    int m_iStyle = 2;
};
