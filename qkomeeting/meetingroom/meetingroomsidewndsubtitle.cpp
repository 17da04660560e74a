/*
 * Turns the stored captions into images away from the GUI thread. RequestRender takes the page's
 * width and language settings on the GUI thread and signals the painter thread, which copies the
 * store, renders strips and posts them back to TakeResult. That reports the new height and swaps
 * the strip list, and paintEvent merely stacks it. The page owns the thread and waits for it
 * before going away.
 */
#include "meetingroomsidewndsubtitle.h"

#include "captiontext.h"
#include "qglobaldata.h"

#include <QDateTime>
#include <QDebug>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextDocument>

namespace {

QFont YaHei(int px, bool fullHinting = false)
{
    QFont f(QStringLiteral("Microsoft YaHei"));
    f.setPixelSize(px);
    if (fullHinting)
        f.setHintingPreference(QFont::PreferFullHinting);
    return f;
}

QString Paragraph(const QString& color, const QString& text)
{
    // The caption goes in with the last arg call, so a "%1" spoken or typed in it is not taken for
    // a placeholder.
    return QStringLiteral("<p style=\"margin: 0; padding: 0;\"><span style=\"color: %1; font-size: %2px;\">%3</span></p>")
        .arg(color)
        .arg(14)
        .arg(captiontext::Escaped(text));
}

// One strip from `index` on; returns the height used and moves `index`.
int PaintItems(QImage& image, const QMap<QString, tagSubtitleV2Item>& items, const QVector<QString>& ids,
               int& index, const captionpage::RenderRequest& r)
{
    QPainter p(&image);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    // The top margin belongs to the first strip alone; later ones continue directly below. With no
    // captions at all this 16 is the whole height used.
    int y = index == 0 ? 16 : 0;
    const int extra = r.scroll ? 0 : 6;
    const int w = r.width;
    captionpage::PaintPageBackground(p, image.width(), image.height());
    const QFont text = YaHei(14);
    const QFont small = YaHei(12, true);
    while (index < ids.size()) {
        // The index moves on before any test, so a skipped caption cannot be tried again and the
        // caller's loop ends. Items and ids are copied in two separate calls, so an id may have no
        // item.
        auto it = items.constFind(ids[index++]);
        if (it == items.constEnd())
            continue;
        const tagSubtitleV2Item& item = it.value();
        const QString source = r.sourceLanguage == 1 ? item.qstrMsgEn : item.qstrMsgCh;
        const QString translation = r.sourceLanguage == 1 ? item.qstrMsgCh : item.qstrMsgEn;
        if (source.isEmpty())
            continue;
        const QDateTime t = QDateTime::fromMSecsSinceEpoch(item.i64TS);
        const QString time = QStringLiteral("%1:%2")
                                 .arg(t.time().hour(), 2, 10, QLatin1Char('0'))
                                 .arg(t.time().minute(), 2, 10, QLatin1Char('0'));
        p.setFont(small);
        p.setPen(QColor(QStringLiteral("#BCBDBF")));
        p.drawText(QRect(w - 46, y, 32, 16), Qt::AlignLeft, time);
        p.setPen(QColor(QStringLiteral("#E6E9ED")));
        p.drawText(QRect(16, y, w - 64 + extra, 16), Qt::AlignLeft, item.qstrName + QStringLiteral(":"));
        y += 16 + 6;
        // A missing translation falls back to the source line alone, with no empty second
        // paragraph.
        const bool both = r.dualLanguage && !translation.isEmpty();
        QString html = Paragraph(QStringLiteral("#FFFFFF"), source);
        if (both)
            html += Paragraph(QStringLiteral("#FFBE32"), translation);
        // The line break stands for the second paragraph, so the plain text measures as many lines
        // as the HTML shows.
        const QString measured = both ? source + QLatin1Char('\n') + translation : source;
        const QFontMetrics fm(text);
        // At width 300 without a scroll bar the text is measured at 258 but laid out in a document
        // 272 wide, so it does not wrap into more lines than were measured. The 16 is the bubble's
        // vertical padding.
        const int bubbleH =
            fm.boundingRect(QRect(0, 0, w + extra - 48, 0), Qt::TextWordWrap, measured).height() + 16;
        const QRect bubble(16, y, captionpage::BubbleWidth(w, r.scroll), bubbleH);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(QStringLiteral("#474B53")));
        p.drawRoundedRect(bubble, 8, 8);
        const QRect content = bubble.adjusted(8, 4, extra, -8);
        QTextDocument doc;
        doc.setDefaultFont(text);
        doc.setHtml(html);
        doc.setTextWidth(content.width());
        p.save();
        p.translate(content.topLeft());
        doc.drawContents(&p, QRect(QPoint(0, 0), content.size()));
        p.restore();
        y += bubbleH + 20;
        // Tested after a whole bubble, so a caption is not split between strips; the slack below
        // kMaxHeight takes the one that crosses it. `index` already points at the next caption,
        // where the following strip begins.
        if (y >= captionpage::kMaxHeight)
            return y - 20;
    }
    return y;
}

} // namespace

namespace captionpage {

// A page 300 wide gives 274 without a scroll bar and 268 with one.
int BubbleWidth(int width, bool scroll) { return width + (scroll ? 0 : 6) - 32; }

void PaintPageBackground(QPainter& p, int w, int h)
{
    QPainterPath path;
    path.moveTo(0, 0);
    path.lineTo(w, 0);
    path.lineTo(w, h - 8);
    path.quadTo(w, h, w - 8, h);
    path.lineTo(0, h);
    path.lineTo(0, 0);
    p.setPen(Qt::NoPen);
    p.fillPath(path, QColor(QStringLiteral("#383C44")));
}


RenderResult RenderAll(const QMap<QString, tagSubtitleV2Item>& items, const QVector<QString>& ids,
                       const RenderRequest& request)
{
    RenderResult result;
    int index = 0;
    // A page not yet laid out may have width 0, which would make a null image that cannot be
    // painted on.
    const int width = std::max(1, request.width);
    // Runs once even with no ids, which yields a single background strip 16 px high.
    do {
        QImage image(width, kMaxHeight + kSlackHeight, QImage::Format_ARGB32);
        image.setDevicePixelRatio(1);
        image.fill(Qt::transparent);
        const int used = PaintItems(image, items, ids, index, request);
        result.totalHeight += used;
        // A strip whose remaining captions were all skipped uses no height and is dropped. The
        // copy cuts off the unused part of the tall image, so stored strips take just the memory
        // they show.
        if (used > 0)
            result.strips.append(image.copy(0, 0, width, used));
    } while (index < ids.size());
    return result;
}

} // namespace captionpage

ThreadPaintSubtitle::ThreadPaintSubtitle(MeetingRoomSideWndSubtitle* page) : m_pPage(page)
{
    // A queued connection has to copy its argument, which needs the type registered first.
    qRegisterMetaType<captionpage::RenderRequest>();
    // The object itself moves to its own thread, so queued calls to PaintAll run in that thread's
    // event loop and not in the GUI thread that created it.
    moveToThread(this);
    start(QThread::InheritPriority);
    connect(this, &ThreadPaintSubtitle::sigUpdate, this, &ThreadPaintSubtitle::PaintAll, Qt::QueuedConnection);
}

void ThreadPaintSubtitle::PaintAll(captionpage::RenderRequest request)
{
    QMap<QString, tagSubtitleV2Item> items;
    QVector<QString> ids;
    // The render works on private copies, so the store may go on changing meanwhile.
    CGlobalSubtitleData::CopyMapSubtitleItems(items);
    CGlobalSubtitleData::CopySubtitleIDVector(ids);
    const captionpage::RenderResult result = captionpage::RenderAll(items, ids, request);
    // Back on the GUI thread; dropped when the page is gone by then.
    QPointer<MeetingRoomSideWndSubtitle> page(m_pPage);
    QMetaObject::invokeMethod(
        m_pPage, [page, result] {
            if (page)
                page->TakeResult(result);
        },
        Qt::QueuedConnection);
}

MeetingRoomSideWndSubtitle::MeetingRoomSideWndSubtitle(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_pThreadPaint = new ThreadPaintSubtitle(this);
    connect(QGlobalData::Instance(), &QGlobalData::sigSubtitleHadUpdate, this, [this] { RequestRender(); });
}

MeetingRoomSideWndSubtitle::~MeetingRoomSideWndSubtitle()
{
    qInfo() << "~MeetingRoomSideWndSubtitle";
    // The thread uses m_pPage during a render, so it has to end before the page is destroyed.
    // Deleting a QThread that still runs would abort the program.
    m_pThreadPaint->quit();
    m_pThreadPaint->wait(); // a render in progress finishes first
    delete m_pThreadPaint;
    m_pStrips.reset();
}

void MeetingRoomSideWndSubtitle::RequestRender(bool evenHidden)
{
    if (!evenHidden && !isVisible())
        return;
    captionpage::RenderRequest r;
    r.width = width();
    r.scroll = m_bScroll;
    r.sourceLanguage = CGlobalSubtitleData::iSrcLanguageType;
    r.dualLanguage = CGlobalSubtitleData::bOpenDulLanguage;
    emit m_pThreadPaint->sigUpdate(r);
}

void MeetingRoomSideWndSubtitle::TakeResult(const captionpage::RenderResult& result)
{
    // The height goes out even when there are no strips; the page then keeps showing its former
    // ones.
    emit sigUpdateSubtitleHeight(result.totalHeight);
    if (!result.strips.isEmpty()) {
        m_pStrips = std::make_shared<const QList<QImage>>(result.strips);
        update();
    }
}

void MeetingRoomSideWndSubtitle::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Updates that arrived while hidden were skipped, so each show asks for a fresh render.
    RequestRender(true);
}

void MeetingRoomSideWndSubtitle::paintEvent(QPaintEvent*)
{
    // Holding its own reference keeps this list alive until painting ends.
    const std::shared_ptr<const QList<QImage>> strips = m_pStrips;
    if (!strips || strips->isEmpty())
        return;
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    int y = 0;
    for (const QImage& strip : *strips) {
        p.drawImage(0, y, strip);
        y += strip.height();
    }
}
