#pragma once
// One contact as a coloured circle with its initials and its name: a
// selectable row with a check box (mode 0), a chip under the selection
// counter (mode 1), or a participant row with media buttons (modes 2, 3).

#include "enterprisecontact.h"

#include <QWidget>

namespace Ui {
class NameCircleWidget;
}

class NameCircleWidget : public QWidget {
    Q_OBJECT
public:
    explicit NameCircleWidget(QWidget* parent = nullptr);
    ~NameCircleWidget() override;

    void setContact(const EnterpriseContact& contact, bool relayout = false);
    void setName(const QString& text, bool relayout = false);
    void setSurname(const QString& text, bool relayout = false);
    void setMode(int mode, bool relayout = false);
    int mode() const { return m_iMode; }
    void setCheckState(int state, bool relayout = false);
    int checkState() const { return m_iCheckState; }
    EnterpriseContact* getContact() { return &m_contact; }
    // 0 purple, 1 blue, 2 green, 3 pink; any other value blue.
    void setHeadColor(int index);
    int headColor() const { return m_iHeadColor; }
    void setBackgroundCss(const QString& css);
    void layoutAsChip(int width);
    void updateLayout();

signals:
    void stateChanged();
    void raiseHandClicked(EnterpriseContact* contact, bool raise);
    void micClicked(EnterpriseContact* contact, bool on);
    void cameraClicked(EnterpriseContact* contact, bool on);
    void moreClicked(EnterpriseContact* contact);

private slots:
    void on_toolButtonCheckbox_clicked();
    void on_toolButtonRaiseHand_clicked();
    void on_toolButtonMic_clicked();
    void on_toolButtonCamera_clicked();
    void on_toolButtonMore_clicked();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutParticipantRow();
    void hideParticipantParts();
    void setHoverBackground(const QString& color);

    Ui::NameCircleWidget* ui;
    EnterpriseContact m_contact;
    int m_iMode = 1;
    int m_iCheckState = 0;
    int m_iHeadColor = 0;
    QString m_qstrName;
    QString m_qstrRole;
    bool m_bHandRaised = false;
    bool m_bMicOn = false;
    bool m_bCameraOn = false;
    bool m_bShowMedia = false;
    QString m_qstrHoverRule;
};
