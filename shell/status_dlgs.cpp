// The status, progress and welcome dialogs.
#include "shell/status_dlgs.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "driver/command_line.h"
#include "res/thread_calls.h"

namespace kvx {

namespace {

// Keeps one assembly status window and one Progress window alive between uses, and runs the
// welcome dialog modally on demand. The two kept windows are built once by their create functions,
// reached through guarded pointers and deleted by Ide_Status_Windows_Destroy. In batch mode
// neither is built, and the functions that fill them return at once when the window is absent, so
// callers need no check of their own. The status functions touch their window directly and repaint
// it before returning, while the progress functions hand their work over through callOnUiThread.
QPointer<CAsmStatusDlg> s_status;
QPointer<CProgressDlg> s_progress;

// The size is settled first, because the move takes half of the width and height off the centre
// point. In a 1920 x 1080 area at the origin, a 300 wide window gets x = 959 - 150 = 809.
void centre(QWidget* w)
{
    w->adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        w->move(area.center() - QPoint(w->width() / 2, w->height() / 2));
    }
}

}  // namespace

CAsmStatusDlg* asmStatusDlg()
{
    return s_status.data();
}

CProgressDlg* progressDlg()
{
    return s_progress.data();
}

// ---- assembly status ------------------------------------------------------------------------

CAsmStatusDlg::CAsmStatusDlg(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint)
{
    setObjectName("CAsmStatusDlg");
    setWindowTitle(QString::fromUtf8("Tarvo 汇编开发室"));
    auto* grid = new QGridLayout(this);
    const char* captions[] = {"File :", "Line :", "Error :", "Warning :"};
    for (int i = 0; i < 4; ++i) {
        grid->addWidget(new QLabel(captions[i], this), i, 0);
        m_fields[i] = new QLabel(this);
        // The object names field1289 to field1292 carry the same ids that field() accepts, in the
        // order of the captions.
        m_fields[i]->setObjectName(QString("field%1").arg(1289 + i));
        m_fields[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_fields[i]->setMinimumWidth(320);
        grid->addWidget(m_fields[i], i, 1);
    }
    auto* ok = new QPushButton("OK", this);
    ok->setDefault(true);
    // Goes through asmStatusHide and not accept(), because the shown flag must be cleared too;
    // left set, it would make the next asmStatusBegin return without showing the window.
    connect(ok, &QPushButton::clicked, this, [] { asmStatusHide(); });
    grid->addWidget(ok, 4, 1, Qt::AlignRight);
}

QLabel* CAsmStatusDlg::field(int id) const
{
    // Id 1291 gives m_fields[2]; an id outside 1289 to 1292 gives null, which setField ignores.
    return id >= 1289 && id <= 1292 ? m_fields[id - 1289] : nullptr;
}

void CAsmStatusDlg::setField(int id, const QString& text)
{
    if (QLabel* label = field(id))
        label->setText(text);
}

void CAsmStatusDlg::repaintNow()
{
    repaint();
    // Paint events of every window, and nothing the user typed, so the program never looks
    // hung while the build runs on this thread.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Escape ends up here. Like the OK button it must clear the shown flag along with hiding the
// window.
void CAsmStatusDlg::reject()
{
    asmStatusHide();
}

void asmStatusBegin()
{
    // A second begin while the window is up changes nothing, so the file, line and counts already
    // shown survive it.
    if (!s_status || s_status->shown)
        return;
    s_status->shown = true;
    s_status->setField(1289, "");
    for (int id : {1290, 1291, 1292})
        s_status->setField(id, "0");
    s_status->show();
    s_status->repaintNow();
}

void asmStatusSetFile(std::string_view name)
{
    // Needs the window only, not a begin: the texts are set even while it is hidden, but the next
    // asmStatusBegin resets them.
    if (!s_status)
        return;
    // A long path keeps its end, where the file's name is.
    const QString text = QString::fromLocal8Bit(name.data(), static_cast<qsizetype>(name.size()));
    QLabel* field = s_status->field(1289);
    // Elided to the label's present width, which the constructor keeps at 320 or more; the tool
    // tip holds the whole path.
    s_status->setField(1289, field->fontMetrics().elidedText(text, Qt::ElideLeft, field->width()));
    field->setToolTip(text);
    s_status->repaintNow();
}

void asmStatusSetLine(unsigned line)
{
    if (!s_status)
        return;
    s_status->setField(1290, QString::number(line));
    s_status->repaintNow();
}

void asmStatusSetCounts(int errors, int warnings)
{
    if (!s_status)
        return;
    s_status->setField(1291, QString::number(errors));
    s_status->setField(1292, QString::number(warnings));
    s_status->repaintNow();
}

void asmStatusHide()
{
    if (!s_status)
        return;
    // The window is kept for the next build, and its texts stay until asmStatusBegin resets them.
    s_status->shown = false;
    s_status->hide();
}

// ---- progress -------------------------------------------------------------------------------

CProgressDlg::CProgressDlg(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint),
      m_bar(new QProgressBar(this)),
      m_text(new QLabel(this))
{
    setObjectName("CProgressDlg");
    setWindowTitle("Progress");
    // Showing the window leaves the keyboard focus where it was, so a long operation does not
    // interrupt typing elsewhere.
    setAttribute(Qt::WA_ShowWithoutActivating);
    m_bar->setObjectName("progress1322");
    // The bar counts in percent; Ide_Progress_Step scales the caller's units to this range.
    m_bar->setRange(0, 100);
    m_bar->setTextVisible(false);
    m_text->setObjectName("text1251");
    m_text->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_bar);
    layout->addWidget(m_text);
    setMinimumWidth(300);
}

// ---- welcome --------------------------------------------------------------------------------

CWelcomeDlg::CWelcomeDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName("CWelcomeDlg");
    setWindowTitle(QString::fromUtf8("欢迎到 Tarvo 开发室"));
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(QString::fromUtf8("欢迎到 Tarvo 开发室."), this);
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading);
    for (int i = 0; i < 3; ++i) {
        m_texts[i] = new QLabel(this);
        m_texts[i]->setObjectName(QString("text%1").arg(1251 + i));
        m_texts[i]->setAlignment(Qt::AlignCenter);
        layout->addWidget(m_texts[i]);
    }
    auto* origin = new QLabel("An assembler, simulator and debugger for the KVX family of "
                              "8-bit microcontrollers.",
                              this);
    origin->setWordWrap(true);
    layout->addWidget(origin);
    m_dontShow = new QCheckBox(QString::fromUtf8("下次不显示 KVXReadme.txt"), this);
    m_dontShow->setObjectName("check1180");
    layout->addWidget(m_dontShow);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    // Only OK copies the check box into m_bDontShow. Closing the dialog in another way leaves the
    // value as it was before.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        save();
        accept();
    });
    layout->addWidget(buttons);
}

void CWelcomeDlg::setTexts(const char* text1, const char* text2, const char* text3)
{
    const char* texts[] = {text1, text2, text3};
    // Texts are read as UTF-8, and a null one skips its label.
    for (int i = 0; i < 3; ++i)
        if (texts[i])
            m_texts[i]->setText(QString::fromUtf8(texts[i]));
}

QLabel* CWelcomeDlg::text(int id) const
{
    return id >= 1251 && id <= 1253 ? m_texts[id - 1251] : nullptr;
}

void CWelcomeDlg::load()
{
    m_dontShow->setChecked(m_bDontShow != 0);
}

void CWelcomeDlg::save()
{
    m_bDontShow = m_dontShow->isChecked() ? 1 : 0;
}

// The dialog's value starts at 0, so load() shows the box unticked; the result is 1 only when the
// user ticks it and then presses OK.
int runWelcomeDialog(const char* text1, const char* text2, const char* text3)
{
    CWelcomeDlg dialog(QApplication::activeWindow());
    dialog.setTexts(text1, text2, text3);
    dialog.load();
    dialog.exec();
    return dialog.m_bDontShow;
}

}  // namespace kvx

void Ide_Asm_Status_Create()
{
    // A repeated call keeps the existing window.
    if (g_BatchMode || kvx::s_status)
        return;
    // Created without a parent, so no other widget deletes it; Ide_Status_Windows_Destroy has to.
    kvx::s_status = new kvx::CAsmStatusDlg;
    kvx::centre(kvx::s_status);
    kvx::s_status->shown = false;
}

void Ide_Progress_Create()
{
    if (g_BatchMode || kvx::s_progress)
        return;
    kvx::s_progress = new kvx::CProgressDlg;
    kvx::centre(kvx::s_progress);
}

void Ide_Status_Windows_Destroy()
{
    // Deleting clears the guarded pointers, so later status and progress calls find null and do
    // nothing. A window that was never created is a harmless delete of null.
    delete kvx::s_status.data();
    delete kvx::s_progress.data();
}

void Ide_Progress_Begin(std::uint32_t total, const char* text, const char* caption)
{
    kvx::CProgressDlg* dlg = kvx::s_progress.data();
    if (!dlg)
        return;
    // The closure carries its own copies of the texts. Inside it the raw pointers are only tested
    // for null, to choose the default texts, and are not read through.
    const std::string textCopy = text ? text : "";
    const std::string captionCopy = caption ? caption : "";
    kvx::callOnUiThread(dlg, [=] {
    // The total is stored inside the closure, as the steps also read it inside theirs.
    dlg->total = total;
    dlg->show();
    dlg->setWindowTitle(caption ? QString::fromStdString(captionCopy) : QString("Progress"));
    dlg->bar()->setRange(0, 100);
    dlg->bar()->setValue(0);
    dlg->text()->setText(text ? QString::fromStdString(textCopy) : QString("0 %"));
    });
}

void Ide_Progress_Step(std::int64_t done, const char* text)
{
    kvx::CProgressDlg* dlg = kvx::s_progress.data();
    if (!dlg)
        return;
    const bool hasText = text != nullptr;
    const std::string textCopy = hasText ? text : "";
    kvx::callOnUiThread(dlg, [=] {
    std::uint32_t percent = 0;
    // With a total of 200, done 50 gives 5000 / 200 = 25 percent. Done -1 skips the calculation
    // and leaves the bar alone.
    if (done != -1) {
        // Unsigned 32-bit arithmetic, rounded down; a total of 0 counts as done.
        const std::uint32_t scaled = static_cast<std::uint32_t>(done) * 100u;
        percent = dlg->total ? scaled / dlg->total : 100u;
        // Only the bar is held at 100: done 250 of 200 puts it at 100, while the default text
        // reads "125 %".
        dlg->bar()->setValue(static_cast<int>(std::min<std::uint32_t>(percent, 100)));
    }
    // A caller's text takes the place of the percentage; with done -1 and no text, nothing
    // changes.
    if (hasText)
        dlg->text()->setText(QString::fromStdString(textCopy));
    else if (done != -1)
        dlg->text()->setText(QString::asprintf("%d %%", static_cast<int>(percent)));
    });
}

void Ide_Progress_End()
{
    // Hidden and not deleted, so the next Ide_Progress_Begin can show it again.
    if (kvx::CProgressDlg* dlg = kvx::s_progress.data())
        kvx::callOnUiThread(dlg, [dlg] { dlg->hide(); });
}
