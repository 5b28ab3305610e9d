/*
 * Lays out and draws the emergency sheet in two passes over the same plan. The first pass only
 * measures and counts pages; the second draws each page with a header, the date and a "page n of
 * N" footer. TSheetWriter keeps a running vertical position y_ and starts a new page whenever a
 * block will not fit between the header and footer bands. Write feeds it the optional cover, then
 * a heading for each category and a name with label and value rows for each entry. It reads each
 * shown value from the store and wipes its text once drawn.
 */
#include "print_sheet.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextOption>
#include <algorithm>

#include "input_guard.h"
#include "text_codec.h"
#include "vault_catalogue.h"
#include "widgets.h"

namespace kelmora::ui {
namespace {

// One shared text for every masked row; Write never wipes it.
const QString kMask = QStringLiteral("••••");
// Values break between words, and a word longer than the line (an account
// number, a password) anywhere, rather than being cut; labels and
// sentences break between words.
QTextOption Wrapping(QTextOption::WrapMode mode) {
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    option.setWrapMode(mode);
    return option;
}
const QTextOption kValueWrap = Wrapping(QTextOption::WrapAtWordBoundaryOrAnywhere);
const QTextOption kTextWrap = Wrapping(QTextOption::WordWrap);

QFont Face(double points, bool bold) {
    QFont font(DialogFont().family());
    font.setPointSizeF(points);
    font.setBold(bold);
    // Letters as typed: no ligature joins "f" and "f" into one sign, which
    // would no longer read (or be found) as the two letters on screen.
    font.setLetterSpacing(QFont::PercentageSpacing, 100.1);
    return font;
}

// Lays the sheet out page by page; draws only once the number of pages is
// known (a first pass measures and counts them).
class TSheetWriter {
public:
    // The fonts are fixed at 20, 13, 10.5, 10 and 8 points: title, category heading, entry name,
    // body text, and page header and footer.
    TSheetWriter(QPagedPaintDevice& device, QPainter& painter, bool draw, const TSheetOptions& options, int pages)
        : device_(device), painter_(painter), draw_(draw), options_(options), pages_(pages),
          title_(Face(20, true)), heading_(Face(13, true)), entry_(Face(10.5, true)),
          text_(Face(10, false)), small_(Face(8, false)) {
        // A printer's and a PDF's size is what lies within the margins.
        width_ = device.width();
        height_ = device.height();
        // One line of body text is the unit for every gap and band below.
        line_ = Metrics(text_).lineSpacing();
        // Labels take the left 32 percent of the width, values the rest.
        labelWidth_ = width_ * 0.32;
        // The first page is begun here, so page_ is already 1 before anything is written.
        StartPage();
    }

    int Pages() const { return page_; }

    void Cover(const QString& vaultPath) {
        y_ += line_;
        Paragraph(title_, QStringLiteral("Notfallblatt"));
        y_ += line_;
        Paragraph(text_, QStringLiteral("Diese Blätter enthalten Zugangsdaten, PINs und wichtige Nummern aus "
                                        "einem Kelmora-Tresor. Bewahren Sie sie so sicher auf wie Bargeld "
                                        "und vernichten Sie ältere Ausdrucke."));
        y_ += line_;
        Row(QStringLiteral("Tresordatei:"),
            vaultPath.isEmpty() ? QStringLiteral("(noch nicht gespeichert)") : vaultPath, false);
        Row(QStringLiteral("Öffnen mit:"),
            QStringLiteral("dem Programm Kelmora (Debian-Paket „kelmora“, Aufruf: kelmora DATEI). "
                           "Es fragt nach dem Paßwort des Tresors."),
            false);
        // A masked row with no value: only the rule is drawn, for writing the place of the vault's
        // password by hand.
        Row(QStringLiteral("Das Paßwort des Tresors liegt:"), QString(), true);
        Row(QStringLiteral("Gedruckt am:"), options_.date.toString(QStringLiteral("dd.MM.yyyy")), false);
        // The entries always start on a page after the cover.
        NewPage();
    }

    void Category(const QString& name, double firstEntryHeight) {
        // The heading's height includes half a line of space below it.
        const double heading = Height(heading_, name, width_, kTextWrap) + line_ * 0.5;
        // A heading never stands alone at the foot of a page.
        Reserve(heading + std::min(firstEntryHeight, Room()));
        Draw(heading_, QRectF(0, y_, width_, heading), kTextWrap, name);
        y_ += heading;
    }

    // The height an entry's block takes, so that it is kept on one page.
    double EntryHeight(const QString& name, const std::vector<std::pair<QString, QString>>& rows,
                       const std::vector<bool>& masked) const {
        // The parts add up as Entry, Row and EndEntry will advance: the name plus 0.2 line, then
        // each row's height, then 0.6 line.
        double h = Height(entry_, name, width_, kTextWrap) + line_ * 0.2;
        for (std::size_t i = 0; i < rows.size(); ++i) h += RowHeight(rows[i].first, rows[i].second, masked[i]);
        return h + line_ * 0.6;
    }

    void Entry(const QString& name, double height) {
        // A block no taller than a page is moved whole to a new page when it does not fit; a
        // taller one starts where it is and breaks between rows.
        if (height <= height_ - Top()) Reserve(height);
        const double h = Height(entry_, name, width_, kTextWrap);
        Reserve(h);
        Draw(entry_, QRectF(0, y_, width_, h), kTextWrap, name);
        y_ += h + line_ * 0.2;
    }

    // A label and its value; a masked one shows the mask and a line to
    // write the value on.
    void Row(const QString& label, const QString& value, bool masked) {
        const double h = RowHeight(label, value, masked);
        Reserve(h);
        // The label's box is half a line narrower than its column, leaving a gap before the value.
        Draw(text_, QRectF(0, y_, labelWidth_ - line_ * 0.5, h), kTextWrap, label);
        const QRectF valueRect(labelWidth_, y_, width_ - labelWidth_, h);
        if (!value.isEmpty()) Draw(text_, valueRect, kValueWrap, value);
        if (masked && draw_) {
            painter_.setPen(QPen(Qt::black, 0));
            // A hairline (pen width 0) across the value column, 0.35 line above the row's foot.
            const double rule = y_ + h - line_ * 0.35;
            painter_.drawLine(QPointF(labelWidth_, rule), QPointF(width_, rule));
        }
        y_ += h;
    }

    void EndEntry() { y_ += line_ * 0.6; }

private:
    QFontMetricsF Metrics(const QFont& font) const { return QFontMetricsF(font, &device_); }

    // Measured as the painter will draw it.
    double Height(const QFont& font, const QString& text, double width, const QTextOption& wrap) const {
        // An empty text still takes one line, so an empty value keeps its row.
        if (text.isEmpty()) return Metrics(font).lineSpacing();
        painter_.setFont(font);
        // A practically unlimited height lets the text wrap freely, and the bounding box gives the
        // height it needs. Both passes measure through the same painter, so their page breaks
        // agree.
        return painter_.boundingRect(QRectF(0, 0, width, 1e7), text, wrap).height();
    }

    double RowHeight(const QString& label, const QString& value, bool masked) const {
        const double labelHeight = Height(text_, label, labelWidth_ - line_ * 0.5, kTextWrap);
        double valueHeight = Height(text_, value, width_ - labelWidth_, kValueWrap);
        // Room to write by hand below the mask.
        if (masked) valueHeight += line_ * 1.6;
        // The row is as tall as the taller of label and value, plus a quarter line of space.
        return std::max(labelHeight, valueHeight) + line_ * 0.25;
    }

    void Paragraph(const QFont& font, const QString& text) {
        const double h = Height(font, text, width_, kTextWrap);
        Reserve(h);
        Draw(font, QRectF(0, y_, width_, h), kTextWrap, text);
        y_ += h;
    }

    void Draw(const QFont& font, const QRectF& rect, const QTextOption& wrap, const QString& text) {
        if (!draw_) return;
        painter_.setFont(font);
        painter_.setPen(Qt::black);
        painter_.drawText(rect, text, wrap);
    }

    // 2.2 small-font lines at top and bottom hold the header with its rule and the page footer.
    double Top() const { return Metrics(small_).lineSpacing() * 2.2; }
    double Bottom() const { return height_ - Metrics(small_).lineSpacing() * 2.2; }
    double Room() const { return Bottom() - y_; }

    void Reserve(double h) {
        // There is no new page when the position is already at the page's top; a block taller than
        // a page would otherwise leave an empty page before itself.
        if (h > Room() && y_ > Top()) NewPage();
    }

    void StartPage() {
        ++page_;
        y_ = Top();
        // In the counting pass pages_ is still 0 and nothing of the header or footer is drawn;
        // only the page count moves on.
        if (!draw_) return;
        const double small = Metrics(small_).lineSpacing();
        painter_.setFont(small_);
        painter_.setPen(Qt::black);
        const QString date = QStringLiteral("Stand: ") + options_.date.toString(QStringLiteral("dd.MM.yyyy"));
        painter_.drawText(QRectF(0, 0, width_, small), Qt::AlignLeft | Qt::AlignTop,
                          QStringLiteral("Kelmora – Notfallblatt"));
        painter_.drawText(QRectF(0, 0, width_, small), Qt::AlignRight | Qt::AlignTop, date);
        painter_.setPen(QPen(Qt::black, 0));
        painter_.drawLine(QPointF(0, small * 1.3), QPointF(width_, small * 1.3));
        painter_.drawText(QRectF(0, height_ - small, width_, small), Qt::AlignHCenter | Qt::AlignBottom,
                          QStringLiteral("Seite %1 von %2").arg(page_).arg(pages_));
    }

    void NewPage() {
        // Only the drawing pass asks the device for a page; the counting pass just restarts y_.
        if (draw_) device_.newPage();
        StartPage();
    }

    QPagedPaintDevice& device_;
    QPainter& painter_;
    const bool draw_;
    const TSheetOptions& options_;
    const int pages_;
    QFont title_, heading_, entry_, text_, small_;
    double width_ = 0, height_ = 0, line_ = 0, labelWidth_ = 0, y_ = 0;
    int page_ = 0;
};

// One pass over the plan: counting the pages, or drawing them.
int Write(QPagedPaintDevice& device, QPainter& painter, bool draw, const TVaultStore& store,
          const std::vector<TPrintedCategory>& plan, const TSheetOptions& options, int pages) {
    // The writer is built fresh for each pass, so position and page count start over.
    TSheetWriter writer(device, painter, draw, options, pages);
    if (options.coverSheet) writer.Cover(options.vaultPath);
    for (const TPrintedCategory& category : plan) {
        const TCategoryRecord& record = CategoryRecord(category.category);
        // The heading is placed before a category's first entry and given that entry's height, so
        // the two stay together.
        bool first = true;
        for (const TPrintedEntry& entry : category.entries) {
            const QString name = FromWindows1252(record.EntryNames[entry.entry]);
            std::vector<std::pair<QString, QString>> rows;
            std::vector<bool> masked;
            for (const TPrintedField& field : entry.fields) {
                const bool hide = field.secret && !options.fullSecrets;
                // A masked secret is never read at all.
                rows.emplace_back(FromWindows1252(record.FieldLabels[field.field]),
                                  hide ? kMask : FromWindows1252(store.Get(entry.category, entry.entry, field.field)));
                masked.push_back(hide);
            }
            const double height = writer.EntryHeight(name, rows, masked);
            if (first) writer.Category(FromWindows1252(CategoryName(category.category)), height);
            first = false;
            writer.Entry(name, height);
            for (std::size_t i = 0; i < rows.size(); ++i) writer.Row(rows[i].first, rows[i].second, masked[i]);
            writer.EndEntry();
            // Masked rows hold the shared mask, not a value, and are left alone.
            for (std::size_t i = 0; i < rows.size(); ++i)
                if (!masked[i]) WipeText(rows[i].second);
        }
    }
    return writer.Pages();
}

}  // namespace

int PaintEmergencySheet(QPagedPaintDevice& device, const TVaultStore& store,
                        const std::vector<TPrintedCategory>& plan, const TSheetOptions& options) {
    QPainter painter;
    // A device that cannot be painted on yields 0 pages and draws nothing.
    if (!painter.begin(&device)) return 0;
    // The counting pass gives the total shown in every footer of the drawing pass.
    const int pages = Write(device, painter, false, store, plan, options, 0);
    Write(device, painter, true, store, plan, options, pages);
    painter.end();
    return pages;
}

}  // namespace kelmora::ui
