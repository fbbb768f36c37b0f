// Printing a source: the pages of a PDF printer (count, size, page range), each page drawn
// as the window draws the same rows, and the Print and Print Preview commands' dialogs.
#include "editor/asm_view.h"

#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "support/editor_view_fixture.h"
#include "support/qt_app.h"

namespace {

// Each test opens numbered lines in the shared view, asks printPageCount how many pages an area
// holds at a resolution, and then draws through printDocument or printPage. The area and
// resolution must be the same in both steps, or the count says nothing about the pages drawn.
// Results are read back from the PDF's bytes, from image pixels or from the open dialogs.
class EditViewPrintTest : public kvxtest::EditorViewTest {
protected:
    // A source of n numbered lines, the first bookmarked.
    void openLines(int n)
    {
        std::string text;
        for (int i = 1; i <= n; ++i)
            text += "        MOV     A,#" + std::to_string(i) + "  ; line " + std::to_string(i) + "\r\n";
        openView(text, "print.asm", 640, 400);
        doc->lines[0]->state |= kLineBookmark;
        view->clearFocus();   // no caret in the window's picture
    }
    static std::string readFile(const std::string& path) { return read(path); }
    // The pages of a PDF file and the size of its first page in points.
    static int pdfPages(const std::string& pdf, QSizeF* size)
    {
        // Latin-1 turns each byte into one character, so the PDF's binary streams pass through and
        // the patterns see the raw bytes.
        const QString text = QString::fromLatin1(QByteArray::fromStdString(readFile(pdf)));
        int pages = 0;
        // The [^s] keeps out "/Type /Pages", the page tree's own node, so only single page objects
        // are counted.
        QRegularExpressionMatchIterator it =
            QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]")).globalMatch(text);
        while (it.hasNext()) {
            it.next();
            ++pages;
        }
        // Only the first box is read. Without a match the caller's size stays as it was, and a
        // default QSizeF of -1 by -1 then fails the A4 checks.
        const QRegularExpressionMatch box = QRegularExpression(
            QStringLiteral("/MediaBox\\s*\\[\\s*0\\s+0\\s+([\\d.]+)\\s+([\\d.]+)")).match(text);
        if (size != nullptr && box.hasMatch())
            *size = QSizeF(box.captured(1).toDouble(), box.captured(2).toDouble());
        return pages;
    }
};

TEST_F(EditViewPrintTest, EveryLineIsPrintedOnPagesOfTheChosenRange)
{
    openLines(150);
    struct Case {
        const char* what;
        int from, to;   // 0, 0: all pages
        bool allPages;
    };
    const Case cases[] = {
        {"all pages", 0, 0, true},
        {"page 2 only", 2, 2, false},
    };
    int allPages = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case name is part of the file name, so the second PDF does not overwrite the first.
        const std::string pdf = file(std::string(c.what) + ".pdf");
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        printer.setPageSize(QPageSize(QPageSize::A4));
        if (!c.allPages) {
            printer.setPrintRange(QPrinter::PageRange);
            printer.setFromTo(c.from, c.to);
        }
        // The printable area in device pixels at the printer's own resolution, the pair that
        // printPageCount takes. The page range plays no part in this count.
        const QSize area = printer.pageLayout().paintRectPixels(printer.resolution()).size();
        const int pages = view->printPageCount(area, printer.resolution());
        // A4 at the window's row height holds more than 40 and fewer than 150 rows.
        EXPECT_GT(pages, 1);
        // Two or three pages, so page 2 exists for the second case.
        EXPECT_LT(pages, 4);
        // The return value counts the pages really printed: all of them, or one for the range 2 to
        // 2. The PDF is read while the printer still exists, so it must be complete when this call
        // returns.
        const int printed = view->printDocument(printer);
        EXPECT_EQ(printed, c.allPages ? pages : 1);
        QSizeF size;
        EXPECT_EQ(pdfPages(pdf, &size), printed);
        // 210 mm / 25.4 * 72 = 595.3 and 297 mm / 25.4 * 72 = 841.9, hence the tolerance of one
        // point.
        EXPECT_NEAR(size.width(), 595, 1);    // A4 in points
        EXPECT_NEAR(size.height(), 842, 1);
        if (c.allPages)
            allPages = pages;
    }
    EXPECT_GT(allPages, 0);
}

TEST_F(EditViewPrintTest, APageShowsTheRowsAsTheWindowDrawsThem)
{
    openLines(60);
    const double dpi = view->logicalDpiY();
    // Ten rows high at the window's own resolution, so nothing is scaled and 60 lines make exactly
    // 6 pages.
    const QSize area(view->viewport()->width(), 10 * view->lineHeight());
    ASSERT_EQ(view->printPageCount(area, dpi), 6);
    for (int page : {0, 3}) {
        SCOPED_TRACE(page);
        QImage printed(area, QImage::Format_RGB32);
        printed.fill(Qt::white);
        // Dots per metre from dots per inch: 96 dpi, for example, gives 96 / 0.0254 = 3780 after
        // rounding.
        printed.setDotsPerMeterX(qRound(dpi / 0.0254));
        printed.setDotsPerMeterY(qRound(dpi / 0.0254));
        {
            QPainter p(&printed);
            view->printPage(p, area, dpi, page);
        }
        // Pages count from 0 and hold ten rows, so page 3 starts at row 30. The bookmarked first
        // line is on page 0 only.
        view->setTopLine(page * 10);
        QApplication::processEvents();
        const QImage window = view->render().convertToFormat(QImage::Format_RGB32);
        // The loop below reads the window at the printed image's coordinates, so a shorter window
        // would be read out of range.
        ASSERT_GE(window.height(), area.height());
        int differing = 0;
        for (int y = 0; y < area.height(); ++y)
            for (int x = 0; x < area.width(); ++x)
                differing += printed.pixel(x, y) != window.pixel(x, y);
        EXPECT_EQ(differing, 0);
        if (page == 0) {
            const std::string screens = std::string(KVX_BIN_DIR) + "/../screens";
            std::filesystem::create_directories(screens);
            EXPECT_TRUE(printed.save(QString::fromStdString(screens + "/printed_page.png")));
        }
    }
    // At a printer's resolution the same page is the same picture, scaled: its text covers the
    // scaled area (a font scaled twice, or not at all, would not).
    const double printerDpi = 3 * dpi;
    // Three times the area at three times the resolution holds the same ten rows.
    QImage fine(area * 3, QImage::Format_RGB32);
    fine.fill(Qt::white);
    fine.setDotsPerMeterX(qRound(printerDpi / 0.0254));
    fine.setDotsPerMeterY(qRound(printerDpi / 0.0254));
    {
        QPainter p(&fine);
        view->printPage(p, fine.size(), printerDpi, 0);
    }
    QImage coarse(area, QImage::Format_RGB32);
    coarse.fill(Qt::white);
    coarse.setDotsPerMeterX(qRound(dpi / 0.0254));
    coarse.setDotsPerMeterY(qRound(dpi / 0.0254));
    {
        QPainter p(&coarse);
        view->printPage(p, area, dpi, 0);
    }
    // Finds the box around all dark pixels from column fromX on. Starting at the margin's width
    // leaves out the margin and its bookmark. An image without dark pixels gives an empty box.
    auto inked = [](const QImage& image, int fromX) {
        QRect box;
        for (int y = 0; y < image.height(); ++y)
            for (int x = fromX; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 128)
                    box |= QRect(x, y, 1, 1);
        return box;
    };
    const QRect small = inked(coarse, view->marginWidth());
    const QRect large = inked(fine, 3 * view->marginWidth());
    ASSERT_FALSE(small.isEmpty());
    // Tolerances are in fine pixels, so 6 is two coarse pixels and 12 is four. Coarse pixel n
    // covers fine pixels 3n to 3n + 2, which alone puts right and bottom edges up to 2 off.
    EXPECT_NEAR(large.left(), 3 * small.left(), 6);
    EXPECT_NEAR(large.right(), 3 * small.right(), 12);
    EXPECT_NEAR(large.bottom(), 3 * small.bottom(), 12);
    const std::string screens = std::string(KVX_BIN_DIR) + "/../screens";
    EXPECT_TRUE(fine.save(QString::fromStdString(screens + "/printed_page_fine.png")));
}

TEST_F(EditViewPrintTest, PrintAndPrintPreviewOpenTheirDialogsOverThePages)
{
    openLines(150);
    int previewPages = -1, dialogMax = -1;
    QTimer watch;
    // Both commands block in a modal dialog, so the timer must run beforehand and do its work from
    // inside the dialog's event loop. The reject calls let the blocked command return.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* preview = qobject_cast<QPrintPreviewDialog*>(modal)) {
            auto* pages = preview->findChild<QPrintPreviewWidget*>();
            if (pages != nullptr) {
                // Builds the pages at once, so that pageCount does not depend on whether the
                // preview has been painted yet.
                pages->updatePreview();
                previewPages = pages->pageCount();
            }
            preview->reject();
        } else if (auto* print = qobject_cast<QPrintDialog*>(modal)) {
            dialogMax = print->maxPage();
            print->reject();
        }
    });
    watch.start(10);
    view->filePrintPreview();
    view->filePrint();
    watch.stop();
    QPrinter printer(QPrinter::HighResolution);
    const QSize area = printer.pageLayout().paintRectPixels(printer.resolution()).size();
    const int pages = view->printPageCount(area, printer.resolution());
    // A value still at -1 means that the dialog never came up.
    EXPECT_EQ(previewPages, pages);
    EXPECT_EQ(dialogMax, pages);
}

}  // namespace
