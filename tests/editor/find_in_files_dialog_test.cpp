// The Find in Files dialog through real keys and clicks: its picture buttons, the further
// folders list with new, replace, delete and move (buttons, the Delete key, Alt+Up and
// Alt+Down), the duplicate-folder message, the Find button's enabling and what Find stores.
#include "editor/find_in_files_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <deque>
#include <filesystem>

#include "editor/find.h"
#include "editor/folder_button.h"
#include "support/editor_fixture.h"
#include "support/qt_app.h"

namespace {

class FindInFilesDialogTest : public kvxtest::EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        for (const char* name : {"a", "b", "c", "d"})
            std::filesystem::create_directories(file(name));
        g_FolderHistory.entries.clear();
        g_AddFolderHistory.entries.clear();
        g_TypeHistory.entries.clear();
        g_FindHistory.entries.clear();
        g_FindMatchCase = 0;
        g_FindWholeWord = 0;
        // The folder browser is a modal dialog: answer each one from the queue as it opens.
        QObject::connect(&browserWatch, &QTimer::timeout, [this] {
            auto* browser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (browser == nullptr)
                return;
            browserTitles.push_back(browser->windowTitle().toStdString());
            if (browserAnswers.empty()) {
                browser->reject();
                return;
            }
            const std::string answer = browserAnswers.front();
            browserAnswers.pop_front();
            browser->selectFile(QString::fromStdString(answer));
            QMetaObject::invokeMethod(browser, "accept");
        });
        browserWatch.start(5);
    }
    void TearDown() override
    {
        browserWatch.stop();
        dialog.reset();
        EditorTest::TearDown();
    }
    void show(const std::string& text = "key")
    {
        dialog = std::make_unique<CFindInFilesDialog>(nullptr, QString::fromStdString(text),
                                                      QString::fromStdString(folder));
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    }
    template <typename T> T* control(const char* name)
    {
        T* w = dialog->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    void click(const char* button) { QTest::mouseClick(control<QPushButton>(button), Qt::LeftButton); }
    std::vector<std::string> listed()
    {
        std::vector<std::string> out;
        QListWidget* list = dialog->folderList();
        for (int i = 0; i < list->count(); ++i)
            out.push_back(list->item(i)->text().toStdString());
        return out;
    }
    // A double click as the window system delivers it: press, release, double click, release.
    static void doubleClick(QWidget* w, QPoint at)
    {
        const QPointF local(at), global(w->mapToGlobal(at));
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                  QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
            const bool down = type != QEvent::MouseButtonRelease;
            QMouseEvent e(type, local, global, Qt::LeftButton,
                          down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(w, &e);
        }
    }
    // Waits until n folder browsers have been answered.
    void waitForBrowsers(std::size_t n)
    {
        for (int i = 0; i < 400 && browserTitles.size() < n; ++i)
            QTest::qWait(5);
        ASSERT_EQ(browserTitles.size(), n);
    }
    std::string selectedEntry()
    {
        QListWidgetItem* item = dialog->folderList()->currentItem();
        return item == nullptr ? std::string() : item->text().toStdString();
    }

    std::unique_ptr<CFindInFilesDialog> dialog;
    QTimer browserWatch;
    std::deque<std::string> browserAnswers;
    std::vector<std::string> browserTitles;
};

TEST_F(FindInFilesDialogTest, PictureButtonsShowTheirBitmapsFacesAndTips)
{
    show();
    struct Row {
        const char* name;
        int bitmap;
        const char* tip;
        int width;
        QPoint inPicture;   // a pixel of the picture on the up face
        QRgb colour;
    };
    const Row rows[] = {
        {"button316", 320, "New", 23, {16, 6}, qRgb(255, 210, 0)},
        {"button317", 324, "Delete (Delete)", 22, {7, 6}, qRgb(128, 0, 0)},
        {"button318", 328, "Move Item Up (Alt+Up Arrow)", 22, {11, 7}, qRgb(0, 0, 0)},
        {"button319", 332, "Move Item Down (Alt+Down Arrow)", 22, {11, 13}, qRgb(0, 0, 0)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto* b = control<CFolderButton>(r.name);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->bitmap(), r.bitmap);
        EXPECT_EQ(b->toolTip().toStdString(), r.tip);
        EXPECT_EQ(b->accessibleName().toStdString(), r.tip);   // a picture has no text
        EXPECT_EQ(b->size(), QSize(r.width, 20));
        const QImage up = CFolderButton::face(r.bitmap, 0).toImage();
        EXPECT_EQ(up.pixel(2, 10) & 0xFFFFFF, qRgb(192, 192, 192) & 0xFFFFFF);   // grey face
        EXPECT_EQ(up.pixel(r.inPicture) & 0xFFFFFF, r.colour & 0xFFFFFF);
        EXPECT_NE(CFolderButton::face(r.bitmap, 1).toImage(), up);   // pressed
        EXPECT_NE(CFolderButton::face(r.bitmap, 2).toImage(), up);   // focused
        // The mouse moving over the button gives it the focus.
        dialog->folderList()->setFocus();
        QTest::mouseMove(b, QPoint(5, 5));
        QTest::qWait(20);
        EXPECT_TRUE(b->hasFocus());
        QTest::mouseMove(dialog.get(), QPoint(1, 1));
    }
    const QImage shot = dialog->grab().toImage();
    const std::string screens = std::string(KVX_BIN_DIR) + "/../screens";
    std::filesystem::create_directories(screens);
    EXPECT_TRUE(shot.save(QString::fromStdString(screens + "/find_in_files_dialog.png")));
}

TEST_F(FindInFilesDialogTest, FolderListNewReplaceDeleteAndMoveByButtonsAndKeys)
{
    show();
    QListWidget* list = dialog->folderList();
    // New without a selection appends; with one it inserts before it.
    browserAnswers = {file("a")};
    click("button316");
    EXPECT_EQ(listed(), (std::vector<std::string>{file("a")}));
    EXPECT_EQ(browserTitles, std::vector<std::string>{"Directory name:"});
    list->setCurrentRow(0);
    browserAnswers = {file("b")};
    click("button316");
    EXPECT_EQ(listed(), (std::vector<std::string>{file("b"), file("a")}));
    // A folder already listed is refused with the message, and the browser opens again.
    list->clearSelection();
    list->setCurrentItem(nullptr);
    browserAnswers = {file("a"), file("c")};
    click("button316");
    EXPECT_EQ(services.messages, std::vector<std::string>{"Duplicate directory specification."});
    EXPECT_EQ(listed(), (std::vector<std::string>{file("b"), file("a"), file("c")}));
    EXPECT_EQ(browserTitles.size(), 4u);
    // A double click browses and replaces the entry; Cancel leaves it.
    QListWidgetItem* second = list->item(1);
    browserAnswers = {file("d")};
    doubleClick(list->viewport(), list->visualItemRect(second).center());
    waitForBrowsers(5);
    EXPECT_EQ(listed(), (std::vector<std::string>{file("b"), file("d"), file("c")}));
    doubleClick(list->viewport(), list->visualItemRect(list->item(1)).center());
    waitForBrowsers(6);
    EXPECT_EQ(listed(), (std::vector<std::string>{file("b"), file("d"), file("c")}));
    // Alt+Up and Alt+Down swap the selected entry with its neighbour, and so do the buttons.
    list->setFocus();
    list->setCurrentRow(2);
    QTest::keyClick(list, Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(listed(), (std::vector<std::string>{file("b"), file("c"), file("d")}));
    EXPECT_EQ(selectedEntry(), file("c"));
    QTest::keyClick(list, Qt::Key_Up, Qt::AltModifier);
    QTest::keyClick(list, Qt::Key_Up, Qt::AltModifier);   // already first: nothing
    EXPECT_EQ(listed(), (std::vector<std::string>{file("c"), file("b"), file("d")}));
    QTest::keyClick(list, Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(listed(), (std::vector<std::string>{file("b"), file("c"), file("d")}));
    click("button319");
    EXPECT_EQ(listed(), (std::vector<std::string>{file("b"), file("d"), file("c")}));
    click("button318");
    EXPECT_EQ(listed(), (std::vector<std::string>{file("b"), file("c"), file("d")}));
    EXPECT_EQ(selectedEntry(), file("c"));
    // Delete removes the selected entry and selects the one before it.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(listed(), (std::vector<std::string>{file("b"), file("d")}));
    EXPECT_EQ(selectedEntry(), file("b"));
    click("button317");
    EXPECT_EQ(listed(), (std::vector<std::string>{file("d")}));
    EXPECT_EQ(selectedEntry(), file("d"));
    // Find stores the list as the further folders.
    click("button297");
    EXPECT_EQ(g_AddFolderHistory.entries, (std::list<std::string>{file("d")}));
    EXPECT_EQ(dialog->result() & kFindOk, kFindOk);
}

TEST_F(FindInFilesDialogTest, FindIsEnabledOnlyForATextTypesAndAnExistingFolder)
{
    show();
    QPushButton* find = dialog->findButton();
    EXPECT_EQ(dialog->folderBox()->currentText().toStdString(), folder);
    EXPECT_EQ(dialog->typesBox()->currentText().toStdString(), "*.asm;*.inc;*.h");
    EXPECT_TRUE(find->isEnabled());
    struct Case {
        const char* text;
        const char* types;
        std::string folderText;
        bool enabled;
    };
    const Case cases[] = {
        {"key", "*.asm", folder, true},
        {"", "*.asm", folder, false},
        {"key", "", folder, false},
        {"key", "*.asm", file("missing"), false},
        {"key", "*.asm", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + std::string("|") + c.types + "|" + c.folderText);
        for (auto [box, value] : {std::pair{dialog->textBox(), std::string(c.text)},
                                  std::pair{dialog->typesBox(), std::string(c.types)},
                                  std::pair{dialog->folderBox(), c.folderText}}) {
            box->setFocus();
            box->lineEdit()->selectAll();
            QTest::keyClick(box, Qt::Key_Backspace);
            QTest::keyClicks(box, QString::fromStdString(value));
        }
        EXPECT_EQ(find->isEnabled(), c.enabled);
    }
    // The browse button puts the chosen folder into the folder box.
    browserAnswers = {file("b")};
    click("button298");
    EXPECT_EQ(dialog->folderBox()->currentText().toStdString(), file("b"));
    EXPECT_TRUE(find->isEnabled());
    // Find with subfolders and page 2 gives their bits and keeps the histories.
    for (QCheckBox* box : {dialog->subfoldersBox(), dialog->page2Box()}) {
        box->setChecked(false);
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(6, box->height() / 2));
    }
    click("button297");
    EXPECT_EQ(dialog->result(), kFindOk | kFindSubfolders | kFindPage2);
    EXPECT_EQ(g_FindHistory.entries.front(), "key");
    EXPECT_EQ(g_TypeHistory.entries.front(), "*.asm");
    EXPECT_EQ(g_FolderHistory.entries.front(), file("b"));
}

}  // namespace
