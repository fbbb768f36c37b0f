// CMEditView: printing and print preview. A page holds as many rows as fit its printable area,
// painted by the same row and margin drawing as the window, scaled from the window's pixels to
// the printer's resolution.
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <cmath>

#include "editor/edit_view.h"

namespace {

// How the window's rows go onto a page.
struct PageShape {
    double scale;   // printer pixels per window pixel
    int rows;       // rows per page
};

}  // namespace

static PageShape pageShape(QSize area, double dpi, double windowDpi, int lineHeight)
{
    PageShape s;
    s.scale = dpi / windowDpi;
    const int rowHeight = std::max(1, static_cast<int>(std::lround(lineHeight * s.scale)));
    s.rows = std::max(1, area.height() / rowHeight);
    return s;
}

int CMEditView::printPageCount(QSize area, double dpi) const
{
    const PageShape s = pageShape(area, dpi, logicalDpiY(), m_lineHeight);
    return (m_engine->lineCount() + s.rows - 1) / s.rows;
}

void CMEditView::printPage(QPainter& p, QSize area, double dpi, int page)
{
    const PageShape s = pageShape(area, dpi, logicalDpiY(), m_lineHeight);
    // The window's cells scaled to the printer, and its font at the printer's resolution with
    // the spacing that puts every character on its cell.
    PaintGeometry g = windowGeometry();
    g.font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    const QFontMetricsF fm(g.font, p.device());
    g.charWidth = std::max(1, static_cast<int>(std::lround(m_charWidth * s.scale)));
    g.lineHeight = std::max(1, static_cast<int>(std::lround(m_lineHeight * s.scale)));
    g.font.setLetterSpacing(QFont::AbsoluteSpacing, kvx::cellLetterSpacing(g.font, p.device(), g.charWidth));
    g.ascent = static_cast<int>(std::lround(fm.ascent()));
    g.margin = static_cast<int>(std::lround(m_marginWidth * s.scale));
    g.leftColumn = 0;
    g.width = area.width();
    g.columns = std::max(1, (g.width - g.margin + g.charWidth - 1) / g.charWidth);
    p.save();
    p.setClipRect(QRect(QPoint(0, 0), area));
    p.setFont(g.font);
    const int first = page * s.rows;
    const int rows = std::min(s.rows, m_engine->lineCount() - first);
    if (g.margin > 0)
        paintMargin(p, g, first, rows, rows * g.lineHeight);
    p.setClipRect(QRect(g.margin, 0, area.width() - g.margin, area.height()));
    for (int r = 0; r < rows; ++r)
        paintRow(p, g, r * g.lineHeight, first + r, false, {}, {});
    p.restore();
}

int CMEditView::printDocument(QPrinter& printer)
{
    const double dpi = printer.resolution();
    const QSize area = printer.pageLayout().paintRectPixels(printer.resolution()).size();
    const int pages = printPageCount(area, dpi);
    int from = 1, to = pages;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = std::max(1, printer.fromPage());
        to = std::min(pages, printer.toPage() > 0 ? printer.toPage() : pages);
    }
    if (from > to)
        return 0;
    QPainter p;
    if (!p.begin(&printer))
        return 0;
    for (int page = from; page <= to; ++page) {
        if (page > from && !printer.newPage())
            return page - from;
        printPage(p, area, dpi, page - 1);
    }
    p.end();
    return to - from + 1;
}

void CMEditView::filePrint()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QString::fromStdString(m_doc->title()));
    QPrintDialog dialog(&printer, this);
    const QSize area = printer.pageLayout().paintRectPixels(printer.resolution()).size();
    dialog.setMinMax(1, std::max(1, printPageCount(area, printer.resolution())));
    if (dialog.exec() == QDialog::Accepted)
        printDocument(printer);
    setFocus();
}

void CMEditView::filePrintPreview()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QString::fromStdString(m_doc->title()));
    QPrintPreviewDialog preview(&printer, this);
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter* shown) { printDocument(*shown); });
    preview.exec();
    setFocus();
}
