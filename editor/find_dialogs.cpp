// The Find and Replace dialogs and the view's Find and Replace commands.
#include "editor/find_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "editor/edit_view.h"
#include "editor/editor_messages.h"
#include "editor/find.h"
#include "platform/codepage.h"
#include "services/shell_services.h"

namespace {

// Runs the modal Find and Replace dialogs of an edit view and turns their widgets into request
// flags for the search engine. Find Next, Replace and Replace All call findRequest while the
// dialog stays open; Mark All instead closes the Find dialog, and runFind then marks the lines and
// searches itself. Widgets hold Unicode text while the engine and the histories hold code page
// bytes, so text is converted when it crosses between them. The option globals are shared by both
// dialogs: Find stores them as it searches, Replace when it closes.
QString fromBytes(const std::string& bytes)
{
    return QString::fromStdString(kvx::codePageToUtf8(bytes));
}

std::string toBytes(const QString& text)
{
    return kvx::utf8ToCodePage(text.toStdString());
}

// With history a, b and current c the list becomes c, a, b and c is proposed. With an empty
// current the newest history entry, a, is proposed instead, and with both empty the box stays
// blank.
void fillCombo(QComboBox* combo, const SEARCH_HISTORY& history, const QString& current)
{
    combo->clear();
    for (const std::string& e : history.entries)
        combo->addItem(fromBytes(e));
    if (!current.isEmpty())
        combo->insertItem(0, current);
    if (combo->count() > 0)
        combo->setCurrentIndex(0);
    // The proposed text is selected, so that what the user types replaces it.
    if (combo->lineEdit() != nullptr)
        combo->lineEdit()->selectAll();
}

QComboBox* editableCombo(QWidget* parent)
{
    auto* c = new QComboBox(parent);
    c->setEditable(true);
    // Enter must not add the typed text as an item: the items come from the histories, which grow
    // through Add.
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setMinimumContentsLength(28);
    return c;
}

std::uint32_t optionBits(bool matchCase, bool wholeWord)
{
    return (matchCase ? kFindMatchCase : 0u) | (wholeWord ? kFindWholeWord : 0u);
}

}  // namespace

CFindDialog::CFindDialog(CMEditView* view, const QString& text) : QDialog(view), m_view(view)
{
    setWindowTitle(QStringLiteral("查找"));
    m_text = editableCombo(this);
    fillCombo(m_text, g_FindHistory, text);
    m_whole = new QCheckBox(QStringLiteral("全字匹配"), this);
    m_case = new QCheckBox(QStringLiteral("区分大小写"), this);
    m_whole->setChecked(g_FindWholeWord);
    m_case->setChecked(g_FindMatchCase);
    auto* direction = new QGroupBox(QStringLiteral("方向"), this);
    m_up = new QRadioButton(QStringLiteral("向上"), direction);
    m_down = new QRadioButton(QStringLiteral("向下"), direction);
    (g_FindDown ? m_down : m_up)->setChecked(true);
    auto* dl = new QHBoxLayout(direction);
    dl->addWidget(m_up);
    dl->addWidget(m_down);
    m_findNext = new QPushButton(QStringLiteral("查找下一个"), this);
    m_findNext->setDefault(true);
    m_markAll = new QPushButton(QStringLiteral("全部标记"), this);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("查找内容:"), this), 0, 0);
    grid->addWidget(m_text, 0, 1, 1, 2);
    grid->addWidget(m_whole, 1, 0, 1, 2);
    grid->addWidget(m_case, 2, 0, 1, 2);
    grid->addWidget(direction, 1, 2, 2, 1);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(m_findNext);
    buttons->addWidget(m_markAll);
    buttons->addWidget(cancel);
    buttons->addStretch();
    grid->addLayout(buttons, 0, 3, 3, 1);
    connect(m_findNext, &QPushButton::clicked, this, &CFindDialog::findNext);
    // Mark All only records the flags and closes the dialog; runFind does the marking once exec
    // has returned. The other ways out leave m_result at 0.
    connect(m_markAll, &QPushButton::clicked, this, [this] {
        m_result = kFindOk | kFindMarkAll |
                   optionBits(m_case->isChecked(), m_whole->isChecked());
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_text, &QComboBox::editTextChanged, this, &CFindDialog::updateButtons);
    connect(m_text, &QComboBox::currentIndexChanged, this, &CFindDialog::updateButtons);
    // The combo was filled before its signals were connected, so the buttons need this first call
    // to match the proposed text.
    updateButtons();
}

void CFindDialog::updateButtons()
{
    const bool has = !m_text->currentText().isEmpty();
    m_findNext->setEnabled(has);
    m_markAll->setEnabled(has);
}

void CFindDialog::findNext()
{
    const std::string text = toBytes(m_text->currentText());
    if (text.empty())
        return;
    g_FindHistory.Add(text);
    std::uint32_t flags = kFindFromDialog;
    // The first click sends kFindNew, a second one after a hit does not, and the click after a
    // miss sends it again.
    if (m_first || m_failed)
        flags |= kFindNew;
    m_first = false;
    const bool matchCase = m_case->isChecked(), whole = m_whole->isChecked();
    const bool down = m_down->isChecked();
    // This comparison must come before the globals are overwritten below, or a changed option
    // would go unnoticed. The casts let any nonzero stored value equal a ticked box.
    if (matchCase != static_cast<bool>(g_FindMatchCase) ||
        whole != static_cast<bool>(g_FindWholeWord) || down != static_cast<bool>(g_FindDown))
        flags |= kFindNew;
    g_FindMatchCase = matchCase;
    g_FindWholeWord = whole;
    g_FindDown = down;
    flags |= optionBits(matchCase, whole) | (down ? kFindDown : 0u);
    m_failed = !m_view->findRequest(flags, text, {});
}

CReplaceDialog::CReplaceDialog(CMEditView* view, const QString& text) : QDialog(view), m_view(view)
{
    setWindowTitle(QStringLiteral("替换"));
    m_text = editableCombo(this);
    fillCombo(m_text, g_FindHistory, text);
    m_replace = editableCombo(this);
    fillCombo(m_replace, g_ReplaceHistory, {});
    m_whole = new QCheckBox(QStringLiteral("全字匹配"), this);
    m_case = new QCheckBox(QStringLiteral("区分大小写"), this);
    m_whole->setChecked(g_FindWholeWord);
    m_case->setChecked(g_FindMatchCase);
    m_findNext = new QPushButton(QStringLiteral("查找下一个"), this);
    m_findNext->setDefault(true);
    m_replaceOne = new QPushButton(QStringLiteral("替换"), this);
    m_replaceAll = new QPushButton(QStringLiteral("全部替换"), this);
    m_cancel = new QPushButton(QStringLiteral("取消"), this);
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("查找内容:"), this), 0, 0);
    grid->addWidget(m_text, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("替换为:"), this), 1, 0);
    grid->addWidget(m_replace, 1, 1);
    grid->addWidget(m_whole, 2, 0, 1, 2);
    grid->addWidget(m_case, 3, 0, 1, 2);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {m_findNext, m_replaceOne, m_replaceAll, m_cancel})
        buttons->addWidget(b);
    buttons->addStretch();
    grid->addLayout(buttons, 0, 2, 4, 1);
    // Find Next and Replace carry kFindNew only as the first request of the dialog, while Replace
    // All adds it on each click.
    connect(m_findNext, &QPushButton::clicked, this, [this] { request(0); });
    connect(m_replaceOne, &QPushButton::clicked, this, [this] { request(kFindReplace); });
    connect(m_replaceAll, &QPushButton::clicked, this,
            [this] { request(kFindReplaceAll | kFindNew); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Both Cancel and closing the window end in finished, so the options are kept either way. The
    // direction is left alone because this dialog has no choice for it.
    connect(this, &QDialog::finished, this, [this] {
        g_FindMatchCase = m_case->isChecked();
        g_FindWholeWord = m_whole->isChecked();
    });
}

// The search direction is fixed to down, and extra selects the action. A first click on Replace
// with match case ticked sends 0x80 | 0x10 | 0x100 | 0x8 | 0x400 = 0x598.
void CReplaceDialog::request(unsigned extra)
{
    const std::string find = toBytes(m_text->currentText());
    const std::string replace = toBytes(m_replace->currentText());
    std::uint32_t flags = kFindReplaceDialog | kFindDown | extra |
                          optionBits(m_case->isChecked(), m_whole->isChecked());
    if (m_first)
        flags |= kFindNew;
    m_first = false;
    if (m_view->findRequest(flags, find, replace)) {
        // The button still only rejects the dialog, so replacements already made stay. A failed
        // request changes neither the label nor the histories.
        m_cancel->setText(QStringLiteral("Close"));
        g_FindHistory.Add(find);
        g_ReplaceHistory.Add(replace);
    }
}

// The search state in m_find belongs to the view and not to a dialog, so it carries over from one
// request to the next. The view is laid out again even when the request fails.
bool CMEditView::findRequest(unsigned flags, const std::string& find, const std::string& replace)
{
    const bool ok = kvx::runFindRequest(*m_engine, *m_find, flags, find, replace,
                                        [this](const std::string& text) {
                                            kvx::editorMessage(this, text, MB_ICONWARNING);
                                        });
    if (m_engine->caret.line >= m_engine->lineCount())
        m_engine->caret.line = m_engine->lineCount() - 1;
    layoutView();
    scrollCaretIntoView();
    return ok;
}

void CMEditView::runFind()
{
    const QString text = QString::fromStdString(kvx::codePageToUtf8(kvx::initialFindText(*m_engine)));
    CFindDialog dialog(this, text);
    // The dialog is a local object, so the pointer is valid only during exec and is cleared right
    // after it.
    m_activeDialog = &dialog;
    dialog.exec();
    m_activeDialog = nullptr;
    setFocus();
    // This is CFindDialog's own result, which hides QDialog::result and returns the flags stored
    // by Mark All. After Find Next and Cancel it is 0, and nothing is left to do here.
    const unsigned result = dialog.result() & kFindOk ? dialog.result() : 0;
    if (!(result & kFindMarkAll))
        return;
    const std::string find = toBytes(dialog.textBox()->currentText());
    g_FindMatchCase = dialog.matchCaseBox()->isChecked();
    g_FindWholeWord = dialog.wholeWordBox()->isChecked();
    g_FindHistory.Add(find);
    m_find->findText = find;
    kvx::markAllLines(*m_engine, find, result);
    // Of the dialog's result only the two option bits pass on; kFindOk and kFindMarkAll stay out.
    // Match case with direction down gives 0x400 | 0x8 | 0x10 = 0x418.
    const std::uint32_t flags = kFindNew | (result & (kFindMatchCase | kFindWholeWord)) |
                                (g_FindDown ? kFindDown : 0u);
    const bool found = kvx::runFindRequest(*m_engine, *m_find, flags, find, {}, {});
    if (!found)
        kvx::editorMessage(this, "Cannot find the string '" + find + "'", MB_ICONWARNING);
    scrollCaretIntoView();
}

void CMEditView::runReplace()
{
    if (!m_engine->editable)
        return;
    const QString text = QString::fromStdString(kvx::codePageToUtf8(kvx::initialFindText(*m_engine)));
    CReplaceDialog dialog(this, text);
    m_activeDialog = &dialog;
    // Nothing is read from the dialog afterwards: its requests ran inside exec, and its finished
    // handler has stored the options.
    dialog.exec();
    m_activeDialog = nullptr;
    setFocus();
}
