// The Find in Files dialog and the view's Find in Files command.
#include "editor/find_in_files_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "editor/edit_view.h"
#include "editor/folder_button.h"
#include "editor/find.h"
#include "editor/find_in_files.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "services/shell_services.h"

namespace {

// Options kept for the run.
int s_includeSubfolders = 0;
int s_resultsToPage2 = 0;
// The folder last chosen in the folder browser, where the browser starts.
std::string s_folderBuffer;
// Folder strings are cut to 259 bytes, one less than this, counted after conversion to the code
// page.
constexpr std::size_t kFolderBufferSize = 260;

// The histories and the folder buffer hold code-page bytes while Qt works in Unicode, so text
// crosses over here by way of UTF-8.
QString fromBytes(const std::string& b)
{
    return QString::fromStdString(kvx::codePageToUtf8(b));
}

std::string toBytes(const QString& t)
{
    return kvx::utf8ToCodePage(t.toStdString());
}

// The history goes in first, in its own order, and a non-empty first is then put above it. Index 0
// decides what the box shows.
QComboBox* combo(QWidget* parent, const SEARCH_HISTORY& h, const QString& first)
{
    auto* c = new QComboBox(parent);
    c->setEditable(true);
    // Enter in the edit field must not add an item to the box: the histories change through
    // accepted() instead.
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setMinimumContentsLength(32);
    // Typed text stays as typed: no completion from the history.
    c->setCompleter(nullptr);
    for (const std::string& e : h.entries)
        c->addItem(fromBytes(e));
    if (!first.isEmpty())
        c->insertItem(0, first);
    // Qt makes the first item added to an empty box current and keeps it current when another is
    // inserted above it, so row 0 has to be selected again for first to show.
    if (c->count() > 0)
        c->setCurrentIndex(0);
    return c;
}

// The folder browser, starting at the folder buffer; a chosen folder goes into the buffer.
QString browseFolder(QWidget* parent)
{
    const QString chosen = QFileDialog::getExistingDirectory(
        parent, QStringLiteral("Directory name:"), fromBytes(s_folderBuffer));
    // A cancelled browser returns an empty string; the buffer then keeps the folder it had for the
    // next start.
    if (!chosen.isEmpty())
        s_folderBuffer = toBytes(chosen).substr(0, kFolderBufferSize - 1);
    return chosen;
}

// Cuts at the last slash of either kind: "D:\proj\main.asm" gives "D:\proj", and a bare "main.asm"
// gives an empty string.
std::string folderPart(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The path is resolved for the test alone, so entries that stay keep their text as it was. The
// shared history itself is changed, even if the dialog is cancelled afterwards.
void dropMissingFolders(SEARCH_HISTORY& h)
{
    h.entries.remove_if([](const std::string& f) { return !kvx::isFolder(kvx::resolvePath(f)); });
}

}  // namespace

CFindInFilesDialog::CFindInFilesDialog(QWidget* parent, const QString& text,
                                       const QString& defaultFolder)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("在文件里查找"));
    if (g_TypeHistory.entries.empty()) {
        g_TypeHistory.entries = {"*.asm;*.inc;*.h", "*.*"};
    }
    // Both histories must be pruned before the boxes and the list below are filled from them. The
    // default folder is added after this step, so it is not tested here; updateFind() tests the
    // folder that ends up in the box.
    dropMissingFolders(g_FolderHistory);
    dropMissingFolders(g_AddFolderHistory);
    const std::string folder = toBytes(defaultFolder);
    bool present = false;
    for (const std::string& f : g_FolderHistory.entries)
        present = present || kvx::equalsNoCase(f, folder);
    // A default folder already in the history stays at its place there, so the box then opens on
    // the history's first entry, not on the default.
    if (!present && !folder.empty())
        g_FolderHistory.entries.push_front(folder);
    // The buffer is seeded once it is needed and still empty; later dialogs start browsing at the
    // folder last chosen.
    if (s_folderBuffer.empty() && !g_FolderHistory.entries.empty())
        s_folderBuffer = g_FolderHistory.entries.front().substr(0, kFolderBufferSize - 1);
    // Qt's default Tab order is the order in which the controls are constructed, so moving these
    // lines changes how the keyboard walks the dialog.
    m_text = combo(this, g_FindHistory, text);
    m_types = combo(this, g_TypeHistory, {});
    m_folder = combo(this, g_FolderHistory, {});
    auto* browse = new QPushButton(QStringLiteral("..."), this);
    m_whole = new QCheckBox(QStringLiteral("全字匹配"), this);
    m_case = new QCheckBox(QStringLiteral("区分大小写"), this);
    m_sub = new QCheckBox(QStringLiteral("包括子文件夹"), this);
    m_page2 = new QCheckBox(QStringLiteral("输出到窗口 2"), this);
    m_whole->setChecked(g_FindWholeWord);
    m_case->setChecked(g_FindMatchCase);
    m_sub->setChecked(s_includeSubfolders);
    m_page2->setChecked(s_resultsToPage2);
    m_list = new QListWidget(this);
    for (const std::string& f : g_AddFolderHistory.entries)
        m_list->addItem(fromBytes(f));
    // The number selects the picture CFolderButton draws. It differs from the number in the
    // button's object name below.
    auto* add = new CFolderButton(320, QStringLiteral("New"), this);
    auto* del = new CFolderButton(324, QStringLiteral("Delete (Delete)"), this);
    auto* up = new CFolderButton(328, QStringLiteral("Move Item Up (Alt+Up Arrow)"), this);
    auto* down = new CFolderButton(332, QStringLiteral("Move Item Down (Alt+Down Arrow)"), this);
    m_find = new QPushButton(QStringLiteral("查找"), this);
    m_find->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("查找内容:"), this), 0, 0);
    grid->addWidget(m_text, 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("文件类型:"), this), 1, 0);
    grid->addWidget(m_types, 1, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("文件夹:"), this), 2, 0);
    grid->addWidget(m_folder, 2, 1);
    grid->addWidget(browse, 2, 2);
    grid->addWidget(m_whole, 3, 0, 1, 2);
    grid->addWidget(m_case, 4, 0, 1, 2);
    grid->addWidget(m_sub, 5, 0, 1, 2);
    grid->addWidget(m_page2, 6, 0, 1, 2);
    auto* listButtons = new QHBoxLayout;
    listButtons->addWidget(new QLabel(QStringLiteral("其它文件夹:"), this));
    listButtons->addStretch();
    listButtons->setSpacing(1);
    for (QPushButton* b : {add, del, up, down})
        listButtons->addWidget(b);
    grid->addLayout(listButtons, 7, 0, 1, 3);
    grid->addWidget(m_list, 8, 0, 1, 3);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(m_find);
    buttons->addWidget(cancel);
    buttons->addStretch();
    grid->addLayout(buttons, 0, 3, 4, 1);

    connect(browse, &QPushButton::clicked, this, [this] {
        const QString f = browseFolder(this);
        // setEditText fires editTextChanged, so the Find button is judged again for the browsed
        // folder.
        if (!f.isEmpty())
            m_folder->setEditText(f);
    });
    connect(add, &QPushButton::clicked, this, &CFindInFilesDialog::newFolder);
    connect(del, &QPushButton::clicked, this, &CFindInFilesDialog::deleteFolder);
    connect(up, &QPushButton::clicked, this, [this] { moveFolder(-1); });
    connect(down, &QPushButton::clicked, this, [this] { moveFolder(1); });
    connect(m_list, &QListWidget::itemDoubleClicked, this, &CFindInFilesDialog::replaceFolder);
    // The list's key presses pass through eventFilter() first, before the list can use the arrows
    // for its own navigation.
    m_list->installEventFilter(this);
    // The controls carry their numbers, which tests and the end-to-end run find them by.
    const std::pair<QWidget*, const char*> names[] = {
        {m_text, "combo300"},   {m_types, "combo301"}, {m_folder, "combo303"},
        {browse, "button298"},  {m_whole, "check270"}, {m_case, "check271"},
        {m_sub, "check273"},    {m_page2, "check274"}, {m_list, "list306"},
        {add, "button316"},     {del, "button317"},    {up, "button318"},
        {down, "button319"},    {m_find, "button297"}, {cancel, "button2"},
    };
    for (const auto& [widget, name] : names)
        widget->setObjectName(QString::fromLatin1(name));
    // The class's own accepted() hides the QDialog signal of that name. It stores the choices and
    // then closes the dialog through accept().
    connect(m_find, &QPushButton::clicked, this, &CFindInFilesDialog::accepted);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    for (QComboBox* c : {m_text, m_types, m_folder})
        connect(c, &QComboBox::editTextChanged, this, &CFindInFilesDialog::updateFind);
    // The boxes were filled before their signals were connected, so the first state of the Find
    // button has to be set by hand.
    updateFind();
}

// Asks again until the folder is new or the browser is cancelled. The match covers the whole text
// and ignores case, so "C:/SRC" is refused when "C:/src" is listed. A refused folder has already
// gone into the folder buffer, so the next round starts there.
QString CFindInFilesDialog::browseNewFolder()
{
    for (;;) {
        const QString f = browseFolder(this);
        if (f.isEmpty() || m_list->findItems(f, Qt::MatchFixedString).isEmpty())
            return f;
        Ide_Message_Box("Duplicate directory specification.", MB_ICONWARNING);
    }
}

void CFindInFilesDialog::newFolder()
{
    const QString f = browseNewFolder();
    if (f.isEmpty())
        return;
    // The new folder goes in above the current row: with row 1 current it becomes row 1 and the
    // old one moves to row 2. Without a current item it goes to the end.
    const int row = m_list->currentItem() != nullptr ? m_list->currentRow() : m_list->count();
    m_list->insertItem(row, f);
    m_list->setCurrentRow(row);
}

void CFindInFilesDialog::replaceFolder()
{
    QListWidgetItem* item = m_list->currentItem();
    if (item == nullptr)
        return;
    const QString f = browseNewFolder();
    if (!f.isEmpty())
        item->setText(f);
}

void CFindInFilesDialog::deleteFolder()
{
    const int row = m_list->currentItem() != nullptr ? m_list->currentRow() : -1;
    if (row < 0)
        return;
    // takeItem hands the item over to the caller, which must delete it.
    delete m_list->takeItem(row);
    // The row above the deleted one becomes current; after deleting row 0 the new row 0 does.
    if (m_list->count() > 0)
        m_list->setCurrentRow(std::max(0, row - 1));
}

void CFindInFilesDialog::moveFolder(int direction)
{
    const int row = m_list->currentItem() != nullptr ? m_list->currentRow() : -1;
    if (row < 0 || row + direction < 0 || row + direction >= m_list->count())
        return;
    QListWidgetItem* item = m_list->takeItem(row);
    // Taking the item out closes the gap, so the target index needs no correction. Moving A down
    // in A, B, C leaves B, C, and inserting at 1 gives B, A, C.
    m_list->insertItem(row + direction, item);
    m_list->setCurrentRow(row + direction);
}

bool CFindInFilesDialog::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == m_list && e->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(e);
        // Keys on the numeric pad carry an extra modifier flag, which would make the exact
        // comparisons below fail.
        const Qt::KeyboardModifiers mods = k->modifiers() & ~Qt::KeypadModifier;
        if (k->key() == Qt::Key_Delete && mods == Qt::NoModifier) {
            deleteFolder();
            return true;
        }
        if ((k->key() == Qt::Key_Up || k->key() == Qt::Key_Down) && mods == Qt::AltModifier) {
            moveFolder(k->key() == Qt::Key_Up ? -1 : 1);
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

QString CFindInFilesDialog::text() const
{
    return m_text->currentText();
}

void CFindInFilesDialog::updateFind()
{
    const QString folder = m_folder->currentText();
    // An empty folder is allowed, but one that is typed must exist after resolving. This runs
    // again on each edit of the three boxes.
    m_find->setEnabled(!m_text->currentText().isEmpty() && !m_types->currentText().isEmpty() &&
                       (folder.isEmpty() || kvx::isFolder(kvx::resolvePath(toBytes(folder)))));
}

void CFindInFilesDialog::accepted()
{
    g_AddFolderHistory.entries.clear();
    // The first ten rows are kept, in list order; further rows are dropped from the history.
    for (int i = 0; i < m_list->count() && i < 10; ++i)
        g_AddFolderHistory.entries.push_back(toBytes(m_list->item(i)->text()));
    g_FindMatchCase = m_case->isChecked();
    g_FindWholeWord = m_whole->isChecked();
    s_includeSubfolders = m_sub->isChecked();
    s_resultsToPage2 = m_page2->isChecked();
    const std::string text = toBytes(m_text->currentText());
    const std::string types = toBytes(m_types->currentText());
    // The test is made on the converted bytes. If either is empty, m_result stays 0 and the caller
    // starts no search, though the options above are already stored.
    if (!text.empty() && !types.empty()) {
        g_FindHistory.Add(text);
        g_TypeHistory.Add(types);
        g_FolderHistory.Add(toBytes(m_folder->currentText()));
        m_result = kFindOk | (g_FindMatchCase ? kFindMatchCase : 0u) |
                   (g_FindWholeWord ? kFindWholeWord : 0u) |
                   (s_includeSubfolders ? kFindSubfolders : 0u) |
                   (s_resultsToPage2 ? kFindPage2 : 0u);
    }
    accept();
}

void CMEditView::runFindInFiles()
{
    // Comes before the dialog opens, so it takes effect even if the user then cancels.
    Edit_Cancel_Find_In_Files();
    const QString text = QString::fromStdString(kvx::codePageToUtf8(kvx::initialFindText(*m_engine)));
    std::string folder;
    // The main file's folder wins over that of the document in this view; the program folder
    // serves when neither has a path.
    if (!g_MainPath.empty())
        folder = folderPart(g_MainPath);
    else if (!m_doc->path().empty())
        folder = folderPart(m_doc->path());
    else
        folder = kvx::programFolder();
    CFindInFilesDialog dialog(this, text, QString::fromStdString(kvx::codePageToUtf8(folder)));
    dialog.exec();
    setFocus();
    // This result() is the dialog's flag word, which hides QDialog::result() and is 0 after
    // Cancel. Types and folders are not passed on here: accepted() has left them in the histories.
    if (dialog.result() & kFindOk)
        Edit_Start_Find_In_Files(dialog.result(), toBytes(dialog.text()));
}
