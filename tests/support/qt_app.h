// One QApplication for the widget tests of an executable (offscreen platform), made before the
// first test runs.
#pragma once

#include <QApplication>
#include <cstdlib>

#include <gtest/gtest.h>

namespace kvxtest {

class QtApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (QApplication::instance() == nullptr) {
            ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
            static int argc = 1;
            static char name[] = "kvx_widget_test";
            static char* argv[] = {name, nullptr};
            app = new QApplication(argc, argv);
        }
    }
    void TearDown() override
    {
        delete app;
        app = nullptr;
    }

private:
    QApplication* app = nullptr;
};

inline ::testing::Environment* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

}  // namespace kvxtest
