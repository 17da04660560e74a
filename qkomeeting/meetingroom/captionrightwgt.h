// The caption panel at the room's right edge: one line per sentence, the
// newest sentences updatable in place, every sentence also handed to the
// video screen module's caption strip.
#pragma once

#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <map>

class ContactWgt;

struct CaptionSentence {
    int iCustomId = 0;
    QString strName;
    int iRole = 0;
    bool bSelf = false;
    QString strText;
    int iHeadColor = 0;
};

class caption_block_wgt : public QWidget {
    Q_OBJECT
public:
    explicit caption_block_wgt(QWidget* parent = nullptr);
    void SetSentence(const CaptionSentence& sentence);

    // The text after the name for a speaker's role.
    static QString RoleSuffix(bool self, int role);

    QLabel* NameLabel() const { return m_name; }
    QLabel* CaptionLabel() const { return m_caption; }
    ContactWgt* Avatar() const { return m_avatar; }

private:
    QLabel* m_name = nullptr;
    QLabel* m_caption = nullptr;
    QPointer<ContactWgt> m_avatar;
};

class Caption_Right_Wgt : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxKeys = 16;

    explicit Caption_Right_Wgt(QWidget* parent = nullptr);
    void AddSentence(const CaptionSentence& sentence, int key);

    QListWidget* List() const { return m_list; }
    // The keys that are still updatable, oldest first.
    std::vector<int> Keys() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void FitRows(int extraHeight);

    QWidget* m_container = nullptr;
    QListWidget* m_list = nullptr;
    std::multimap<int, QListWidgetItem*> m_mapSentenceItems;
};
