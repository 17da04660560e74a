/*
 * Builds the page on which the user picks the store folder, sees the free space and switches
 * automatic deletion, and does the deletion itself on a separate thread. The two halves meet only
 * in CGlobal: the page writes the folder and the flag, and the thread reads them when run begins.
 * On the page, showing it and changing the folder both end in updateStorageInfo. In the thread,
 * cleanStoreDirectory works out how much space is missing, gathers candidates and removes them
 * oldest first.
 */
#include "mainuisettingstoragewgt.h"

#include "comboboxlistformainui.h"
#include "common/utility.h"
#include "mainuisettingresources.h"
#include "settingwidgets.h"

#include <komeetingdll/cglobal.h>

#include <QCheckBox>
#include <QDateTime>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStorageInfo>
#include <QUrl>

#include <algorithm>

#include <map>

namespace {

// The client's own saves: subfolder and file suffix.
struct SavedKind {
    const char* folder;
    const char* suffix;
};
// Only these pairs are looked at, so "video/a.mp4" can be deleted but "video/a.txt" can't.
const SavedKind kSavedKinds[] = {{"video", "mp4"}, {"chat", "txt"}};

// Both paths must be canonical, with links resolved. The added slash keeps out a sibling with the
// same beginning: "/data/store2/a" is not inside "/data/store". An empty folder, which Qt gives
// for a missing path, contains nothing.
bool Inside(const QString& canonicalFolder, const QString& canonicalPath)
{
    return !canonicalFolder.isEmpty() && canonicalPath.startsWith(canonicalFolder + QLatin1Char('/'));
}

} // namespace

MainUISettingStorageWgt::MainUISettingStorageWgt(QWidget* parent) : QWidget(parent)
{
    InitSettingResources();
    setObjectName(QStringLiteral("MainUISettingStorageWgt"));
    setWindowTitle(QStringLiteral("MainUISettingStorageWgt"));
    resize(672, 600);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    policy.setHorizontalStretch(1);
    policy.setVerticalStretch(1);
    setSizePolicy(policy);
    setStyleSheet(QStringLiteral("background-color: rgba(255, 28, 40, 0);"));
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frmFrame"));
    frame->setGeometry(0, 0, 672, 600);
    frame->setMinimumSize(672, 580);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    frame->setStyleSheet(QStringLiteral(
        "#frmFrame{\n\tborder:0px solid rgb(0,0,0);\n\tbackground-color: rgba(255, 28, 40, 0);\n}\n"));
    settingui::Label(frame, "lblStorage", tr("存储"), QRect(40, 22, 41, 22));
    settingui::Label(frame, "lblFilePath", tr("文件保存路径："), QRect(40, 75, 101, 20));
    cbxSavedPath = new ComboBoxListForMainUi(frame);
    cbxSavedPath->setObjectName(QStringLiteral("cbxSavedPath"));
    cbxSavedPath->setGeometry(128, 68, 411, 34);
    cbxSavedPath->setFrame(true);
    pbChangePath = settingui::Button(frame, "pbChangePath", tr("修改位置"), QRect(458, 20, 80, 34));
    pbView = settingui::Button(frame, "pbView", tr("查看"), QRect(550, 68, 80, 34));
    settingui::Label(frame, "lblNote", tr("备注：  聊天记录等文件保存在上述路径"), QRect(40, 114, 531, 20));
    // Placeholder text until updateStorageInfo puts in the measured value.
    lblRemainingSpace = settingui::Label(frame, "lblRemainingSpace", tr("空间剩余12G"), QRect(40, 146, 360, 20));
    // The 10G in this text matches kKeepFreeMiB (10240 MiB); change both together.
    ckxDeleteFile = new QCheckBox(tr("存储空间少于10G时将自动删除早期文件"), frame);
    ckxDeleteFile->setObjectName(QStringLiteral("ckxDeleteFile"));
    ckxDeleteFile->setGeometry(40, 178, 391, 20);
    ckxDeleteFile->setMouseTracking(true);

    cbxSavedPath->setView(new QListView(cbxSavedPath));
    SetThemeStyleSheet(this, QStringLiteral(":/qss/mainuisettingstoragewgt.qss"));
    QWidget* popup = cbxSavedPath->view()->window();
    popup->setAttribute(Qt::WA_TranslucentBackground);
    popup->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    cbxSavedPath->setAttribute(Qt::WA_NoMousePropagation);
    if (auto* outer = cbxSavedPath->findChild<QFrame*>()) {
        outer->setStyleSheet(QStringLiteral("background:#00FFFFFF;;border-radius:4px;"));
        if (auto* inner = outer->findChild<QFrame*>())
            inner->setStyleSheet(QStringLiteral("background:#FFFFFF;border-radius:4px;border:1px solid #E0E0E0;"));
    }
    ckxDeleteFile->setChecked(CGlobal::Instance().GetStoreDelHistory());
    pbChangePath->hide();

    connect(cbxSavedPath, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MainUISettingStorageWgt::on_cbxSavedPath_currentIndexChanged);
    connect(pbView, &QPushButton::clicked, this, &MainUISettingStorageWgt::on_pbView_clicked);
    connect(ckxDeleteFile, &QCheckBox::clicked, this, &MainUISettingStorageWgt::on_ckxDeleteFile_clicked);
    connect(pbChangePath, &QPushButton::clicked, this, &MainUISettingStorageWgt::on_pbChangePath_clicked);
}

MainUISettingStorageWgt::~MainUISettingStorageWgt() = default;

QString MainUISettingStorageWgt::RemainingSpaceText(qint64 bytesAvailable)
{
    // Whole GiB, rounded down: 12.9 GiB shows as 12G. Less than 1 GiB gives 0, and so does the -1
    // that QStorageInfo returns when it is not valid; both get the "< 1G" text.
    const int gib = int(bytesAvailable / 1024 / 1024 / 1024);
    if (gib > 0)
        return tr("空间剩余：%1G").arg(gib);
    return tr("空间剩余：< 1G");
}

// Selecting the folder can fire currentIndexChanged, whose slot stores the same folder and calls
// this method again. That ends after one more round, since the folder is then already current and
// QComboBox signals only a change.
void MainUISettingStorageWgt::updateStorageInfo()
{
    CGlobal& g = CGlobal::Instance();
    QString folder = QDir::toNativeSeparators(g.GetStoreDirectory());
    // With no folder stored, the path from GetStoragePath is measured and, if missing, created,
    // but not added to the box.
    if (folder.isEmpty()) {
        folder = g.GetStoragePath();
    } else {
        int index = cbxSavedPath->findText(folder, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index < 0) {
            cbxSavedPath->addItem(folder);
            index = cbxSavedPath->findText(folder, Qt::MatchExactly | Qt::MatchCaseSensitive);
        }
        cbxSavedPath->setCurrentIndex(index);
    }
    QDir dir(folder);
    // Done before the space is read, because QStorageInfo needs an existing path to find the
    // drive.
    if (!dir.exists())
        QDir().mkdir(folder);
    lblRemainingSpace->setText(RemainingSpaceText(QStorageInfo(folder).bytesAvailable()));
}

void MainUISettingStorageWgt::showEvent(QShowEvent* event)
{
    Q_UNUSED(event);
    // The path box starts after its caption, as wide as the caption's text.
    if (auto* caption = findChild<QLabel*>(QStringLiteral("lblFilePath"))) {
        const int width = caption->fontMetrics().horizontalAdvance(caption->text()) + 2;
        caption->resize(std::max(caption->width(), width), caption->height());
        const int right = cbxSavedPath->geometry().right();
        // Only the left edge moves; the right edge stays. A caption 101 wide at x 40 ends at 140,
        // so the box moves from 128 to 146 and becomes 538 - 146 + 1 = 393 wide. Showing the page
        // again changes nothing more.
        const int left = std::max(cbxSavedPath->x(), caption->geometry().right() + 6);
        cbxSavedPath->setGeometry(left, cbxSavedPath->y(), right - left + 1, cbxSavedPath->height());
    }
    updateStorageInfo();
}

void MainUISettingStorageWgt::on_cbxSavedPath_currentIndexChanged(int index)
{
    // The index is -1 when the box has no current entry, and then there is no folder to store.
    if (index < 0)
        return;
    CGlobal& g = CGlobal::Instance();
    g.SetStoreDirectory(QDir::toNativeSeparators(cbxSavedPath->itemText(index)));
    g.SaveLocalStoreDirectory();
    updateStorageInfo();
}

void MainUISettingStorageWgt::on_pbView_clicked()
{
    const QString path = cbxSavedPath->currentText();
    qDebug() << ",curSelPath:" << path;
    if (path.isEmpty())
        return;
    if (!QDir(path).exists())
        QDir().mkpath(path);
    const bool ok = QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    qDebug().noquote() << QStringLiteral("open ") + path + (ok ? QStringLiteral(" ok") : QStringLiteral(" fail"));
}

void MainUISettingStorageWgt::on_ckxDeleteFile_clicked(bool checked)
{
    CGlobal::Instance().SetStoreDelHistory(checked);
    CGlobal::Instance().SaveLocalStoreDelHistory();
}

void MainUISettingStorageWgt::on_pbChangePath_clicked()
{
    const QString choice = QFileDialog::getExistingDirectory(this, tr("选择文件保存路径"), QStringLiteral("/"),
                                                             QFileDialog::ShowDirsOnly);
    qDebug() << "[APP]fileDirPath:" << choice;
    if (choice.isEmpty())
        return;
    CGlobal::Instance().SetStoreDirectory(choice);
    CGlobal::Instance().SaveLocalStoreDirectory();
    updateStorageInfo();
}

FileCheckThread::FileCheckThread(FreeBytes freeBytes) : m_freeBytes(std::move(freeBytes))
{
    // Calling an empty std::function throws, so the default is filled in here.
    if (!m_freeBytes)
        m_freeBytes = [](const QString& folder) { return QStorageInfo(folder).bytesAvailable(); };
}

FileCheckThread::~FileCheckThread()
{
    // Ended between two files, never in the middle of one.
    requestInterruption();
    // Holds the destructor until run has returned, since run uses m_freeBytes and a QThread must
    // not be destroyed while running.
    wait();
}

void FileCheckThread::run()
{
    CGlobal& g = CGlobal::Instance();
    // Read once at the start, so turning the switch off later does not stop a pass in progress.
    if (!g.GetStoreDelHistory()) {
        qDebug() << "[APP]storage check: automatic deletion off";
        return;
    }
    const qint64 freed = cleanStoreDirectory(g.GetStoreDirectory());
    qDebug() << "[APP]storage check: freed bytes" << freed;
}

qint64 FileCheckThread::cleanStoreDirectory(const QString& folder)
{
    // Free space is rounded down to whole MiB. With 8192 MiB free, 2048 MiB are missing and toFree
    // is 2147483648 bytes; with 10240 MiB or more it is zero or negative and nothing is deleted.
    const qint64 freeMiB = m_freeBytes(folder) / 1024 / 1024;
    const qint64 toFree = (kKeepFreeMiB - freeMiB) * 1024 * 1024;
    if (toFree <= 0)
        return 0;
    // Empty if the folder does not exist. The file system root is refused, so that "/video" and
    // "/chat" are not searched.
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty() || root == QLatin1String("/"))
        return 0;
    // One candidate per modification time: a later file of the same time
    // takes the place of an earlier one.
    std::map<QDateTime, QFileInfo> candidates;
    for (const SavedKind& kind : kSavedKinds) {
        const QFileInfo sub(root + QLatin1Char('/') + QLatin1String(kind.folder));
        // A subfolder that is itself a link is skipped, as its files lie somewhere else; a missing
        // one fails isDir.
        if (sub.isSymLink() || !sub.isDir())
            continue;
        const QFileInfoList files = QDir(sub.filePath()).entryInfoList(QDir::Files | QDir::NoSymLinks, QDir::Name);
        for (const QFileInfo& file : files) {
            if (file.isSymLink() || !file.isFile() || file.suffix().compare(QLatin1String(kind.suffix), Qt::CaseInsensitive) != 0)
                continue;
            if (!Inside(root, file.canonicalFilePath()))
                continue;
            // If a.mp4 and b.mp4 in "video" have the same time, b.mp4 becomes the candidate
            // because the list is sorted by name, and a.mp4 is not deleted in this pass.
            candidates[file.lastModified()] = file;
        }
    }
    qint64 freed = 0;
    // The map is ordered by its time key, so the oldest file comes first.
    for (const auto& entry : candidates) {
        if (isInterruptionRequested())
            break;
        const QFileInfo& file = entry.second;
        const qint64 size = file.size();
        // Checked again right before the removal: a link put there since the
        // walk is never followed.
        const QFileInfo now(file.absoluteFilePath());
        if (now.isSymLink() || !now.isFile())
            continue;
        // A file that stays takes its room with it: only removals count.
        if (!QFile::remove(file.absoluteFilePath())) {
            qWarning() << "[APP]stored file not removed:" << file.fileName();
            continue;
        }
        freed += size;
        // With 2048 MiB to free, files of 900, 800 and 700 MiB are all removed: 1700 isn't enough
        // and 2400 is. The sum can also stay below toFree, if the candidates run out.
        if (freed >= toFree)
            break;
    }
    return freed;
}
