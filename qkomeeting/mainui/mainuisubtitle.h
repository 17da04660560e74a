#pragma once
// The "字幕" page of the settings window (caption language, both languages,
// position, screen and size, kept in CGlobalSubtitleData and written once
// per round of edits) and the painted caption size preview.

#include <QWidget>

class ComboBoxListForMainUi;
class QCheckBox;
class MainUiSubtitleFontExample;

class MainUiSubtitle : public QWidget {
    Q_OBJECT
public:
    explicit MainUiSubtitle(int offset, QWidget* parent = nullptr);
    ~MainUiSubtitle() override;

    void InitUi();
    void SaveConfigIfChanged();
    bool IsChanged() const { return m_bChanged; }

    ComboBoxListForMainUi* comboBox_srcLanguage = nullptr;
    QCheckBox* checkBox_showDulLanguage = nullptr;
    ComboBoxListForMainUi* comboBox_showPosition = nullptr;
    ComboBoxListForMainUi* comboBox_showScreen = nullptr;
    ComboBoxListForMainUi* comboBox_fontSize = nullptr;
    MainUiSubtitleFontExample* widgetFontExample = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool m_bChanged = false;
};

class MainUiSubtitleFontExample : public QWidget {
    Q_OBJECT
public:
    explicit MainUiSubtitleFontExample(QWidget* parent = nullptr);

    // The box index (0 large, 1 medium, 2 small) becomes a pixel size.
    void SetFontSizeType(int index);
    void SetMeetingStyle(bool meeting) { m_bMeetingStyle = meeting; }
    // The baselines of the two sample lines for the current size.
    QPair<int, int> Baselines() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_bMeetingStyle = false;
};
