// Shared set-up of the editor's widget tests: an EditorTest with one document shown in a source
// view, and the view's own message boxes recorded (answered OK).
#pragma once

#include <QApplication>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "editor/asm_view.h"
#include "editor/editor_messages.h"
#include "support/editor_fixture.h"

namespace kvxtest {

class EditorViewTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        kvx::setEditorMessageHook([this](const std::string& text, unsigned) {
            viewMessages.push_back(text);
            return IDOK;
        });
    }
    void TearDown() override
    {
        view.reset();
        doc.reset();
        kvx::setEditorMessageHook({});
        EditorTest::TearDown();
    }
    // Opens bytes as the file name in a shown, focused view of the given size.
    void openView(const std::string& bytes, const std::string& name, int width, int height)
    {
        const std::string path = write(name, bytes);
        view.reset();   // a view must not outlive its document
        doc = std::make_unique<CMEditDoc>();
        ASSERT_TRUE(doc->OnOpenDocument(path));
        doc->setPath(path);
        view = std::make_unique<CAsmView>(doc.get());
        view->resize(width, height);
        view->show();
        view->setFocus();
        QApplication::setActiveWindow(view.get());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    std::unique_ptr<CMEditDoc> doc;
    std::unique_ptr<CAsmView> view;
    std::vector<std::string> viewMessages;
};

}  // namespace kvxtest
